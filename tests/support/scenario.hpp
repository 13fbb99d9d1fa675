#pragma once
// Scenario tests: a board folder in a fresh temporary directory, start-up on it, and reading back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

// Makes a temporary directory the working directory; removes it and goes back on destruction.
struct BoardDir {
    std::string path;
    std::string previous;
    BoardDir();
    ~BoardDir();
    BoardDir(const BoardDir&) = delete;
    BoardDir& operator=(const BoardDir&) = delete;
};

void write_file(const char* name, const Bytes& bytes);
Bytes read_file(const char* name);
bool file_exists(const char* name);

// A plain record: name, level and the four flag bytes; every other byte derived from the seed.
Bytes make_record(const char* name, int16_t level, uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0,
                  unsigned seed = 1);
Bytes join_records(const std::vector<Bytes>& records);

// Records named "User 0", "User 1" ... with the given levels and flag bytes A..D; record i's
// other bytes come from seed first_seed + i.
struct board_user {
    int16_t level;
    uint8_t a = 0, b = 0, c = 0, d = 0;
};
std::vector<Bytes> records_of(const std::vector<board_user>& rows, unsigned first_seed);

// Runs start_up from the program's start state with the scripted driver in `mode`.
// Returns the exit status when start-up ended the process, or -1 when it returned.
int run_start_up(int mode = 3);

// Runs main_menu on the scripted keys. Returns 0 when it returned (the operator quit),
// the exit status when the program ended itself, and -2 (with a test failure) when the keys ran dry.
int run_main_menu(std::vector<uint16_t> keys);

// Runs a command or an editor on the keys; fails when it asked for more keys than given,
// left some unread, or ended the program.
testing::AssertionResult run_with_keys(const std::vector<uint16_t>& keys, const std::function<void()>& action);

// Text of screen row `row` from `col`, `length` cells, as bytes.
std::string screen_row(int row, int col, int length);
