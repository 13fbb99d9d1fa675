#pragma once
// Helpers for end-to-end runs of the real program: a temporary board folder,
// a generated USERS.BBS, starting ufedit in a pty, quitting it, and running it
// without a terminal.
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_terminal.hpp"

namespace e2e {

// A fresh folder under TMPDIR (mkdtemp), removed with everything in it at the end.
struct TempDir {
    std::string path;
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Writes `dir`/USERS.BBS with `count` generated users.
testing::AssertionResult make_board(const std::string& dir, int count, unsigned seed = 1);

bool file_exists(const std::string& path);
// The files of unwritten changes kept in `dir` (USERS.BBS.unwritten.<a run's own>), sorted paths.
std::vector<std::string> kept_files(const std::string& dir);
std::string read_file(const std::string& path);

// Starts ufedit in `dir` at the given terminal size.
testing::AssertionResult start_ufedit(PtyTerminal& t, const std::string& dir, int rows = 25, int cols = 80,
                                      std::vector<std::pair<std::string, std::string>> env = {});
// Waits until the start-up screen stands: the user window's title is in place.
testing::AssertionResult wait_started(PtyTerminal& t, milliseconds timeout = DEFAULT_TIMEOUT);

// Whether two cells look alike: colours, reverse and bold.
bool same_look(const Cell& a, const Cell& b);
// Index of the highlighted item of the menu bar (0..3), -1 when none is.
int menu_bar_highlight(const Frame& f);

// From the menu bar on " Mark/Edit ": Mark/Edit, Mark Selected Users, Manual; returns once
// the user editor stands with its help in the Messages window.
testing::AssertionResult open_user_editor(PtyTerminal& t);

// Ends a program that stands at its main menu with nothing unwritten, and
// waits for the exit. The one place that knows how to quit.
testing::AssertionResult quit_program(PtyTerminal& t);
// Esc from the Mark/Edit pull-down back to the bar, returning once the pull-down has closed: a key
// sent sooner could reach the program within the Esc delay and be read with it as one Alt key.
testing::AssertionResult esc_to_bar(PtyTerminal& t);

// A plain run with pipes for stdin, stdout and stderr: no terminal at all.
struct PipedRun {
    int exit_code = -1;  // -1 unless it exited normally
    int term_signal = 0;
    std::string out, err;
};
testing::AssertionResult run_piped(const std::vector<std::string>& argv, const std::string& cwd,
                                   PipedRun& result, milliseconds timeout = DEFAULT_TIMEOUT);

}  // namespace e2e
