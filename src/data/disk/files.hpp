#pragma once
// Opening the two data files for the run (used by start-up and shutdown).

// A read-only run opens both files for reading only and never writes, creates or removes a file.
struct FileMode {
    bool read_only = false;
};
inline FileMode file_mode;
inline void reset_file_mode() { file_mode = {}; }

// USERS.BBS for reading and writing, as a stream ("r+b"; "rb" in a read-only run), not through a symbolic link where the
// board folder lets other accounts change its names; false when it cannot be opened.
bool open_users_file();
// USERS.BBS with "rb" whatever the run: for a command that only looks.
bool open_users_file_for_reading();
// Length of USERS.BBS in bytes, from a seek to its end.
long users_file_length();
// FLAGS.BBS the same way; false when it cannot be opened.
bool open_flags_file();
// FLAGS.BBS with "rb" whatever the run: its names read, never written.
bool open_flags_file_for_reading();
// Creates a new flag-name file for reading and writing, with no name yet (or a private one),
// with the owner, group and permission bits of USERS.BBS where the process may set them; false
// when it cannot be created.
bool create_flags_file();
// The outcome of putting the new file under the name FLAGS.BBS, and of opening it there again.
enum class FlagsPlacing {
    placed,    // FLAGS.BBS is the new file (reopened: the stream is on it)
    exists,    // a FLAGS.BBS was there already (another start made it first): it is left alone
    replaced,  // the name led to another file than the one made: nothing of it is taken
    failed,    // errno says why
};
// With `written` (all 992 bytes written and synced) puts the new file in place as FLAGS.BBS,
// never over one that is there, and syncs the folder. When not placed, the stream is closed and
// no FLAGS.BBS is made.
FlagsPlacing place_flags_file(bool written);
// Opens FLAGS.BBS again for reading and writing (never through a symbolic link) in place of the
// creation's stream, once it is found to be the file made; either way the creation's stream is
// closed.
FlagsPlacing reopen_flags_file();
// Seeks either file to offset 0 before loading.
void rewind_users_file();
void rewind_flags_file();
// Closes USERS.BBS, then FLAGS.BBS.
void close_data_files();
