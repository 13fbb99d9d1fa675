#pragma once
// The changes not yet written when a run ends without a write (the terminal hung up, the input
// ended, SIGTERM, a fatal error), kept in a file of the run's own (data/disk/kept_folders.hpp) and
// brought back into memory by the next start, each kept file as one undo step.
//
// The file: a head ("UFUNWR02", the board's user count, the entry count, a bit per flag name
// changed, when and by which process it was kept), the 32 names, the 32 set/reset choices, the
// time of each name's change and of the choices; then per user with a change to write its index,
// a hash of its name, its flag bytes, level, mark bits, touches and the time of its change; last
// a hash of all before it. A change restored and not changed since keeps the time it was first
// kept at, so that where kept files disagree the latest change wins. Files of the earlier format
// ("UFUNWR01", without the times) are read as older than any other.
#include <cstdint>
#include <string>
#include <vector>

#include "data/disk/kept_folders.hpp"
#include "data/table/users.hpp"

// The name of the history step that a restore is.
inline constexpr char UNWRITTEN_STEP_NAME[] = "Unwritten Changes";

// A kept file this run restored (or made), while it stands.
struct KeptRecord {
    KeptPath where;
    unsigned long long device = 0, inode = 0;
    bool users_pending = false;  // it held users not yet written since
    bool names_pending = false;  // it held flag names not yet written since
    bool keep = false;           // it holds users that could not be found: never removed here
    uint32_t tag = 0;            // its restore's history step
};
// A user as a restore left it, and when its change was kept.
struct RestoredUser {
    int index = 0;
    UserState after;
    long long time = 0;
};
struct UnwrittenState {
    std::vector<KeptRecord> files;
    std::vector<RestoredUser> users;  // by index
    bool names_restored[32] = {};
    char names_after[32][31] = {};
    long long name_time[32] = {};
    bool choices_restored = false;
    char choices_after[32] = {};
    long long choices_time = 0;
    uint32_t next_tag = 1;
};
inline UnwrittenState unwritten;
inline void reset_unwritten() { unwritten = {}; }

// One user's kept change: where the user was and the hash of its name, its flag bytes and level
// (the touched fields are what it puts in), mark and touches, and when the change was kept.
struct KeptEntry {
    uint32_t index = 0;
    uint64_t hash = 0;
    UserState state;
    long long time = 0;
};

// Writes every unwritten change to a new kept file; true when it is whole and named (or nothing
// was unwritten). USERS.BBS and FLAGS.BBS are not touched. Only then are the files this run
// restored removed: what they held that is still unwritten is in the new one.
bool save_unwritten();

// Changes that have no user on the board now (a replay's entries whose name is not on the board,
// or not once), kept in a file of their own, kept now: the next start looks for each by name as
// for any kept change. False when the file could not be made.
bool keep_unplaced(const std::vector<KeptEntry>& entries);

// One kept file restored at start-up.
struct UnwrittenRestore {
    long long saved = 0;  // when it was kept (0: by an earlier version)
    long pid = 0;         // by which process
    int restored = 0;     // users whose changes came back
    int moved = 0;        // of them, found by name at another index
    int later = 0;        // users another kept file holds a later change of
    int not_found = 0;    // users no longer on the board: they stay in a kept file
    bool names = false;   // flag names came back
};
struct UnwrittenReport {
    std::vector<UnwrittenRestore> files;  // by the time they were kept
    int untrusted = 0;                    // not this user's own regular file, or writable by others
    int unreadable = 0;                   // damaged or cut short
    int too_large = 0;                    // larger than this board's users could need
    bool legacy_only = false;             // every file left alone was USERS.BBS.unwritten
};
// After loading: every trusted kept file of this board is put into memory, oldest first, each as
// one history step, each user's touched fields merged into the record as a write merges them; a
// user no longer at its index is looked for by name. Files failing a check are left alone.
UnwrittenReport restore_unwritten();

// What the files held is written (all users of a Write Users, or the flag names): a file goes once
// all it held is.
void unwritten_users_written();
void unwritten_flags_written();
// The operator dropped what they held (Quit's Y): the files go.
void drop_unwritten_files();
// The restore step with this tag was undone: its file goes.
void unwritten_restore_undone(uint32_t tag);
