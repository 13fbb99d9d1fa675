#pragma once
// USERS.BBS read again while the program runs (F5), and the watch that tells the board changed
// it: the users the board appended come in at the end, every field the operator's commands did
// not touch takes the file's value, and the touched fields, marks and touches stay with their
// users, found at their index or, after a pack or a sort, by name.

// What the watch last saw of USERS.BBS by its name, and whether it changed since.
struct UsersWatch {
    bool known = false;
    unsigned long long device = 0, inode = 0;
    long size = 0;
    long long change_ns = 0;
    bool changed = false;  // the title says so until F5
    long reloads = 0;      // re-reads that took the file into memory
};
inline UsersWatch users_watch;
inline void reset_users_watch() { users_watch = {}; }

// USERS.BBS as it stands now is the one memory knows (after the load, a write, a re-read).
void users_watch_note();
// Looks at USERS.BBS's size, change time and identity; true when `changed` just became set.
bool users_watch_check();

struct ReloadReport {
    enum Result { RELOADED, NOTHING_CHANGED, FAILED } result = FAILED;
    bool replaced = false;         // another file stands under the name now: it was read
    int added = 0;                 // users the file holds that memory did not
    int changed = 0;               // users whose record the board changed
    int moved = 0;                 // found by name at another index
    int gone = 0;                  // no longer in the file
    int lost_changes = 0;          // of the gone, users with changes: kept for a later start
    bool lost_kept = false;        // that file was made
    bool history_dropped = false;  // users moved or went: the undo steps no longer fit them
    int followed = -1;             // where the user `follow` stands now (-1: gone)
    int error = 0;                 // errno of a failure
};
// Reads USERS.BBS again (the file now under the name, when it was replaced) with those rules.
// `follow`: a user whose new index the caller wants back.
ReloadReport reload_users(int follow);
