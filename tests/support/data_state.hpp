#pragma once
// The data layer's state for tests: back to the start values, or loaded from the current
// directory the way start-up loads it.

// Closes both files, frees the tables, and puts users and flags back to their start values.
void reset_data_state();

// Opens USERS.BBS and FLAGS.BBS in the current directory (creating FLAGS.BBS when it is
// missing), allocates the tables and loads both files, with no window involved; false at the
// first step that fails.
bool load_data_state();
