#pragma once
// The Messages window's lines about users a write left unwritten, and about a write finished at
// start-up. Each line fits the window's 32 columns after its indent.
#include "data/write_users.hpp"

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
// "Written without a journal:" and why, after a write the folder refused a journal for.
void show_write_without_journal(const UsersWriteReport& report);
// "Unfinished Write Users redone", then the lines above for users it could not write.
void show_write_redone(const UsersWriteReport& report);
