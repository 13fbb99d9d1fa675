#pragma once
// Writing the due records (marked or changed) of user_table back to USERS.BBS beside a running
// board, and the replay of a journal a cut-off write left. See write_users.cpp.
#include "data/disk/journal.hpp"

// What the last write_users (or replay) left unwritten, and why (those users keep their marks,
// their touches and users_dirty).
struct UsersWriteReport {
    int other_user = 0;  // the record in the file holds another name now
    int gone = 0;        // the file ends before the record
    int locked = 0;      // another program held its lock for the whole wait
    int replaced = 0;    // USERS.BBS is no longer the file opened at start-up
    // The records were written without a journal: the folder does not let this user make one
    // (folder_refused), or the file there failed a check (`left_alone` says which).
    bool without_journal = false;
    bool folder_refused = false;
    JournalTrust left_alone = JournalTrust::trusted;
    // The journal could not be written (its errno): nothing was written, every change stays.
    int journal_error = 0;
    // The journal is of a format this build does not read: nothing was written, it is left alone.
    char other_format = 0;
    // A complete journal of a write cut off (by another ufedit that died) was replayed first:
    // of its entries, `journal_kept` could not be written now and stay in the journal for the
    // next write or start (by reason in `replay`), the others were written or fit no record.
    bool redone = false;
    int journal_kept = 0;
    struct ReplayLeft {
        int other_user = 0, gone = 0, locked = 0, replaced = 0;
        int found_by_name = 0;  // entries whose user is at another record now, replayed there
        int kept_aside = 0;     // of other_user and gone, those put into a kept file
    } replay;
    // Where a failed write stopped, and the failing call's errno, for the error's explanation.
    enum Step { NO_FAILURE, RECORDS, SYNC, JOURNAL_REMOVAL } failed_step = NO_FAILURE;
    int error = 0;
    bool short_write = false;  // the failing call wrote fewer bytes than asked, without an errno
    // After a failed write: nothing of it reached the file (its records were never touched, or
    // what it wrote was put back and the journal emptied: rolled_back), or it could not be
    // undone and the journal keeps it for the next start (partly_written).
    bool rolled_back = false;
    bool partly_written = false;
};
inline UsersWriteReport users_write_report;

int users_not_written(const UsersWriteReport& report);

// How a write ended.
enum class WriteEnd {
    settled,  // every due record written, or left unwritten with its reason in the report
    failed,   // an I/O failure of USERS.BBS (error 108): the report says where, why and what
              // became of the write
};
struct UsersWrite {
    WriteEnd end = WriteEnd::settled;
    UsersWriteReport report;
};
// Write Users: the due records written (see data/disk/write_users.cpp), the ending signals held
// meanwhile.
UsersWrite write_due_users();
// Write Users as the menu calls it: write_due_users with its report put into users_write_report
// and its failing call's errno into errno; 1 settled, 0 failed.
int write_users();

// What the start-up found of a journal.
struct JournalReplay {
    bool found = false;       // a complete journal of this USERS.BBS was there and was replayed
    bool other_file = false;  // a complete journal of another USERS.BBS: not replayed
    JournalTrust left_alone = JournalTrust::trusted;  // a journal failing a check, never used
    char other_format = 0;                            // the format of a journal left alone as other_format
    // Entries not written: gone or under another user (kept aside, or kept in the journal where
    // no kept file could be made), or locked or in a replaced file (kept in the journal for the
    // next write or start).
    UsersWriteReport not_written;
    int kept = 0;
    int found_by_name = 0;  // entries whose user is at another record now, replayed there
    int kept_aside = 0;     // entries that fit no user now, put into a kept file
};
// At start-up, with the records loaded: replays a journal left by a cut-off write. False on an
// I/O failure of USERS.BBS (error 108).
bool replay_journal(JournalReplay& replay);
