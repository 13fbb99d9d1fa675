#pragma once
// The two list views: positions, row drawing, scrolling and which list is in front.
#include <cstdint>

// The spans of the 25-row screen: the user list shows USER_SPAN + 1 users, and one more for
// every row a taller terminal adds (ListPositions::user_span).
constexpr int USER_SPAN = 12;
constexpr int FLAG_SPAN = 3;

// Columns of the list rows, read by the row drawing and by the editors' cursor alike.
constexpr int USER_MARK_COL = 2, USER_NAME_COL = 3, USER_SECURITY_COL = 32;
constexpr int USER_FLAG_COLS[4] = {38, 48, 58, 68};  // flag groups A..D
constexpr int FLAG_LABEL_COL = 3, FLAG_NAME_COL = 8, FLAG_CHOICE_COL = 39;

// scroll_step's and scroll_page's direction; activate_*_list's with_help.
constexpr int SCROLL_UP = 0, SCROLL_DOWN = 1;
constexpr int WITHOUT_HELP = 0, WITH_HELP = 1;

enum ListKind { USER_LIST, FLAG_LIST };

struct ListPositions {
    int flag_max = 31;
    int flag_min = 0;
    int current_flag = 0;
    int flag_top = 0;
    int flag_bottom = 3;
    int user_min = 0;
    int current_user = 0;
    int user_top = 0;
    int user_bottom = 12;
    int user_span = USER_SPAN;  // user_bottom - user_top: the users shown, less one
};
inline ListPositions lists;
inline void reset_lists() { lists = {}; }

void draw_user_list();
void draw_user_cursor(int index, uint8_t attr);
void draw_flag_list();
void draw_flag_cursor(int index, uint8_t attr);
void scroll_step(int direction, int max, int min, int& current, int& top, int& bottom, int span);
void scroll_page(int direction, int max, int min, int& current, int& top, int& bottom, int span);
// scroll_page moving the cursor and the view by `step` rows, the view staying `span` + 1 rows.
void scroll_page_by(int direction, int max, int min, int& current, int& top, int& bottom, int span, int step);
// The users PgUp and PgDn move by: USER_SPAN on the 25-row screen, as many as are shown on a
// taller one.
int user_page_step();
// The user list takes the height of its window: the view keeps its first user where it can,
// shows no blank row past the last user while there are users enough, and keeps the cursor in it.
void fit_user_view();
// The same, then the list drawn again: what a new height of the terminal runs (on_screen_fit).
void fit_user_list();
// One row or one page up or down in a list, with that list's positions and limits.
void step_list(ListKind list, int direction);
void page_list(ListKind list, int direction);
// Moves the user cursor to `index` the way Up or Down pressed until it gets there would: the view
// moves only when the user lies outside it, and then just far enough to show it.
void move_user_cursor_to(int index);
void activate_user_list(int with_help);
void activate_flag_list(int with_help);

// The refresh every command makes after changing users or flags.
void refresh_user_list();
void refresh_flag_list();
