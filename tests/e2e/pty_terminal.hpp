#pragma once
// A real terminal for end-to-end tests: a command runs in a pseudo-terminal and
// everything it writes goes through an in-process libvterm, so tests read back
// characters, colours, the cursor and the exit status as a user would see them.
//
// Waiting is always for a condition or for a quiet spell, each with a timeout;
// a timeout comes back as a failed AssertionResult that carries a dump of the
// screen, so `ASSERT_TRUE(wait_text(t, 1, 35, "User Flags"))` says what was on
// screen instead of hanging.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;

// How long a wait for a condition may take before it fails: long, so that a busy machine only
// slows a test; a passing wait returns as soon as its condition holds.
constexpr milliseconds DEFAULT_TIMEOUT{30000};
constexpr milliseconds DEFAULT_QUIET{100};

struct SpawnOptions {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
    std::string cwd;                // empty: the test's own working directory
    int rows = 25, cols = 80;
    std::string term = "xterm-256color";
    // Set in the child after the defaults (TERM, LANG=C.UTF-8, LC_ALL=C.UTF-8),
    // so they can override those too. NO_COLOR, COLUMNS and LINES are removed
    // from the inherited environment unless given here.
    std::vector<std::pair<std::string, std::string>> env;
    // Non-empty: the child's standard output goes to this file (opened for writing) instead of
    // the pty, as a shell's redirection would put it, without a shell in front of the program.
    std::string stdout_file;
};

// One screen cell as the user sees it. Colours are ANSI indexes (0-255),
// -1 for the terminal's default colour.
struct Cell {
    char32_t ch = U' ';  // blank for an empty cell
    std::string text;    // the cell's characters as UTF-8 (" " when empty)
    int fg = -1, bg = -1;
    bool bold = false, underline = false, blink = false, reverse = false, italic = false;
    int width = 1;  // 2 for a wide character; the cell right of it has width 0
};

// The whole screen at one moment.
struct Frame {
    int rows = 0, cols = 0;
    std::vector<Cell> cells;  // row-major
    int cursor_row = 0, cursor_col = 0;
    bool cursor_visible = true;
    bool alt_screen = false;
};

struct PtyTerminal {
    pid_t pid = -1;
    int master = -1;
    VTerm* vt = nullptr;
    VTermScreen* vscreen = nullptr;
    std::vector<std::string> argv;
    int rows = 0, cols = 0;
    std::string raw;  // every byte the child wrote
    bool cursor_visible = true;
    bool alt_screen = false;
    std::optional<Frame> last_alt_frame;     // the alternate screen just before it was last left
    std::vector<std::u32string> scrollback;  // rows scrolled off the top of the normal screen, oldest first
    int bells = 0;                           // BEL characters received (ncurses' beep)
    bool output_closed = false;              // the pty gave EOF/EIO: no writer is left
    bool exited = false;
    int exit_code = -1;   // WEXITSTATUS when it exited normally
    int term_signal = 0;  // the signal that ended it, 0 if none
    std::chrono::steady_clock::time_point last_output{};
    std::chrono::steady_clock::time_point
        last_input{};  // when keys were last sent: a quiet spell starts after them
    // Replies of the emulator (to status queries) go to the child, except while
    // a key encoding is being asked of libvterm.
    bool capturing = false;
    std::string captured;

    PtyTerminal() = default;
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;
    ~PtyTerminal();  // kills a child still running and frees the emulator
};

// ---- process ----

// Starts the command in a new pty of the given size. Fails if the terminal is in use.
testing::AssertionResult spawn(PtyTerminal& t, const SpawnOptions& options);
// Kills the child if it still runs (SIGKILL), reaps it, frees everything. Safe to call twice.
void close(PtyTerminal& t);
// Waits until the child has exited and its output is read. On timeout the child
// is killed and the result fails with the screen.
testing::AssertionResult wait_exit(PtyTerminal& t, milliseconds timeout = DEFAULT_TIMEOUT);
// Gives the child a new terminal size (TIOCSWINSZ, then SIGWINCH) and resizes the emulator.
void resize(PtyTerminal& t, int rows, int cols);
// Closes our end of the pty, as a terminal that hangs up does; the child keeps running until it
// notices. Output can no longer be read.
void hang_up(PtyTerminal& t);
// Writes `bytes` to the terminal from outside the program, as another program on the same
// terminal would (a message, a background job); they show on screen as output does.
testing::AssertionResult write_to_terminal(PtyTerminal& t, std::string_view bytes);
// Reads whatever output is there without waiting.
void pump(PtyTerminal& t);
bool running(PtyTerminal& t);

