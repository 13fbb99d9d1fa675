/*
 * Draws the user and flag lists and moves the cursor and view of each. The two jobs meet in
 * `lists`: stepping, paging and fitting change the positions there and the drawing reads them, so
 * a move shows only once a refresh or a cursor draw follows. A view takes in both its top and its
 * bottom, and entry i stands on window row i - top + 1, since row 0 holds the headings.
 * layout.active_list tells which list is in front, and a refresh highlights the cursor row of that
 * list alone.
 */
#include "screen/lists.hpp"

#include <cstdio>
#include <cstring>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"

namespace {

constexpr int NAME_SHOWN = 27;
// Covers columns 2 to 37, the mark, name and security, and stops just short of the first flag
// group at 38.
constexpr const char* BLANKS_36 = "                                    ";
constexpr const char* BLANKS_27 = "                           ";
constexpr const char* BLANKS_5 = "     ";
constexpr const char* BLANKS_30 = "                              ";
constexpr const char* EMPTY_FLAGS = "--------";

// Scratch for the four flag texts of the row being drawn.
char flag_texts[4][9];

// Fills the shared scratch, so it must run for the same index before draw_user_fields, which reads
// the texts without knowing whose they are.
void make_flag_texts(int index)
{
    for (int g = 0; g < FLAG_GROUPS; ++g) flag_bits_text(flag_byte(index, g), flag_texts[g]);
}

// `out` must have room for 8 bytes: seven characters and the terminator.
void security_text(int index, char* out) { std::snprintf(out, 8, "%d", int(security_level(index))); }

// The marks share one cell, so the last one written wins: MARK_ON over MARK_CHANGED over
// MARK_PREVIOUS. With none of these bits set nothing is written, so the caller blanks the cell
// first.
void draw_mark(int row, int index)
{
    uint8_t mark = users.mark_table[index];
    int w = layout.user_window;
    if (mark & MARK_PREVIOUS) wn_putc(w, row, USER_MARK_COL, 249);
    if (mark & MARK_CHANGED) wn_putc(w, row, USER_MARK_COL, 26);
    if (mark & MARK_ON) wn_putc(w, row, USER_MARK_COL, '*');
}

// With own_attr set, `attr` is ignored. Only the name's own characters are written, so the caller
// blanks the field first, or a short name would leave the tail of a longer one.
void draw_user_fields(int row, int index, bool own_attr, uint8_t attr)
{
    int w = layout.user_window;
    const uint8_t* name = user_record_at(index) + NAME_OFFSET;
    int length = user_name_length(index, NAME_SHOWN);
    char level[8];
    security_text(index, level);
    if (own_attr) {
        wn_putn(w, row, USER_NAME_COL, name, length);
        wn_puts(w, row, USER_SECURITY_COL, level);
        for (int g = 0; g < FLAG_GROUPS; ++g) wn_puts(w, row, USER_FLAG_COLS[g], flag_texts[g]);
    } else {
        wn_putna(w, row, USER_NAME_COL, name, length, attr);
        wn_putsa(w, row, USER_SECURITY_COL, level, attr);
        for (int g = 0; g < FLAG_GROUPS; ++g) wn_putsa(w, row, USER_FLAG_COLS[g], flag_texts[g], attr);
    }
}

void draw_flag_row(int row, int index, bool own_attr, uint8_t attr)
{
    int w = layout.flag_window;
    const uint8_t* name = reinterpret_cast<const uint8_t*>(flags.flag_names[index]);
    int length = flag_name_length(index);
    if (own_attr) {
        wn_puts(w, row, FLAG_LABEL_COL, flag_labels[index]);
        // The name field is cleared here because no caller does it, and names differ in length.
        wn_puts(w, row, FLAG_NAME_COL, BLANKS_30);
        wn_putn(w, row, FLAG_NAME_COL, name, length);
        wn_putc(w, row, FLAG_CHOICE_COL, uint8_t(flags.set_reset[index]));
    } else {
        wn_putsa(w, row, FLAG_LABEL_COL, flag_labels[index], attr);
        wn_putsa(w, row, FLAG_NAME_COL, BLANKS_30, attr);
        wn_putna(w, row, FLAG_NAME_COL, name, length, attr);
        wn_putca(w, row, FLAG_CHOICE_COL, uint8_t(flags.set_reset[index]), attr);
    }
}

}  // namespace

