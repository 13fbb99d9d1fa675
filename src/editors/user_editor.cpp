// Editing single users by hand: the mark, the security level and the 32 flags of the
// user under the cursor, walking the list row by row.
#include "editors/user_editor.hpp"

#include <cstdio>
#include <cstring>

#include "data/history/history.hpp"
#include "data/table/users.hpp"
#include "editors/find_prompt.hpp"
#include "kit/field.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/title_counts.hpp"
#include "screen/undo_view.hpp"

namespace {

constexpr int SECURITY_FIELD = -1;
constexpr int LAST_GROUP = FLAG_GROUPS - 1;
constexpr int SECURITY_DIGITS = 5;
constexpr int SCAN_DIGIT_1 = 2;
constexpr int SCAN_DIGIT_0 = 11;

// The level as the list shows it: signed decimal, at most 6 characters with the sign.
struct SecurityText {
    char text[8] = {};
    int length = 0;
};

SecurityText security_text(int user)
{
    SecurityText s;
    s.length = std::snprintf(s.text, sizeof s.text, "%d", int(security_level(user)));
    return s;
}

bool is_digit_key(int key) { return key >= SCAN_DIGIT_1 && key <= SCAN_DIGIT_0; }

char digit_of(int key) { return key == SCAN_DIGIT_0 ? '0' : char('1' + key - SCAN_DIGIT_1); }

void remove_char(char* text, int pos) { std::memmove(text + pos, text + pos + 1, std::strlen(text + pos)); }

void record_change() { record_user_change(lists.current_user); }

void edit_flag_group(int key, int group, int& edit_pos)
{
    const int user = lists.current_user;
    uint8_t byte = flag_byte(user, group);
    if (key == SCAN_MINUS) {
        byte = uint8_t(byte & ~(1u << edit_pos));
        ++edit_pos;
        record_change();
    } else if (key == SCAN_X) {
        byte = uint8_t(byte | (1u << edit_pos));
        ++edit_pos;
        record_change();
    } else if (key == SCAN_BACKSPACE && edit_pos > 0) {
        --edit_pos;
        byte = uint8_t(byte & ~(1u << edit_pos));
        record_change();
    }
    set_flag_byte(user, group, byte);
}

void edit_security(int key, int& edit_pos)
{
    const int user = lists.current_user;
    SecurityText s = security_text(user);
    char* text = s.text;
    const int length = s.length;
    bool edited = false;  // a key that edits the field, whose level is then set (and touched)
    if (is_digit_key(key)) {
        // Over the character at the cursor, or appended after the last one.
        const int at = edit_pos < length ? edit_pos : length;
        text[at] = digit_of(key);
        if (at == length) text[at + 1] = '\0';
        text[SECURITY_DIGITS] = '\0';
        ++edit_pos;
        edited = true;
    } else if (key == SCAN_BACKSPACE) {
        if (edit_pos > 0) {
            --edit_pos;
            if (edit_pos < length) remove_char(text, edit_pos);
            edited = true;
        }
    } else if (key == SCAN_DEL) {
        if (edit_pos < length) remove_char(text, edit_pos);
        edited = true;
    }
    long number = read_decimal(text);
    // A 0 typed over the first digit vanishes on the redraw; the cursor stays on the digit after it.
    if (std::strlen(text) >= 2 && number < 10 && key != SCAN_BACKSPACE && key != SCAN_DEL) --edit_pos;
    if (number > LEVEL_MAX || number < LEVEL_MIN) number = LEVEL_MAX;
    if (edited) set_security_level(user, int16_t(number));
    // A stored level out of range is shown as held to the range by any key; not an edit.
    else if (number != security_level(user)) hold_level_in_range(user, int16_t(number));
}

// Leaves the current row plain; the caller highlights the row the cursor lands on.
void unhighlight_current() { draw_user_cursor(lists.current_user, list_attr()); }

void move_cursor(int key, int& edit_field, int& edit_pos)
{
    if (key == SCAN_LEFT) --edit_pos;
    if (key == SCAN_RIGHT) ++edit_pos;
    if (key == SCAN_ENTER) edit_pos = 8;
    if (key == SCAN_HOME) {
        edit_pos = 0;
        --edit_field;
    }
    if (key == SCAN_END) {
        edit_pos = 0;
        ++edit_field;
    }
    if (edit_pos == 8) {
        edit_pos = 0;
        ++edit_field;
    }
    if (edit_field == SECURITY_FIELD &&
        (edit_pos > security_text(lists.current_user).length || edit_pos == SECURITY_DIGITS)) {
        edit_pos = 0;
        edit_field = 0;
    }
    // A stored negative level can step the cursor back twice (once in the edit, once by Left);
    // any position before the start leaves the field like -1, never as an index.
    if (edit_pos < 0) {
        edit_pos = edit_field == 0 ? 4 : 7;
        --edit_field;
    }
    if (edit_field == LAST_GROUP + 1) {
        unhighlight_current();
        edit_field = SECURITY_FIELD;
        step_list(USER_LIST, SCROLL_DOWN);
        if (lists.current_user == lists.user_bottom) draw_user_list();
    }
    if (edit_field == SECURITY_FIELD - 1) {
        unhighlight_current();
        edit_field = LAST_GROUP;
        step_list(USER_LIST, SCROLL_UP);
        if (lists.current_user == lists.user_top) draw_user_list();
    }
    draw_user_cursor(lists.current_user, highlight_attr());
}

bool is_edit_key(int scan)
{
    switch (scan) {
    case SCAN_MINUS:
    case SCAN_X:
    case SCAN_BACKSPACE:
    case SCAN_RIGHT:
    case SCAN_LEFT:
    case SCAN_HOME:
    case SCAN_END:
    case SCAN_ENTER:
    case SCAN_DEL: return true;
    default: return is_digit_key(scan);
    }
}

void place_cursor(int edit_field, int edit_pos)
{
    const int row = lists.current_user - lists.user_top + 1;
    const int col =
        edit_field == SECURITY_FIELD ? USER_SECURITY_COL + edit_pos : USER_FLAG_COLS[edit_field] + edit_pos;
    wn_locate(layout.user_window, row, col);
    wn_fixcsr(layout.user_window);
}

// A changing key is one history step; the keys typed into one user's level field join the step
// of the first, until the cursor leaves the field.
constexpr uint32_t LEVEL_JOIN = 0x40000000;

void edit_user_key_step(int key, int& edit_field, int& edit_pos)
{
    const int user = lists.current_user;
    const bool in_level = edit_field == SECURITY_FIELD;
    history_begin(in_level ? "User Level" : "User Flag", ENTRY_WHOLE);
    const UserState before = user_state(user);
    edit_user_key(key, edit_field, edit_pos);
    history_note_user(user, before);
    history_end(in_level ? LEVEL_JOIN | uint32_t(user) : 0);
    if (edit_field != SECURITY_FIELD || lists.current_user != user) history_close_join();
}

void tab_step()
{
    const int user = lists.current_user;
    history_begin("Mark User", ENTRY_WHOLE);
    const UserState before = user_state(user);
    toggle_user_mark(user);
    history_note_user(user, before);
    history_end();
    draw_user_cursor(user, highlight_attr());
}

}  // namespace

