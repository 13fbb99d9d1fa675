#pragma once
// The Messages window's lines after a Write Users, and about a journal found at start-up. Each
// line fits the window's 32 columns after its indent.
#include "data/disk/write_users.hpp"

// Each reason users were left unwritten, with its count (0 where it did not happen), in the
// order the reports give them.
struct NotWrittenReason {
    int count;
    const char* why;
};
constexpr int NOT_WRITTEN_REASONS = 4;
void not_written_reasons(const UsersWriteReport& report, NotWrittenReason reasons[NOT_WRITTEN_REASONS]);

// "3 users not written:", then one line per reason (with its count when there are several).
void show_users_not_written(const UsersWriteReport& report);
// After a Write Users: "Unfinished Write Users redone" when a hot journal was replayed first;
// then "USERS.BBS not written:" and the cause when the journal could not be written, else
// "USERS.BBS Updated" or the lines of users not written; then "Written without a journal:" and
// why, after a write without one; "journal of another version" after a write it refused.
void show_write_report(const UsersWriteReport& report);
// At start-up: a journal left alone and why, one of another USERS.BBS not replayed, or
// "Unfinished Write Users redone" and how many of its entries fit no user now and how many
// the journal keeps for the next write.
void show_replay(const JournalReplay& replay);
// The cause of a failed write (write_users gave 0) for error 108: not written (nothing of it
// reached the file), or partly written, with or without a journal to finish it.
void note_write_failure(const UsersWriteReport& report, int error_number);
