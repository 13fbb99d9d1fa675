// Editing flag names by hand in the flag list, and cycling each flag's set/reset choice.
#include "editors/flag_editor.hpp"

#include <cstring>

#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/title_counts.hpp"
#include "screen/undo_view.hpp"

namespace {

constexpr int LAST_POS = FLAG_NAME_MAX - 1;  // 29: End goes here, one step on leaves the name

// The current flag's name as a plain text of at most 30 characters, with room for one more
// while a character is being inserted.
struct FlagName {
    char text[FLAG_NAME_MAX + 2] = {};
    int length = 0;
};

FlagName current_name()
{
    FlagName n;
    n.length = flag_name_length(lists.current_flag);
    std::memcpy(n.text, flags.flag_names[lists.current_flag], size_t(n.length));
    return n;
}

// Puts the name back in its slot: its characters, then zero bytes to the end of the slot,
// so that a slot read without a zero byte becomes a proper name too.
void store_name(const FlagName& n)
{
    char* slot = flags.flag_names[lists.current_flag];
    std::memset(slot, 0, FLAG_NAME_SIZE);
    std::memcpy(slot, n.text, size_t(n.length));
}

void insert_char(FlagName& n, int pos, char ch)
{
    if (pos > n.length) pos = n.length;
    std::memmove(n.text + pos + 1, n.text + pos, size_t(n.length - pos));
    n.text[pos] = ch;
    ++n.length;
}

void overwrite_char(FlagName& n, int pos, char ch)
{
    if (pos >= n.length) {
        n.text[n.length++] = ch;
        return;
    }
    n.text[pos] = ch;
}

void remove_char(FlagName& n, int pos)
{
    if (pos < 0 || pos >= n.length) return;
    std::memmove(n.text + pos, n.text + pos + 1, size_t(n.length - pos - 1));
    --n.length;
}

void name_changed(const FlagName& n)
{
    store_name(n);
    flags.flags_dirty = 1;
}

void type_char(char ch, int& name_pos)
{
    FlagName n = current_name();
    if (flag_editor.insert_mode) insert_char(n, name_pos, ch);
    else overwrite_char(n, name_pos, ch);
    // In insert mode a full name loses its last character.
    if (n.length > FLAG_NAME_MAX) n.length = FLAG_NAME_MAX;
    ++name_pos;
    name_changed(n);
}

// Moves the cursor row to the next flag, the old row left plain.
void next_flag()
{
    draw_flag_cursor(lists.current_flag, list_attr());
    step_list(FLAG_LIST, SCROLL_DOWN);
    if (lists.current_flag == lists.flag_bottom) draw_flag_list();
}

void previous_flag()
{
    draw_flag_cursor(lists.current_flag, list_attr());
    step_list(FLAG_LIST, SCROLL_UP);
    if (lists.current_flag == lists.flag_top) draw_flag_list();
}

void control_key(int scan, int& name_pos)
{
    switch (scan) {
    case SCAN_BACKSPACE:
        if (name_pos > 0) {
            FlagName n = current_name();
            --name_pos;
            remove_char(n, name_pos);
            name_changed(n);
        }
        break;
    case SCAN_DEL: {
        FlagName n = current_name();
        remove_char(n, name_pos);
        name_changed(n);
        break;
    }
    case SCAN_Y:
        name_pos = 0;
        name_changed(FlagName{});
        break;
    case SCAN_INS: flag_editor.insert_mode = !flag_editor.insert_mode; break;
    case SCAN_RIGHT: ++name_pos; break;
    case SCAN_LEFT: --name_pos; break;
    case SCAN_HOME: name_pos = 0; break;
    case SCAN_END: name_pos = LAST_POS; break;
    case SCAN_ENTER:
        name_pos = 0;
        next_flag();
        break;
    default: break;
    }
}

bool is_edit_key(int scan)
{
    switch (scan) {
    case SCAN_BACKSPACE:
    case SCAN_RIGHT:
    case SCAN_LEFT:
    case SCAN_ENTER:
    case SCAN_HOME:
    case SCAN_END:
    case SCAN_DEL:
    case SCAN_INS:
    case SCAN_Y: return true;
    default: return false;
    }
}

// The typing into one name joins one history step until the cursor leaves the name.
constexpr uint32_t NAME_JOIN = 0x20000000;

void edit_flag_key_step(int character, int scan, int& name_pos)
{
    const int flag = lists.current_flag;
    char before[FLAG_NAME_SIZE];
    std::memcpy(before, flags.flag_names[flag], FLAG_NAME_SIZE);
    history_begin("Flag Name", ENTRY_WHOLE);
    edit_flag_key(character, scan, name_pos);
    history_note_name(flag, before);
    history_end(NAME_JOIN | uint32_t(flag));
    if (lists.current_flag != flag) history_close_join();
}

void cycle_set_reset()
{
    char before[FLAG_COUNT];
    std::memcpy(before, flags.set_reset, FLAG_COUNT);
    history_begin("Set/Reset Choice", ENTRY_WHOLE);
    char& choice = flags.set_reset[lists.current_flag];
    if (choice == ' ') choice = 'S';
    else if (choice == 'S') choice = 'R';
    else if (choice == 'R') choice = ' ';
    derive_masks();
    history_note_choices(before);
    history_end();
    draw_flag_cursor(lists.current_flag, highlight_attr());
}

}  // namespace

