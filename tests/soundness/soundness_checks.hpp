#pragma once
// What must hold whenever the program waits for a key, and what a write may do to the two files.
// Each check returns an empty text when all holds, otherwise what broke, in words. Nothing here
// needs the test framework, so the fuzz targets use the same checks.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Byte offsets of a record that the program may change: the four flag bytes and the level.
bool changeable_record_byte(int offset);

// The program's state while it waits for a key, against USERS.BBS as the test wrote it:
// mark bytes use bits 1, 2 and 4 only; set_reset holds blanks, S and R, and the masks are the
// ones it gives; the list positions keep their invariants; exactly one list shows the double
// border and a highlighted cursor row; the visible rows show their records, marks, flags and
// set/reset choices (all fields when no menu or prompt lies over the lists); the windows open
// are the fixed ones plus the menus open and at most one prompt; every level that differs from
// the file's is within 0..32000. `whole_table` adds the record bytes outside flags and level
// of every record in memory (otherwise only the current user's record is compared).
std::string check_waiting_state(const Bytes& original_users, bool whole_table);

// USERS.BBS after any write: its length, and every byte outside flags and level as it was.
std::string check_users_file(const Bytes& original, const Bytes& now);
// While users_dirty is 0 every record in memory is in the file, except a level outside
// 0..32000 that the user editor has shown as 32000 without recording a change, and the records
// `other_wrote` names (another program wrote them since the program last read or wrote them).
std::string check_users_saved(const Bytes& now, const std::vector<bool>* other_wrote = nullptr);
// FLAGS.BBS: its length as it was (992 when the run created it) and the bytes past the names
// untouched; with `saved` (flags_dirty is 0) the 32 slots hold flag_names.
std::string check_flags_file(const Bytes& original, bool created, const Bytes& now, bool saved);

// The lines of the Messages window from top to bottom, trailing blanks cut.
std::vector<std::string> message_lines();
// The line the last message went to (the window cursor's row), trailing blanks cut.
std::string last_message_line();
