#include "screen/layout.hpp"

#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"

const attribute_pair attribute_table[ATTRIBUTE_ROLES] = {
    {0x0E, 0x07},  // list_attr
    {0x09, 0x07},  // list_border_attr
    {0x71, 0x70},  // menu_attr
    {0x09, 0x07},  // title_attr
    {0x71, 0x70},  // highlight_attr
    {0x71, 0x07},  // message_attr
    {0x74, 0x7F},  // confirm_attr
    {0x71, 0x07},  // menu_bar_border_attr
};

const uint16_t single_border[6] = {218, 191, 196, 192, 217, 179};
const uint16_t double_border[6] = {201, 187, 205, 200, 188, 186};

namespace {

enum { S_UL, S_UR, S_H, S_LL, S_LR, S_V };

struct Heading {
    int row, col;
    const char* text;
};
const Heading user_headings[] = {
    {0, 3, "User"}, {0, 32, "Sec."}, {0, 39, "Flag A"}, {0, 49, "Flag B"}, {0, 59, "Flag C"}, {0, 69, "Flag D"},
};
const Heading flag_headings[] = {{0, 2, "Flag"}, {0, 8, "Name"}, {0, 38, "S/R"}};

int show_bar(const menu_window& w, menu_table& table)
{
    return menu_show(w.page, w.row, w.col, w.width, w.height, attr_of(w.text), attr_of(w.border), table);
}

}  // namespace

uint8_t attr_of(AttributeRole role)
{
    const attribute_pair& p = attribute_table[role];
    return uint8_t(layout.mono ? p.mono : p.colour);
}

void set_border(int handle, const uint16_t style[6])
{
    // The kit takes the sides in its own order: the vertical before the lower corners.
    wn_dborder(handle, style[S_UL], style[S_UR], style[S_H], style[S_V], style[S_LL], style[S_LR]);
}

void create_windows()
{
    prepare_display(0);
    set_default_border(single_border[S_UL], single_border[S_UR], single_border[S_H], single_border[S_V],
                       single_border[S_LL], single_border[S_LR]);
    layout.user_window = wn_open(0, 1, 0, 78, 14, list_attr(), list_border_attr());
    wn_title(layout.user_window, "User Flags");
    layout.flag_window = wn_open(0, 17, 0, 42, 5, list_attr(), list_border_attr());
    wn_title(layout.flag_window, "Flag Names");
    layout.message_window = wn_open(0, 17, 44, 34, 5, message_attr(), message_attr());
    wn_title(layout.message_window, "Messages");
    menus.main_menu_table.handle = int16_t(show_bar(MENU_BAR_WINDOW, menus.main_menu_table));
    layout.title_bar = show_bar(TITLE_BAR_WINDOW, menus.title_table);
    for (const Heading& h : user_headings) wn_puts(layout.user_window, h.row, h.col, h.text);
    for (const Heading& h : flag_headings) wn_puts(layout.flag_window, h.row, h.col, h.text);
}

void show_help(int mode)
{
    const char* text;
    if (mode == HELP_MENU)
        text = "\n  <Esc>  -  Previous Menu";
    else if (mode == HELP_SECURITY)
        text = "     Update User Security\n\n  #####  -  Change Security\n  +####  -  Increment Security\n"
               "  -####  -  Decrement Security";
    else if (layout.active_list == layout.flag_window)
        text = "     Set/Reset/Edit Flags\n\n  <Tab>  -  Toggle Flag\n  <^Y>   -  Delete Flag Name\n"
               "  <Esc>  -  Return to Menu";
    else
        text = "     Mark/Edit User Flags\n\n  <Tab>  -  Toggle User Mark\n  <Esc>  -  Return to Menu";
    wn_clr(layout.message_window);
    wn_printf(layout.message_window, "%s", text);
}

void show_message(const char* text)
{
    wn_printf(layout.message_window, "\n  %s", text);
}
