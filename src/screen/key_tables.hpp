#pragma once
// One table of keys for each place the operator can be in: each row names its keys as the help
// shows them, what they do, whether they only move (no mark can change, so the title counts are
// not counted again), and the key words it answers with the action each runs. F1's help, the
// keys of --help, the title counts' "only moves" test and the loops' dispatch all read these rows:
// a key is added by one row (and, for a new action, one case in its loop).
#include <cstdint>

#include "kit/key_rows.hpp"
#include "screen/key_help.hpp"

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