// ---- keys ----

enum class Key {
    // clang-format off
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
    Tab, ShiftTab, Enter, Esc, Backspace,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // clang-format on
};

// The bytes xterm sends for `key`; the cursor keys and Home/End depend on
// whether the program switched the terminal to application cursor mode.
std::string key_bytes(Key key, bool application_cursor);
std::string ctrl(char letter);  // Ctrl+letter: 0x01 to 0x1A
std::string alt(char c);        // Alt+key: Esc prefix, as ncurses programs expect
// Whether the emulator is in application cursor mode (DECCKM), as libvterm tracks it.
bool application_cursor_keys(PtyTerminal& t);
// Whether the child turned on bracketed paste: the emulator then sends a paste between
// `Esc [ 200 ~` and `Esc [ 201 ~`.
bool bracketed_paste(PtyTerminal& t);

testing::AssertionResult send(PtyTerminal& t, std::string_view bytes);
testing::AssertionResult press(PtyTerminal& t, Key key, int times = 1);
// Types text as it stands (printable characters).
testing::AssertionResult type(PtyTerminal& t, std::string_view text);
// Pastes text as the emulator does: in brackets when the child asked for them, else bare.
testing::AssertionResult paste(PtyTerminal& t, std::string_view text);

// ---- waiting ----

// Waits until `condition(screen)` holds. `what` names the condition for the failure message.
testing::AssertionResult wait_until(PtyTerminal& t, const std::function<bool(const Frame&)>& condition,
                                    std::string_view what, milliseconds timeout = DEFAULT_TIMEOUT);
// Waits until `text` stands at row, col.
testing::AssertionResult wait_text(PtyTerminal& t, int row, int col, std::string_view text,
                                   milliseconds timeout = DEFAULT_TIMEOUT);
// Waits until `text` stands anywhere on one row of the screen.
testing::AssertionResult wait_contains(PtyTerminal& t, std::string_view text,
                                       milliseconds timeout = DEFAULT_TIMEOUT);
// Waits until no output has arrived for `quiet`, counted from the last output or the last
// keys sent, whichever came later (or from the spawn when there was neither yet), and the
// program is asleep then, not running or waiting for the processor.
testing::AssertionResult wait_quiet(PtyTerminal& t, milliseconds quiet = DEFAULT_QUIET,
                                    milliseconds timeout = DEFAULT_TIMEOUT);

// ---- reading the screen ----

Frame frame(PtyTerminal& t);  // reads what output is there first
const Cell& cell(const Frame& f, int row, int col);
std::string row_text(const Frame& f, int row);      // the whole row, UTF-8, blanks kept
std::u32string row_chars(const Frame& f, int row);  // the whole row as code points
// `length` cells from row, col as UTF-8.
std::string text_at(const Frame& f, int row, int col, int length);
bool contains(const Frame& f, std::string_view text);  // on one row
// The screen as text in a box, with the cursor, for failure messages.
std::string dump(const Frame& f);
// The foreground as a colour of 16: 0-7 with bold taken as 8-15, for checks
// that accept either a bright colour or its 8-colour form with bold.
int bright_fg(const Cell& c);

// The normal screen's scrollback followed by the rows of the screen now, one
// string of code points per row: what a user can still scroll back to read.
std::vector<std::u32string> transcript(PtyTerminal& t);

// Convenience reads of the live screen.
inline std::string row_text(PtyTerminal& t, int row) { return row_text(frame(t), row); }
inline std::string text_at(PtyTerminal& t, int row, int col, int length)
{
    return text_at(frame(t), row, col, length);
}
inline bool contains(PtyTerminal& t, std::string_view text) { return contains(frame(t), text); }
inline std::string dump(PtyTerminal& t) { return dump(frame(t)); }

// UTF-8 <-> code points, for building expected texts.
std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

}  // namespace e2e
