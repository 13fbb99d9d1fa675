#pragma once
// The user tables of the board whose USERS.BBS is open, as every run makes them: the editor's
// start-up and a batch run. Each returns 0, or the number of the fatal error with its cause
// noted (fatal_cause) for the caller to report.

#include "screen/fatal_cause.hpp"

// Why a data file could not be opened (`error`): a symbolic link not followed, or a file with
// other names refused, in a folder that other accounts may change, told apart from the
// system's plain refusal (`otherwise`).
FatalCauseKind open_cause(int error, FatalCauseKind otherwise);

// Finds the file's length and last_user, and allocates the read buffer, the user table, the
// mark table and, `for_writing`, the write's tables.
// `editing`: the full-screen run, whose undo keeps what USERS.BBS holds of each user (a batch
// run has no undo and leaves that table out).
int allocate_board_tables(bool for_writing, bool editing = true);
// Every whole record of USERS.BBS into the user table.
int load_board_users();
