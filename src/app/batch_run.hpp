#pragma once
// A batch run: users selected and changed from the command line, with no terminal and nothing
// drawn, the changes written by Write Users' own write.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_options.hpp"

// Exit statuses of a batch run, apart from the editor's own 1 and 3.
constexpr int BATCH_DONE = 0;
constexpr int BATCH_USAGE_ERROR = 2;
constexpr int BATCH_FILE_ERROR = 3;       // numbered as the editor's fatal errors
constexpr int BATCH_NOT_ALL_WRITTEN = 4;  // some changed users could not be written
constexpr int BATCH_PARTLY_WRITTEN = 5;   // a write failed half way: the next start finishes it

// Runs the batch command of `args` (the arguments after the program name) on the board in its
// folder, else in the current one, and returns the exit status; the list goes to `out`, the
// summary and every error to `err`. `utf8`: the terminal's encoding. Leaves the files closed and
// the tables freed.
int run_batch(const std::vector<std::string>& args, bool utf8, std::FILE* out, std::FILE* err);

// One line of --list for user i of the loaded table: record number from 1, name, level and the
// four flag groups, separated by tabs.
std::string batch_list_line(int i, bool utf8);