void draw_user_list()
{
    int w = layout.user_window;
    for (int i = lists.user_top, row = 1; i <= lists.user_bottom; ++i, ++row) {
        // Rows past the last user are drawn too, so that a list shorter than the view leaves no
        // old entries standing.
        if (i > users.last_user) {
            wn_puts(w, row, USER_MARK_COL, BLANKS_36);
            for (int col : USER_FLAG_COLS) wn_puts(w, row, col, EMPTY_FLAGS);
            continue;
        }
        make_flag_texts(i);
        wn_puts(w, row, USER_MARK_COL, BLANKS_36);
        draw_mark(row, i);
        draw_user_fields(row, i, true, 0);
    }
}

// `index` must lie within the view, for nothing here clamps it. The fields are blanked in `attr`
// before the text goes in, so the bar spans the full width of the name and security columns.
void draw_user_cursor(int index, uint8_t attr)
{
    int w = layout.user_window;
    int row = index - lists.user_top + 1;
    make_flag_texts(index);
    wn_putc(w, row, USER_MARK_COL, ' ');
    draw_mark(row, index);
    wn_putsa(w, row, USER_NAME_COL, BLANKS_27, attr);
    wn_putsa(w, row, USER_SECURITY_COL, BLANKS_5, attr);
    // A stored level below -9999 takes six columns; clear the sixth too, in the gap's own attribute.
    wn_putc(w, row, USER_SECURITY_COL + 5, ' ');
    draw_user_fields(row, index, false, attr);
}

void draw_flag_list()
{
    for (int i = lists.flag_top, row = 1; i <= lists.flag_bottom; ++i, ++row) draw_flag_row(row, i, true, 0);
}

// Clamps to the view, then to the list's limits, and stores the result, so drawing can move the
// cursor: with the view at 4 to 7, an index of 9 draws row 7 and makes it current.
void draw_flag_cursor(int index, uint8_t attr)
{
    if (index < lists.flag_top) index = lists.flag_top;
    if (index > lists.flag_bottom) index = lists.flag_bottom;
    if (index > lists.flag_max) index = lists.flag_max;
    if (index < lists.flag_min) index = lists.flag_min;
    lists.current_flag = index;
    draw_flag_row(lists.current_flag - lists.flag_top + 1, lists.current_flag, false, attr);
}

// Moves the cursor by one and drags the view along only when the cursor leaves it. With span 12
// and a view of 0 to 12, Down from 12 makes current 13, bottom 13 and top 1; Down from 5 leaves
// the view alone.
void scroll_step(int direction, int max, int min, int& current, int& top, int& bottom, int span)
{
    current += direction == SCROLL_UP ? -1 : 1;
    if (current < min) current = min;
    if (current > max) current = max;
    if (top > current) {
        top = current;
        bottom = top + span;
    }
    if (bottom < current) {
        bottom = current;
        top = bottom - span;
    }
    if (top < min) {
        top = min;
        bottom = span;
    }
}

void scroll_page(int direction, int max, int min, int& current, int& top, int& bottom, int span)
{
    scroll_page_by(direction, max, min, current, top, bottom, span, span);
}

void scroll_page_by(int direction, int max, int min, int& current, int& top, int& bottom, int span, int step)
{
    // A step of the span puts the old top at the bottom (or the old bottom at the top); a longer
    // one moves the view on past it.
    if (direction == SCROLL_UP) {
        current -= step;
        bottom = top - (step - span);
        top = bottom - span;
    } else {
        current += step;
        // With span 12 and step 12, a view of 0 to 12 becomes 12 to 24, keeping one user in sight;
        // with span 20 and step 21, 0 to 20 becomes 21 to 41.
        top = bottom + (step - span);
        bottom = top + span;
    }
    if (current < min) {
        current = top = min;
        bottom = span;
    }
    if (current > max) {
        current = max;
        bottom = max;
        top = bottom - span;
    }
    // The view can pass the end while the cursor does not: with max 29, a view of 12 to 24 and the
    // cursor on 14, a step of 12 gives 26 and a view of 24 to 36, pulled back to 17 to 29.
    if (bottom > max) {
        bottom = max;
        top = bottom - span;
    }
    // Must come last: in a list shorter than the view, the pull back to max sends top below min.
    // With max 4 and span 12, top becomes -8 and is set to 0 here, with bottom 12.
    if (top < min) {
        top = min;
        bottom = span;
    }
}

