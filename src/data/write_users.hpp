#pragma once
// Writing the due records (marked or changed) of user_table back to USERS.BBS beside a running
// board: each record as the file holds it now, with only the operator's changes put in, and
// never onto another user. See write_users.cpp.

// Why due users were left unwritten by the last write_users (they keep their marks).
struct UsersWriteReport {
    int other_user = 0;  // the record in the file holds another name now
    int gone = 0;        // the file ends before the record
    int locked = 0;      // another program held its lock for the whole wait
    int replaced = 0;    // USERS.BBS is no longer the file opened at start-up: nothing written
    // The folder refused the journal (no right to make a file there): the records were written
    // without one, as a tool without a journal writes them.
    bool without_journal = false;
    // Where a failed write (result 0) stopped, for the error's explanation.
    enum Step { NO_FAILURE, JOURNAL, RECORDS, JOURNAL_REMOVAL } failed_step = NO_FAILURE;
};
inline UsersWriteReport users_write_report;

int users_not_written(const UsersWriteReport& report);
