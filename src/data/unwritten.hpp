#pragma once
// USERS.BBS.unwritten: the changes not yet written when the session ends without a write (the
// terminal hung up, the input ended, SIGTERM), brought back into memory by the next start.
//
// The file: a head ("UFUNWR01", the board's user count, the entry count, a bit per flag name
// changed), the 32 names, the 32 set/reset choices; then per user with a change to write its
// index, a hash of its name, its flag bytes, level, mark bits and touches; last a hash of all
// before it. Made with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600, and synced with its folder.
#include <cstdint>

inline constexpr const char* UNWRITTEN_FILE = "USERS.BBS.unwritten";
// The name of the history step that a restore is.
inline constexpr char UNWRITTEN_STEP_NAME[] = "Unwritten Changes";

struct UnwrittenState {
    bool from_file = false;      // this session restored the file and it still stands
    bool users_pending = false;  // it held users not yet written since
    bool flags_pending = false;  // it held flag names not yet written since
};
inline UnwrittenState unwritten;
inline void reset_unwritten() { unwritten = {}; }

// Writes every unwritten change to the file; true when written (or nothing was unwritten).
// USERS.BBS and FLAGS.BBS are not touched. A file this session restored is replaced.
bool save_unwritten();

enum UnwrittenResult { UNWRITTEN_NONE, UNWRITTEN_RESTORED, UNWRITTEN_UNTRUSTED, UNWRITTEN_UNREADABLE };
struct UnwrittenRestore {
    UnwrittenResult result = UNWRITTEN_NONE;
    int restored = 0;    // users whose changes came back
    int other_user = 0;  // another user in the record now
    int gone = 0;        // the record no longer in the file
    bool names = false;  // flag names came back
};
// After loading: a trusted file (a regular file of the effective user, not writable by others)
// is put into memory as one history step, each user's touched fields merged into the record as
// a write merges them; an untrusted or unreadable one is left alone.
UnwrittenRestore restore_unwritten();

// What the file held is written (all users of a Write Users, or the flag names): once all is,
// the file goes.
void unwritten_users_written();
void unwritten_flags_written();
// The operator dropped what it held (Quit's Y, the restore undone): the file goes.
void drop_unwritten_file();
