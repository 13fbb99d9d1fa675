#pragma once
// The shape of a key table: rows that name their keys as the help shows them, say what they do and
// whether they only move, and bind key words to the action each runs. Each place's loop finds a
// key's row with key_row_in and dispatches on the action (the places' tables are in
// screen/key_tables, the prompts' in kit/field).
#include <cstdint>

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
    KEY_RELOAD,  // F5: USERS.BBS read again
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
    KEY_PRESETS,  // p in the user list: the presets window
    // The prompts.
    KEY_LEAVE_WITH_KEY,  // the field ends and hands the key to its caller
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
    int leads = -1;  // a row shared by places that comes first in this one's help (a KeyPlace)
};

// The first of `count` rows that binds `key`, with the binding in `binding`; null when none does.
const KeyRow* key_row_in(const KeyRow* rows, int count, uint16_t key, const KeyBinding** binding = nullptr);