void edit_flag_key(int character, int scan, int& name_pos)
{
    if (character != 0) type_char(char(character), name_pos);
    else control_key(scan, name_pos);
    if (name_pos == FLAG_NAME_MAX) {
        name_pos = 0;
        next_flag();
    }
    if (name_pos == -1) {
        name_pos = LAST_POS;
        previous_flag();
    }
    draw_flag_cursor(lists.current_flag, highlight_attr());
}

namespace {

// A pasted character: typed into the name of the flag the paste began on, never into the next
// one; anything else of a paste is refused.
void paste_flag_key(const KeyInput& in, int& paste_flag, int& name_pos)
{
    if (in.paste_begins) paste_flag = lists.current_flag;
    const int character = key_char(in.key);
    if (character >= 32 && character <= 126 && lists.current_flag == paste_flag)
        edit_flag_key_step(character, 0, name_pos);
    else refuse_paste();
}

}  // namespace

void edit_flag_names()
{
    activate_flag_list(WITH_HELP);
    int name_pos = 0;
    int paste_flag = -1;
    // The menu that opened the editor has just counted: the first key is the first to count for.
    bool recount = false;
    for (;;) {
        if (recount) refresh_title_counts();
        const int length = flag_name_length(lists.current_flag);
        if (name_pos > length) name_pos = length;
        wn_locate(layout.flag_window, lists.current_flag - lists.flag_top + 1, FLAG_NAME_COL + name_pos);
        wn_fixcsr(layout.flag_window);
        const KeyInput in = read_entry_key();
        if (in.pasted) {
            paste_flag_key(in, paste_flag, name_pos);
            continue;
        }
        const uint16_t key = in.key;
        int scan = key_scan(key);
        if (scan == SCAN_ESC) {
            history_close_join();
            return;
        }
        if (key == KEY_WORD_CTRL_U || key == KEY_WORD_CTRL_R) {
            if (key == KEY_WORD_CTRL_U) undo_key();
            else redo_key();
            recount = true;
            continue;
        }
        int character = key_char(key);
        // A printable character is typed whatever its scan code; anything else is a control key.
        if (character >= 32 && character <= 126) scan = 0;
        else character = 0;
        recount = character != 0 || !counts_stay_after(scan);
        if (key == key_word(SCAN_F1, 0)) {
            show_key_help(KEYS_FLAG_LIST);
        } else if (character != 0 || is_edit_key(scan)) {
            edit_flag_key_step(character, scan, name_pos);
        } else if (scan == SCAN_TAB) {
            cycle_set_reset();
        } else if (scan == SCAN_UP || scan == SCAN_DOWN || scan == SCAN_PGUP || scan == SCAN_PGDN) {
            if (scan == SCAN_UP) step_list(FLAG_LIST, SCROLL_UP);
            if (scan == SCAN_DOWN) step_list(FLAG_LIST, SCROLL_DOWN);
            if (scan == SCAN_PGUP) page_list(FLAG_LIST, SCROLL_UP);
            if (scan == SCAN_PGDN) page_list(FLAG_LIST, SCROLL_DOWN);
            history_close_join();
            draw_flag_list();
            draw_flag_cursor(lists.current_flag, highlight_attr());
        }
    }
}
