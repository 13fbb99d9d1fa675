/*
 * Turns a movement action into a step or page of the chosen list, then redraws that list around
 * its new cursor row.
 */
#include "editors/list_moves.hpp"

#include "data/history/history.hpp"
#include "screen/layout.hpp"

bool move_in_list(ListKind list, KeyAction action)
{
    switch (action) {
    case KEY_LINE_UP: step_list(list, SCROLL_UP); break;
    case KEY_LINE_DOWN: step_list(list, SCROLL_DOWN); break;
    case KEY_PAGE_UP: page_list(list, SCROLL_UP); break;
    case KEY_PAGE_DOWN: page_list(list, SCROLL_DOWN); break;
    default: return false;
    }
    // Reached only after a move, so later typing starts a new history step instead of joining the
    // previous one.
    history_close_join();
    if (list == USER_LIST) {
        draw_user_list();
        draw_user_cursor(lists.current_user, highlight_attr());
    } else {
        draw_flag_list();
        draw_flag_cursor(lists.current_flag, highlight_attr());
    }
    return true;
}
