#pragma once
// Opening the board's files for reading only, for a command that changes nothing: USERS.BBS of
// a user who may only read it, and FLAGS.BBS, which such a command never creates.

// USERS.BBS with "rb" as users.users_file; false when it cannot be opened for reading.
bool open_users_file_for_reading();
// FLAGS.BBS with "rb" as flags.flags_file; false when it cannot be opened for reading.
bool open_flags_file_for_reading();
