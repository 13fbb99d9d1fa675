/*
 * Runs the program inside a test: a board is written into a temporary folder, start-up runs on it,
 * and the menu or an editor then reads scripted keys. The scripted terminal reports an exit or a
 * dry key list as an exception, and the runners here turn these into a status, a bool or a test
 * result. The board files are written by relative name, so they land in whatever folder a BoardDir
 * has made current.
 */
#include "support/scenario.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/startup.hpp"
#include "data/table/flags.hpp"
#include "kit/screen.hpp"
#include "menu/menus.hpp"
#include "support/program_state.hpp"

BoardDir::BoardDir()
{
    path = make_temp_dir("ufedit-board");
    state = make_temp_dir("ufedit-state");
    if (state.empty()) std::abort();
    if (const char* before = std::getenv("XDG_STATE_HOME")) {
        had_state = true;
        // Copied into a string, because the setenv below may invalidate the pointer getenv gave.
        previous_state = before;
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::error_code error;
    // Read before enter_dir changes the working directory.
    previous = std::filesystem::current_path(error).string();
    if (path.empty() || !enter_dir(path)) std::abort();
}

BoardDir::~BoardDir()
{
    reset_all_state();  // closes the data files before their folder goes
    leave_dir();
    remove_temp_dir(path);
    remove_temp_dir(state);
    // had_state tells a variable that was set to an empty string from one that was not set at all,
    // which has to be unset again.
    if (had_state) setenv("XDG_STATE_HOME", previous_state.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

std::vector<std::string> kept_files(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty range instead of an
    // exception, and so an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find("USERS.BBS.unwritten.") != std::string::npos)
            found.push_back(folder == "." ? name : entry.path().string());
    }
    // Directory order is unspecified; sorting gives tests a fixed order to compare.
    std::sort(found.begin(), found.end());
    return found;
}

void remove_kept_files(const std::string& folder)
{
    for (const std::string& path : kept_files(folder)) std::remove(path.c_str());
}

// ASSERT_TRUE returns from this function only, so the calling test runs on after a failed write.
void write_file(const char* name, const Bytes& bytes) { ASSERT_TRUE(write_file_bytes(name, bytes)) << name; }

Bytes read_file(const char* name) { return read_file_bytes(name); }

int run_start_up(int mode)
{
    reset_all_state();
    // Has to follow the reset, which puts the mode back to 3.
    scripted.mode = mode;
    return start_up_as_set();
}

int start_up_as_set()
{
    try {
        start_up();
    } catch (const ProgramExit& e) {
        return e.status;
    }
    return -1;
}

testing::AssertionResult start_board(const std::vector<Bytes>& records, const Bytes& flags_file, int mode)
{
    if (!write_file_bytes("USERS.BBS", join_records(records)) || !write_file_bytes("FLAGS.BBS", flags_file))
        return testing::AssertionFailure() << "the board's files could not be written";
    // The reset in this call drops faults and hooks planned earlier; a test that needs them during
    // start-up calls start_up_as_set.
    const int status = run_start_up(mode);
    if (status != -1) return testing::AssertionFailure() << "start-up ended with status " << status;
    return testing::AssertionSuccess();
}

testing::AssertionResult start_board(const std::vector<Bytes>& records, const std::vector<std::string>& names)
{
    return start_board(records, flags_file_bytes(names, FLAG_NAME_SIZE));
}

int run_main_menu(std::vector<uint16_t> keys)
{
    script_keys(std::move(keys));
    try {
        main_menu();
    } catch (const ProgramExit& e) {
        return e.status;
    } catch (const KeysExhausted& e) {
        ADD_FAILURE() << e.what() << " after " << scripted.next_key << " keys";
        return -2;
    }
    return 0;
}

testing::AssertionResult run_with_keys(const std::vector<uint16_t>& keys, const std::function<void()>& action)
{
    script_keys(keys);
    try {
        action();
    } catch (const KeysExhausted&) {
        return testing::AssertionFailure() << "asked for a key after all " << keys.size() << " were read";
    } catch (const ProgramExit& e) {
        return testing::AssertionFailure() << "the program ended with status " << e.status;
    }
    // Unread keys fail too: when the action returns after two of three keys, next_key is 2 and the
    // size 3.
    if (scripted.next_key != keys.size())
        return testing::AssertionFailure()
               << "returned after " << scripted.next_key << " of " << keys.size() << " keys";
    return testing::AssertionSuccess();
}

bool run_until_waiting(const std::vector<uint16_t>& keys, const std::function<void()>& body)
{
    script_keys(keys);
    try {
        body();
    } catch (const KeysExhausted&) {
        return true;
    }
    return false;
}

testing::AssertionResult waits_after(const std::vector<uint16_t>& keys, const std::function<void()>& body)
{
    try {
        if (run_until_waiting(keys, body)) return testing::AssertionSuccess();
    } catch (const ProgramExit& e) {
        return testing::AssertionFailure() << "the program ended with status " << e.status;
    }
    return testing::AssertionFailure()
           << "returned after " << scripted.next_key << " of " << keys.size() << " keys instead of waiting";
}

std::string screen_row(int row, int col, int length)
{
    std::string out;
    // Stops at the right edge: from col SCREEN_COLS - 3, a length of 10 gives three characters.
    for (int i = 0; i < length && col + i < SCREEN_COLS; ++i) out += char(screen.cells[row][col + i].ch);
    return out;
}
