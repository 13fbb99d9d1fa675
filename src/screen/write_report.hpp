#pragma once
// The Messages window's lines after a Write Users, and about a journal found at start-up. Each
// line fits the window's 32 columns after its indent.
#include "data/write_users.hpp"

// "3 users not written:", then one line per reason (with its count when there are several).
void show_users_not_written(const UsersWriteReport& report);
// After a Write Users: "Unfinished Write Users redone" when a hot journal was replayed first;
// then "USERS.BBS not written:" and the cause when the journal could not be written, else
// "USERS.BBS Updated" or the lines of users not written; then "Written without a journal:" and
// why, after a write without one.
void show_write_report(const UsersWriteReport& report);
// At start-up: a journal left alone and why, one of another USERS.BBS not replayed, or
// "Unfinished Write Users redone" and the lines of users it could not write.
void show_replay(const JournalReplay& replay);
