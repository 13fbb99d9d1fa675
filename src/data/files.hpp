#pragma once
// Opening the two data files for the run (used by start-up and shutdown).

// USERS.BBS with "r+b"; false when it cannot be opened for reading and writing.
bool open_users_file();
// Length of USERS.BBS in bytes, from a seek to its end.
long users_file_length();
// FLAGS.BBS with "r+b"; false when it cannot be opened.
bool open_flags_file();
// Creates a missing FLAGS.BBS for writing; false when it cannot be created or is already there.
bool create_flags_file();
// Reopens the FLAGS.BBS stream with "r+b"; false on failure.
bool reopen_flags_file();
// Seeks either file to offset 0 before loading.
void rewind_users_file();
void rewind_flags_file();
// Closes USERS.BBS, then FLAGS.BBS.
void close_data_files();
