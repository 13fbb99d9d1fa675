#include "screen/layout.hpp"

#include "kit/screen.hpp"
#include "kit/window.hpp"

// The row number is the AttributeRole, so the order must follow that enum. Each row holds the
// colour attribute first and the monochrome one second.
const AttributePair attribute_table[ATTRIBUTE_ROLES] = {
    {0x0E, 0x07},  // list_attr
    {0x09, 0x07},  // list_border_attr
    {0x71, 0x70},  // menu_attr
    {0x09, 0x07},  // title_attr
    {0x71, 0x70},  // highlight_attr
    {0x71, 0x07},  // message_attr
    {0x74, 0x7F},  // confirm_attr
    {0x71, 0x07},  // menu_bar_border_attr
};

// The values follow the order of BorderChars: the two upper corners, the horizontal, the two lower
// corners, the vertical.
const BorderChars single_border = {218, 191, 196, 192, 217, 179};
const BorderChars double_border = {201, 187, 205, 200, 188, 186};

namespace {

struct Heading {
    int row, col;
    const char* text;
};
const Heading user_headings[] = {
    {0, 3, "User"},    {0, 32, "Sec."},   {0, 39, "Flag A"},
    {0, 49, "Flag B"}, {0, 59, "Flag C"}, {0, 69, "Flag D"},
};
const Heading flag_headings[] = {{0, 2, "Flag"}, {0, 8, "Name"}, {0, 38, "S/R"}};

}  // namespace

// LIST_ATTR, for example, gives 0x0E in colour and 0x07 when mono is set.
uint8_t attr_of(AttributeRole role)
{
    const AttributePair& p = attribute_table[role];
    return uint8_t(layout.mono ? p.mono : p.colour);
}

void set_border(int handle, const BorderChars& style)
{
    // The call wants the vertical before the lower corners, unlike the struct, so the fields are
    // passed by name and not in their declared order.
    wn_dborder(handle, style.upper_left, style.upper_right, style.horizontal, style.vertical,
               style.lower_left, style.lower_right);
}

void create_windows()
{
    prepare_display(0);
    // A paste's notice may come while any window is open over the Messages window: the line is
    // written, and every window that stood above it is put back above it, in its order.
    screen.paste_notice = [](bool open) {
        int above[MAX_WINDOWS];
        const int count = wn_above(layout.message_window, above);
        show_message(open ? "Paste open: Esc twice ends it" : "Paste ended");
        for (int i = 0; i < count; ++i) wn_activate(above[i]);
    };
    const BorderChars& b = single_border;
    set_default_border(b.upper_left, b.upper_right, b.horizontal, b.vertical, b.lower_left, b.lower_right);
    // On a taller terminal the user list takes every row beyond 25; what lies below it keeps its
    // place on the bottom rows.
    layout.user_window = wn_open_anchored(ANCHOR_STRETCH, 0, 1, 0, 78, 14, list_attr(), list_border_attr());
    wn_title(layout.user_window, "User Flags");
    layout.flag_window = wn_open_anchored(ANCHOR_BOTTOM, 0, 17, 0, 42, 5, list_attr(), list_border_attr());
    wn_title(layout.flag_window, "Flag Names");
    layout.message_window = wn_open_anchored(ANCHOR_BOTTOM, 0, 17, 44, 34, 5, message_attr(), message_attr());
    wn_title(layout.message_window, "Messages");
    for (const Heading& h : user_headings) wn_puts(layout.user_window, h.row, h.col, h.text);
    for (const Heading& h : flag_headings) wn_puts(layout.flag_window, h.row, h.col, h.text);
}

// Any mode other than the menu and security ones gets the help of the list in front. That is read
// from layout.active_list, so a caller that switches lists must set it first.
void show_help(int mode)
{
    const char* text;
    // "F1 Help" on the row after the last, where the text leaves one free.
    if (mode == HELP_MENU) text = "\n  <Esc>  -  Previous Menu\n  F1 Help";
    else if (mode == HELP_SECURITY)
        text =
            "     Update User Security\n\n  #####  -  Change Security\n  +####  -  Increment Security\n"
            "  -####  -  Decrement Security";
    else if (layout.active_list == layout.flag_window)
        text =
            "     Set/Reset/Edit Flags\n\n  <Tab>  -  Toggle Flag\n  <^Y>   -  Delete Flag Name\n"
            "  <Esc>  -  Return to Menu";
    else
        text =
            "     Mark/Edit User Flags\n\n  <Tab>  -  Toggle User Mark\n  <Esc>  -  Return to Menu\n  F1 "
            "Help";
    wn_clr(layout.message_window);
    // The text is passed as an argument and not as the format, so a percent sign in it would be
    // printed as it is.
    wn_printf(layout.message_window, "%s", text);
}

void show_message(const char* text) { wn_printf(layout.message_window, "\n  %s", text); }
