#pragma once
// The data layer's state for tests: back to the start values, or loaded from the current
// directory the way start-up loads it.

// Closes both files, frees the tables, and puts users and flags back to their start values.
void reset_data_state();

// Opens USERS.BBS and FLAGS.BBS in the current directory (creating FLAGS.BBS when it is
// missing), allocates the tables and loads both files, with no window involved; false at the
// first step that fails.
bool load_data_state();

#include <cstdint>

#include "data/table/users.hpp"

// Writable views of the tables the program changes only through its setters, for fixtures that
// fill them as a board would be before a command.
uint8_t* fixture_user_table();
uint8_t* fixture_record(int i);
uint8_t* fixture_marks();
UserTouch* fixture_touches();
// A level or flag byte put into memory as a board would hold it: nothing touched, nothing marked.
void fixture_set_level(int i, int16_t level);
void fixture_set_flag_byte(int i, int group, uint8_t value);
