/*
 * Ties each key to its action and to the words that describe it, so that lookup and help text come
 * from the same rows. A menu or list passes the key it read to key_action with its place, and
 * key_only_moves tells whether that key can have changed anything. Both go through match, which
 * tries Esc, then the keys that work everywhere, then the place's own. keys_brief_text gathers the
 * short descriptions from the same tables into one sorted text.
 */
#include "screen/key_tables.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kit/keys.hpp"
#include "screen/undo_view.hpp"

const char* const USER_PAGE_WORDS = "users up, down";

namespace {

// Leaves the character open where the scan code alone names the key.
constexpr int16_t ANY = ANY_CHAR;

// The menu bar's rows and a pull-down's are the same; the bar lists Left and Right first.
const KeyRow MENU_KEYS[] = {
    {"Up, Down",
     "previous, next item",
     true,
     {{SCAN_UP, ANY, KEY_PREVIOUS_ITEM}, {SCAN_DOWN, ANY, KEY_NEXT_ITEM}},
     {2, "Up, Down, PgUp, PgDn", "move in a pull-down menu or a list"}},
    {"Left, Right",
     "previous, next item",
     true,
     {{SCAN_LEFT, ANY, KEY_PREVIOUS_ITEM}, {SCAN_RIGHT, ANY, KEY_NEXT_ITEM}},
     {1, "Left, Right, Space, Backspace", "move along the menu bar"},
     KEYS_MENU_BAR},
    {"Space", "next item", true, {{SCAN_SPACE, ANY, KEY_NEXT_ITEM}}},
    {"Backspace, Del",
     "previous item",
     true,
     {{SCAN_BACKSPACE, ANY, KEY_PREVIOUS_ITEM}, {SCAN_DEL, ANY, KEY_PREVIOUS_ITEM}}},
    {"Enter",
     "choose the item under the bar",
     false,
     {{SCAN_ENTER, ANY, KEY_CHOOSE}},
     {3, "Enter", "choose; Esc goes back"}},
    {"F10",
     "Quit (asks first when changes are unwritten)",
     false,
     {{SCAN_F10, 0, KEY_QUIT}},
     {11, "F10", "Quit (menus); Esc at its question is No"}},
};

// Cursor keys and keys that alter a flag or digit share KEY_EDIT, so the action does not tell them
// apart. The true or false in each row does: it is true only for keys that leave the data as it
// is, and must be set with care for a new row.
const KeyRow USER_LIST_KEYS[] = {
    {"Up, Down", "previous, next user", true, {{SCAN_UP, ANY, KEY_LINE_UP}, {SCAN_DOWN, ANY, KEY_LINE_DOWN}}},
    {"PgUp, PgDn", USER_PAGE_WORDS, true, {{SCAN_PGUP, ANY, KEY_PAGE_UP}, {SCAN_PGDN, ANY, KEY_PAGE_DOWN}}},
    {"Left, Right",
     "cursor left, right along the row",
     true,
     {{SCAN_LEFT, ANY, KEY_EDIT}, {SCAN_RIGHT, ANY, KEY_EDIT}}},
    {"Home", "start of the previous field", true, {{SCAN_HOME, ANY, KEY_EDIT}}},
    {"End, Enter", "start of the next field", true, {{SCAN_END, ANY, KEY_EDIT}, {SCAN_ENTER, ANY, KEY_EDIT}}},
    {"Tab",
     "mark or unmark the user",
     false,
     {{SCAN_TAB, ANY, KEY_MARK_USER}},
     {4, "Tab", "toggle a user's mark, cycle a flag's set/reset"}},
    {"x, X",
     "set the flag under the cursor",
     false,
     {{SCAN_X, ANY, KEY_EDIT}},
     {5, "x  /  Space or -", "set / clear a user's flag (user list)"}},
    {"Space, -",
     "clear the flag under the cursor",
     false,
     {{SCAN_SPACE, ANY, KEY_EDIT}, {SCAN_MINUS, ANY, KEY_EDIT}}},
    {"0 to 9", "type a digit of the security level", false, {{SCAN_DIGIT_1, ANY, KEY_EDIT, SCAN_DIGIT_0}}},
    {"Backspace", "step left, clear that flag or digit", false, {{SCAN_BACKSPACE, ANY, KEY_EDIT}}},
    {"Del", "delete the digit under the cursor", false, {{SCAN_DEL, ANY, KEY_EDIT}}},
    {"/ or F3",
     "find a user by name",
     false,
     {{SCAN_SLASH, '/', KEY_FIND}, {SCAN_F3, 0, KEY_FIND}},
     {6, "/ or F3", "find a user by name (user list)"}},
    {"p",
     "apply a preset to the user",
     false,
     {{SCAN_P, 'p', KEY_PRESETS}},
     {7, "p", "apply a preset to the user (user list)"}},
};

// Only Ins has a brief, and its words cover Ctrl+Y as well.
const KeyRow FLAG_LIST_KEYS[] = {
    {"typing", "puts the character in at the cursor", false, {{PRINTABLE_SCAN, ANY, KEY_TYPE}}},
    {"Ins",
     "switch between inserting and overwriting",
     false,
     {{SCAN_INS, ANY, KEY_EDIT}},
     {8, "Ins, Ctrl+Y", "insert or overwrite, empty a name (flag names)"}},
    {"Del", "delete the character under the cursor", false, {{SCAN_DEL, ANY, KEY_EDIT}}},
    {"Backspace", "step left, delete that character", false, {{SCAN_BACKSPACE, ANY, KEY_EDIT}}},
    {"Ctrl+Y", "empty the name", false, {{SCAN_Y, ANY, KEY_EDIT}}},
    {"Tab", "next set/reset choice: blank, S, R", false, {{SCAN_TAB, ANY, KEY_CYCLE_CHOICE}}},
    {"Left, Right", "cursor left, right", true, {{SCAN_LEFT, ANY, KEY_EDIT}, {SCAN_RIGHT, ANY, KEY_EDIT}}},
    {"Home, End", "start, end of the name", true, {{SCAN_HOME, ANY, KEY_EDIT}, {SCAN_END, ANY, KEY_EDIT}}},
    {"Enter", "next flag", true, {{SCAN_ENTER, ANY, KEY_EDIT}}},
    {"Up, Down", "previous, next flag", true, {{SCAN_UP, ANY, KEY_LINE_UP}, {SCAN_DOWN, ANY, KEY_LINE_DOWN}}},
    {"PgUp, PgDn",
     "3 flags up, down",
     true,
     {{SCAN_PGUP, ANY, KEY_PAGE_UP}, {SCAN_PGDN, ANY, KEY_PAGE_DOWN}}},
};

// The Ctrl rows name the control character as well as the scan code: U is the 21st letter, so
// Ctrl+U is 0x15, while a plain u has the same key but another character. KEY_BY_DRIVER is an
// action menu_select has no case for, so it passes over it. F1 counts as a move although it opens
// a window, because the help changes no data and menu_select need not count again.
const KeyRow EVERYWHERE_KEYS[] = {
    {"Ctrl+U, Ctrl+R",
     "undo, redo",
     false,
     {{SCAN_U, 0x15, KEY_UNDO}, {SCAN_R, 0x12, KEY_REDO}},
     {12, "Ctrl+U / Ctrl+R", "undo / redo a command or an edit (menus, lists)"}},
    {"Ctrl+L",
     "repaint the whole screen",
     false,
     {{SCAN_L, 0x0C, KEY_BY_DRIVER}},
     {13, "Ctrl+L", "repaint the whole screen"}},
    {"Ctrl+Z",
     "suspend; fg brings the screen back",
     false,
     {{SCAN_Z, 0x1A, KEY_BY_DRIVER}},
     {14, "Ctrl+Z", "suspend; fg brings the screen back"}},
    {"F5",
     "read USERS.BBS again, as the board left it",
     false,
     {{SCAN_F5, 0, KEY_RELOAD}},
     {10, "F5",
      "read USERS.BBS again: the board's new users and\n"
      "                                 changes come in, the operator's changes stay;\n"
      "                                 the title says \"changed: F5\" once it changed"}},
    {"F1", "this help", true, {{SCAN_F1, 0, KEY_HELP}}, {9, "F1", "the keys of the place you are in"}},
};

// What Esc does differs from place to place, so the words stand in each table's last field and
// this row supplies the binding.
const KeyRow ESC_ROW = {"Esc", "", false, {{SCAN_ESC, ANY, KEY_LEAVE}}};

// The notice of a terminal too small, which the driver shows and answers itself.
const KeyRow SMALL_TERMINAL_KEYS[] = {
    {"q or Esc",
     "leave the notice",
     false,
     {{SCAN_Q, ANY, KEY_BY_DRIVER}, {SCAN_ESC, ANY, KEY_BY_DRIVER}},
     {15, "q or Esc", "leave the notice of a too small terminal"}},
};

// The table keeps a pointer to the rows and takes their count from the array, so the rows must
// live as long as the table, as these file-level arrays do.
template <int N>
constexpr KeyTable table_of(const char* title, const KeyRow (&rows)[N], const char* esc)
{
    return {title, rows, N, esc};
}

// Indexed by KeyPlace, so the order must be the enum's. The first two share the same rows and
// differ in title and Esc text.
const KeyTable TABLES[KEY_PLACES] = {
    table_of(" Keys of the menu bar ", MENU_KEYS, "the bar closes and opens again on Mark/Edit"),
    table_of(" Keys of the menu ", MENU_KEYS, "close this menu"),
    table_of(" Keys of the user list ", USER_LIST_KEYS, "back to the menu"),
    table_of(" Keys of the flag names ", FLAG_LIST_KEYS, "back to the menu"),
};
const KeyTable EVERYWHERE = table_of("", EVERYWHERE_KEYS, "");
// Not among the places and not searched by match; its row is here for the brief text.
const KeyTable SMALL_TERMINAL = table_of("", SMALL_TERMINAL_KEYS, "");

struct Match {
    const KeyRow* row = nullptr;
    const KeyBinding* binding = nullptr;
};

// The first hit wins, so a place cannot give Esc or an everywhere key another meaning. The place
// must be below KEY_PLACES, as it is used as an index unchecked. An unknown key gives a Match with
// both pointers null.
Match match(KeyPlace place, uint16_t key)
{
    Match m;
    if ((m.row = key_row_in(&ESC_ROW, 1, key, &m.binding)) != nullptr) return m;
    for (const KeyTable* t : {&EVERYWHERE, &TABLES[place]})
        if ((m.row = key_row_in(t->rows, t->count, key, &m.binding)) != nullptr) return m;
    return {};
}

}  // namespace