namespace {

// The positions and limits of one list, as scroll_step and scroll_page take them.
void move_list(ListKind list, int direction, bool by_page)
{
    if (list == FLAG_LIST) {
        auto move = by_page ? scroll_page : scroll_step;
        move(direction, lists.flag_max, lists.flag_min, lists.current_flag, lists.flag_top, lists.flag_bottom,
             FLAG_SPAN);
    } else if (by_page) {
        scroll_page_by(direction, users.last_user, lists.user_min, lists.current_user, lists.user_top,
                       lists.user_bottom, lists.user_span, user_page_step());
    } else {
        scroll_step(direction, users.last_user, lists.user_min, lists.current_user, lists.user_top,
                    lists.user_bottom, lists.user_span);
    }
}

// A list's border, title and cursor row, as it stands behind or in front.
void show_list_as(ListKind list, const BorderChars& border, uint8_t cursor_attr)
{
    const int window = list == USER_LIST ? layout.user_window : layout.flag_window;
    set_border(window, border);
    wn_title(window, list == USER_LIST ? "User Flags" : "Flag Names");
    if (list == USER_LIST) draw_user_cursor(lists.current_user, cursor_attr);
    else draw_flag_cursor(lists.current_flag, cursor_attr);
}

// The other list goes behind first, then this one comes to the front.
void activate_list(ListKind front, int with_help)
{
    show_list_as(front == USER_LIST ? FLAG_LIST : USER_LIST, single_border, list_attr());
    show_list_as(front, double_border, highlight_attr());
    // Set before show_help, which reads active_list to choose between the two lists' texts.
    layout.active_list = front == USER_LIST ? layout.user_window : layout.flag_window;
    if (with_help) show_help(HELP_LIST);
}

}  // namespace

// A span of 12 shows 13 users, so the 25-row screen keeps one user in sight across a page; a
// taller one moves by the full span + 1.
int user_page_step() { return lists.user_span == USER_SPAN ? USER_SPAN : lists.user_span + 1; }

// Changes positions only and draws nothing. A window height of 14 gives span 12. If the height
// grows to 30, the span is 28: with top 80 and max 99, bottom 108 is cut to 99 and top becomes 71.
void fit_user_view()
{
    const WindowInfo window = wn_info(layout.user_window);
    // The interior's first row holds the headings.
    if (window.open) lists.user_span = window.height - 2;
    const int span = lists.user_span, max = users.last_user, min = lists.user_min;
    const int current = lists.current_user;
    int& top = lists.user_top;
    int& bottom = lists.user_bottom;
    bottom = top + span;
    if (bottom > max) {
        bottom = max;
        top = bottom - span;
    }
    if (top < min) {
        top = min;
        bottom = min + span;
    }
    // A shorter list keeps the cursor on its last row.
    if (current > bottom) {
        bottom = current;
        top = bottom - span;
    }
    if (current < top) {
        top = current;
        bottom = top + span;
    }
}

void fit_user_list()
{
    // Taken before the fit, which may change user_top and with it the row.
    const int row_before = lists.current_user - lists.user_top + 1;
    fit_user_view();
    refresh_user_list();
    // The editor's cursor stays on the current user's row.
    wn_move_cursor_row(layout.user_window, row_before, lists.current_user - lists.user_top + 1);
}

void step_list(ListKind list, int direction) { move_list(list, direction, false); }

void page_list(ListKind list, int direction) { move_list(list, direction, true); }

void activate_user_list(int with_help) { activate_list(USER_LIST, with_help); }

void activate_flag_list(int with_help) { activate_list(FLAG_LIST, with_help); }

// Puts the cursor one short of `index` and lets a single step do the rest. From a view of 0 to 12,
// index 20 sets current to 19; the step makes it 20 and the view 8 to 20. The caller redraws.
void move_user_cursor_to(int index)
{
    if (index == lists.current_user) return;
    const int direction = index > lists.current_user ? SCROLL_DOWN : SCROLL_UP;
    lists.current_user = direction == SCROLL_DOWN ? index - 1 : index + 1;
    step_list(USER_LIST, direction);
}

// Drawing the list wipes the highlight, so the cursor row is drawn again after it, but only while
// this list is in front.
void refresh_user_list()
{
    draw_user_list();
    if (layout.active_list == layout.user_window) draw_user_cursor(lists.current_user, highlight_attr());
}

void refresh_flag_list()
{
    draw_flag_list();
    if (layout.active_list == layout.flag_window) draw_flag_cursor(lists.current_flag, highlight_attr());
}