void edit_user_key(int key, int& edit_field, int& edit_pos)
{
    if (edit_field == SECURITY_FIELD) edit_security(key, edit_pos);
    else edit_flag_group(key, edit_field, edit_pos);
    move_cursor(key, edit_field, edit_pos);
}

void edit_users()
{
    activate_user_list(WITH_HELP);
    int edit_field = SECURITY_FIELD;
    int edit_pos = 0;
    // The menu that opened the editor has just counted: the first key is the first to count for.
    bool recount = false;
    for (;;) {
        if (recount) refresh_title_counts();
        if (edit_field == SECURITY_FIELD) {
            const int length = security_text(lists.current_user).length;
            if (edit_pos > length) edit_pos = length;
        }
        place_cursor(edit_field, edit_pos);
        const uint16_t key = read_key();
        int scan = key_scan(key);
        if (scan == SCAN_ESC) {
            history_close_join();
            return;
        }
        recount = !counts_stay_after(scan);
        if (scan == SCAN_SPACE) scan = SCAN_MINUS;
        if (key == KEY_WORD_CTRL_U || key == KEY_WORD_CTRL_R) {
            if (key == KEY_WORD_CTRL_U) undo_key();
            else redo_key();
        } else if (key == key_word(SCAN_F1, 0)) {
            show_key_help(KEYS_USER_LIST);
        } else if (is_edit_key(scan)) {
            edit_user_key_step(scan, edit_field, edit_pos);
        } else if (scan == SCAN_TAB) {
            history_close_join();
            tab_step();
        } else if (scan == SCAN_UP || scan == SCAN_DOWN || scan == SCAN_PGUP || scan == SCAN_PGDN) {
            if (scan == SCAN_UP) step_list(USER_LIST, SCROLL_UP);
            if (scan == SCAN_DOWN) step_list(USER_LIST, SCROLL_DOWN);
            if (scan == SCAN_PGUP) page_list(USER_LIST, SCROLL_UP);
            if (scan == SCAN_PGDN) page_list(USER_LIST, SCROLL_DOWN);
            history_close_join();
            draw_user_list();
            draw_user_cursor(lists.current_user, highlight_attr());
        } else if ((scan == SCAN_SLASH && key_char(key) == '/') || key == key_word(SCAN_F3, 0)) {
            find_user_prompt();
        }
    }
}
