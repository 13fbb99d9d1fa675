#pragma once
// One table of keys for each place the operator can be in: each row names its keys as the help
// shows them, what they do, whether they only move (no mark can change, so the title counts are
// not counted again), and the key words it answers with the action each runs. F1's help, the
// keys of --help, the title counts' "only moves" test and the loops' dispatch all read these rows:
// a key is added by one row (and, for a new action, one case in its loop).
#include <cstdint>

#include "screen/key_help.hpp"

enum KeyAction : uint8_t {
    KEY_NONE,       // not a key of this place: the loop does nothing with it
    KEY_BY_DRIVER,  // carried out by the terminal driver; no loop sees it
    KEY_HELP,
    KEY_UNDO,
    KEY_REDO,
    KEY_LEAVE,
    // The menus.
    KEY_NEXT_ITEM,
    KEY_PREVIOUS_ITEM,
    KEY_CHOOSE,
    KEY_QUIT,
    // The lists.
    KEY_LINE_UP,
    KEY_LINE_DOWN,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_EDIT,          // an edit or a move along the row, through the editor's key function
    KEY_TYPE,          // a printable character typed into a flag name
    KEY_MARK_USER,     // Tab in the user list
    KEY_CYCLE_CHOICE,  // Tab in the flag list
    KEY_FIND,
};

constexpr int16_t ANY_CHAR = -1;
constexpr uint8_t PRINTABLE_SCAN = 0;  // with ANY_CHAR: any key whose character is 32 to 126

// The key words a row answers: scan codes `scan` to `scan_last` (0: `scan` alone) with the
// character `ch`, or with any character.
struct KeyBinding {
    uint8_t scan;
    int16_t ch;
    KeyAction action;
    uint8_t scan_last = 0;
};

constexpr int KEY_BINDINGS_MAX = 3;

// A line of --help's key list: its keys and what they do there, in the order of `brief_order`.
struct KeyBrief {
    int order = 0;  // 0: the row has no line of its own in --help
    const char* keys = nullptr;
    const char* does = nullptr;
};

struct KeyRow {
    const char* keys;  // as the help shows them
    const char* does;
    bool moves;  // only moves the bar or the cursor, or shows the help
    KeyBinding bindings[KEY_BINDINGS_MAX];
    KeyBrief brief = {};
    KeyPlace leads = KEY_PLACES;  // a row shared by places that comes first in this one's help
};

struct KeyTable {
    const char* title;  // the help window's title
    const KeyRow* rows;
    int count;
    const char* esc;  // what Esc does here (the last line of the help)
};

// The table of a place (KEYS_MENU_BAR and KEYS_PULL_DOWN share their rows); the rows every
// place has after its own; Esc's row.
const KeyTable& key_table(KeyPlace place);
const KeyTable& everywhere_keys();
const KeyRow& esc_key_row();
// The notice of a terminal too small: the driver's keys, listed by --help only.
const KeyTable& small_terminal_keys();

// What `key` does in `place`: Esc first, then the rows of every place, then the place's own.
KeyAction key_action(KeyPlace place, uint16_t key);
// The row `key` matches in `place`, or null.
const KeyRow* key_row(KeyPlace place, uint16_t key);
// Whether `key` only moves in `place`: the loops count the marks again after every other key.
bool key_only_moves(KeyPlace place, uint16_t key);

// The text what PgUp and PgDn do in the user list stands for: their step follows the screen.
extern const char* const USER_PAGE_WORDS;

// The keys as --help lists them: one line per row with a brief, in the briefs' order.
const char* keys_brief_text();
