#pragma once
// Opening the two data files for the run (used by start-up and shutdown).

// A read-only run opens both files for reading only and never writes, creates or removes a file.
struct FileMode {
    bool read_only = false;
};
inline FileMode file_mode;
inline void reset_file_mode() { file_mode = {}; }

// USERS.BBS with "r+b" ("rb" in a read-only run); false when it cannot be opened so.
bool open_users_file();
// USERS.BBS with "rb" whatever the run: for a command that only looks.
bool open_users_file_for_reading();
// Length of USERS.BBS in bytes, from a seek to its end.
long users_file_length();
// FLAGS.BBS with "r+b" ("rb" in a read-only run); false when it cannot be opened.
bool open_flags_file();
// FLAGS.BBS with "rb" whatever the run: its names read, never written.
bool open_flags_file_for_reading();
// Creates a new flag-name file for writing, under a name of its own in the same folder; false
// when it cannot be created.
bool create_flags_file();
// With `written` (all 992 bytes written and synced) links the new file into place as FLAGS.BBS,
// never over one that is there; the new name goes either way. False, with the stream closed and
// no FLAGS.BBS made, when not written or not placed.
bool place_flags_file(bool written);
// Reopens the FLAGS.BBS stream with "r+b"; false on failure.
bool reopen_flags_file();
// Seeks either file to offset 0 before loading.
void rewind_users_file();
void rewind_flags_file();
// Closes USERS.BBS, then FLAGS.BBS.
void close_data_files();