const KeyTable& key_table(KeyPlace place) { return TABLES[place]; }
const KeyTable& everywhere_keys() { return EVERYWHERE; }
const KeyTable& small_terminal_keys() { return SMALL_TERMINAL; }
const KeyRow& esc_key_row() { return ESC_ROW; }

// KEY_NONE for a key without a row; menu_select then does nothing and reads the next one.
KeyAction key_action(KeyPlace place, uint16_t key)
{
    const Match m = match(place, key);
    return m.binding != nullptr ? m.binding->action : KEY_NONE;
}

const KeyRow* key_row(KeyPlace place, uint16_t key) { return match(place, key).row; }

// An unknown key counts as one that may have changed something. For menu_select that costs at most
// a needless recount, while a wrong true would leave old counts on the title bar.
bool key_only_moves(KeyPlace place, uint16_t key)
{
    const KeyRow* row = key_row(place, key);
    return row != nullptr && row->moves;
}

const char* keys_brief_text()
{
    // Built on the first call and kept for the rest of the run, so the returned pointer stays
    // valid and later calls cost nothing.
    static const std::string text = [] {
        std::vector<const KeyBrief*> briefs;
        // The pull-down's table is left out because it has the menu bar's rows, whose briefs would
        // then appear twice.
        for (const KeyTable* t : {&TABLES[KEYS_MENU_BAR], &TABLES[KEYS_USER_LIST], &TABLES[KEYS_FLAG_LIST],
                                  &EVERYWHERE, &SMALL_TERMINAL})
            for (int i = 0; i < t->count; ++i)
                if (t->rows[i].brief.order != 0) briefs.push_back(&t->rows[i].brief);
        // Sorted by the number in each brief, not by table: Left, Right has 1 and comes before Up,
        // Down with 2, though its row is second. A new brief needs a number that puts it in its
        // place; equal numbers would keep table order.
        std::stable_sort(briefs.begin(), briefs.end(),
                         [](const KeyBrief* a, const KeyBrief* b) { return a->order < b->order; });
        std::string all;
        for (const KeyBrief* b : briefs) {
            std::string keys = b->keys;
            // Pads to 31 but never cuts: "Enter" gets 26 blanks, and its text starts after 2 + 31
            // = 33 characters. The further lines of the F5 brief carry their own blanks to line up
            // with that column, so they must change along with this width.
            keys.resize(std::max<std::size_t>(keys.size(), 31), ' ');
            all += "  " + keys + b->does + "\n";
        }
        return all;
    }();
    return text.c_str();
}
