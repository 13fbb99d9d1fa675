#pragma once
// Up, Down, PgUp and PgDn in the user list and in the flag list, as both editors move.
#include "screen/key_tables.hpp"
#include "screen/lists.hpp"

// Moves the cursor of `list` by the action of one of those keys, closes the history's join (the
// keys typed into one field or name) and draws the list again with its cursor row. False, doing
// nothing, for any other action.
bool move_in_list(ListKind list, KeyAction action);
