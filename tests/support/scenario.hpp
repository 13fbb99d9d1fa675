#pragma once
// Scenario tests: a board folder in a fresh temporary directory, start-up on it, runs on scripted
// keys, and reading back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_fixture.hpp"
#include "support/scripted_terminal.hpp"

// Makes a fresh temporary directory (under TMPDIR when set) the working directory; puts every
// module back to its start state, removes the directory and goes back on destruction.
struct BoardDir {
    std::string path;
    std::string previous;
    // The operator's state home for the test (XDG_STATE_HOME), a folder of its own beside it.
    std::string state;
    std::string previous_state;  // XDG_STATE_HOME before, given back at the end
    bool had_state = false;
    BoardDir();
    ~BoardDir();
    BoardDir(const BoardDir&) = delete;
    BoardDir& operator=(const BoardDir&) = delete;
};

// A file of the current directory written whole (a test failure otherwise), and read back
// (empty when missing).
void write_file(const char* name, const Bytes& bytes);
Bytes read_file(const char* name);

// The kept files of unwritten changes in `folder` (USERS.BBS.unwritten.<run's own>), sorted, as
// paths; and all of them removed.
std::vector<std::string> kept_files(const std::string& folder = ".");
void remove_kept_files(const std::string& folder = ".");

// Runs start_up from the program's start state with the scripted driver in `mode`.
// Returns the exit status when start-up ended the process, or -1 when it returned.
int run_start_up(int mode = 3);
// Runs start_up on the state as the test has set it (faults planned, hooks set), with no reset
// first; the exit status when start-up ended the process, or -1 when it returned.
int start_up_as_set();

// Writes USERS.BBS and FLAGS.BBS in the current folder and runs start-up on them: FLAGS.BBS as
// given, or built from `names` (each cut at 31 characters; none: 992 zero bytes).
testing::AssertionResult start_board(const std::vector<Bytes>& records, const Bytes& flags_file,
                                     int mode = 3);
testing::AssertionResult start_board(const std::vector<Bytes>& records,
                                     const std::vector<std::string>& names = {});

// Runs main_menu on the scripted keys. Returns 0 when it returned (the operator quit),
// the exit status when the program ended itself, and -2 (with a test failure) when the keys ran dry.
int run_main_menu(std::vector<uint16_t> keys);

// Runs a command or an editor on the keys; fails when it asked for more keys than given,
// left some unread, or ended the program.
testing::AssertionResult run_with_keys(const std::vector<uint16_t>& keys,
                                       const std::function<void()>& action);

// Runs `body` on the keys until it asks for one more: the screen then shows what the operator
// sees while the program waits. run_until_waiting is false when it returned instead (an end of
// the program goes on as the exception); waits_after fails on either.
bool run_until_waiting(const std::vector<uint16_t>& keys, const std::function<void()>& body);
testing::AssertionResult waits_after(const std::vector<uint16_t>& keys, const std::function<void()>& body);

// Text of screen row `row` from `col`, `length` cells, as bytes.
std::string screen_row(int row, int col, int length);
