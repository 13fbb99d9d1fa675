/*
 * Runs a program on a pseudo-terminal so that tests can send it keys and read its screen. spawn
 * forks the child and builds a libvterm emulator; bytes read from the master pass through
 * read_output and feed into that emulator, and read_frame copies its cells into a Frame for the
 * text helpers and the waits. No thread works in the background: output is read and an exit
 * noticed only inside calls, so the waits poll in short slices until their condition or deadline.
 * The state sits in PtyTerminal, which the libvterm callbacks reach through their user pointer.
 * spawn comes first; close kills a child still running and frees the emulator.
 */
#include "e2e/pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// How long one poll for output may block while a wait goes on; short, so that
// an exit without output is noticed soon.
constexpr int POLL_SLICE_MS = 10;

// ---- libvterm glue ----

int on_settermprop(VTermProp prop, VTermValue* val, void* user)
{
    // Both modes are kept in the terminal as libvterm reports them, because read_frame takes them
    // from there and feed needs alt_screen to know whether a frame is worth keeping.
    auto& t = *static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t.cursor_visible = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) t.alt_screen = val->boolean != 0;
    return 1;
}

// Gets the bytes libvterm wants sent to the program: answers to queries and the encodings of its
// keyboard calls. While `capturing` is set they are collected instead of written, so an encoding
// can be learnt without the child seeing a key.
void on_output(const char* s, size_t len, void* user)
{
    auto& t = *static_cast<PtyTerminal*>(user);
    if (t.capturing) {
        t.captured.append(s, len);
        return;
    }
    // A reply to a query from the child, as a real terminal would send it back.
    if (t.master >= 0 && !t.output_closed) {
        ssize_t n = ::write(t.master, s, len);
        (void)n;
    }
}

int on_bell(void* user)
{
    ++static_cast<PtyTerminal*>(user)->bells;
    return 1;
}

// Keeps a line that scrolls off the top, one code point per character, for transcript to put
// before the visible rows.
int on_pushline(int cols, const VTermScreenCell* cells, void* user)
{
    auto& t = *static_cast<PtyTerminal*>(user);
    std::u32string line;
    for (int c = 0; c < cols; ++c) {
        uint32_t ch = cells[c].chars[0];
        // The right half of a wide character holds -1; skipping it keeps the character from
        // counting twice. An empty cell holds 0 and becomes a space, so the text after it keeps
        // its place.
        if (ch == uint32_t(-1)) continue;
        line += ch ? char32_t(ch) : U' ';
    }
    t.scrollback.push_back(std::move(line));
    return 1;
}

// The entries are matched by position, so their order must follow the libvterm struct. Damage and
// cursor moves need no callback, since read_frame reads the whole screen anew. libvterm keeps the
// pointer, hence the static storage.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr,         // damage
    nullptr,         // moverect
    nullptr,         // movecursor
    on_settermprop,  // settermprop
    on_bell,         // bell
    nullptr,         // resize
    on_pushline,     // sb_pushline
    nullptr,         // sb_popline
};

// Turns an RGB colour into a palette index. An exact match anywhere in the 256 entries wins, the
// lowest index first; otherwise the nearest of the first 16 is taken by squared distance, where
// (10, 0, 0) is 100 away from (0, 0, 0).
int nearest_palette_index(VTermState* state, uint8_t r, uint8_t g, uint8_t b)
{
    for (int i = 0; i < 256; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        if (p.rgb.red == r && p.rgb.green == g && p.rgb.blue == b) return i;
    }
    int best = 0;
    // Negative means nothing measured yet, so entry 0 is taken first; the strict comparison below
    // then keeps the lower index on a tie.
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        long dr = long(p.rgb.red) - r, dg = long(p.rgb.green) - g, db = long(p.rgb.blue) - b;
        long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) best = i, best_distance = d;
    }
    return best;
}

// Gives -1 for the default colour. That test comes first because a default colour also carries an
// ordinary index or RGB value, which would otherwise be reported as if the program had chosen it.
int to_ansi(VTerm* vt, VTermColor c, bool foreground)
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return nearest_palette_index(vterm_obtain_state(vt), c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The ranges pick one to four bytes. U+2502 takes the third branch: 0x2502 >> 12 is 2, giving E2,
// then 94 and 82 from the two lower groups of six bits.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Copies the emulator's present state and reads nothing from the pty, so callers wanting fresh
// output pump first. The Frame owns its cells and stays as it is when the terminal moves on.
Frame read_frame(PtyTerminal& t)
{
    Frame f;
    f.rows = t.rows;
    f.cols = t.cols;
    f.cells.resize(size_t(t.rows) * size_t(t.cols));
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.cols; ++c) {
            VTermScreenCell vc;
            // Zeroed so that a cell the call below does not fill reads as a blank.
            std::memset(&vc, 0, sizeof vc);
            vterm_screen_get_cell(t.vscreen, VTermPos{r, c}, &vc);
            Cell& out = f.cells[size_t(r) * size_t(t.cols) + size_t(c)];
            out.text.clear();
            if (vc.chars[0] == 0) {
                out.ch = U' ';
                out.text = " ";
            } else if (vc.chars[0] == uint32_t(-1)) {
                out.ch = U'\0';  // right half of a wide character
            } else {
                out.ch = char32_t(vc.chars[0]);
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i)
                    append_utf8(out.text, char32_t(vc.chars[i]));
            }
            // Width 0 marks the right half of a wide character; text_at and row_chars skip such
            // cells by it.
            out.width = vc.chars[0] == uint32_t(-1) ? 0 : vc.width;
            out.fg = to_ansi(t.vt, vc.fg, true);
            out.bg = to_ansi(t.vt, vc.bg, false);
            out.bold = vc.attrs.bold;
            out.underline = vc.attrs.underline != 0;
            out.italic = vc.attrs.italic;
            out.blink = vc.attrs.blink;
            out.reverse = vc.attrs.reverse;
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
    f.cursor_row = pos.row;
    f.cursor_col = pos.col;
    f.cursor_visible = t.cursor_visible;
    f.alt_screen = t.alt_screen;
    return f;
}

// The size test comes first because the unsigned subtraction after it would wrap for a short
// string.
bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Feeds new output to the emulator. Just before a sequence that leaves the
// alternate screen takes effect, the alternate screen is kept as
// `last_alt_frame`: a program's last full-screen frame vanishes at that moment.
void feed(PtyTerminal& t, const char* data, size_t n)
{
    // The search looks back through all of `raw`, not just this chunk, so a sequence split between
    // two reads is still found: "\x1b[?10" may end one read and "49l" begin the next.
    size_t base = t.raw.size();
    t.raw.append(data, n);
    size_t fed = 0;
    for (size_t i = 0; i < n; ++i) {
        // The letter 'l' ends a mode-reset sequence, so the longer comparison is needed only
        // there.
        if (data[i] != 'l') continue;
        std::string_view before(t.raw.data(), base + i);
        if (!(ends_with(before, "\x1b[?1049") || ends_with(before, "\x1b[?1047") ||
              ends_with(before, "\x1b[?47")))
            continue;
        // Everything before the 'l' goes in and the 'l' itself is held back, so the emulator is
        // still on the alternate screen when the frame is read. For "AB\x1b[?1049lC" nine bytes
        // are fed here and "lC" later.
        vterm_input_write(t.vt, data + fed, i - fed);
        fed = i;
        if (t.alt_screen) t.last_alt_frame = read_frame(t);
    }
    vterm_input_write(t.vt, data + fed, n - fed);
}

// Collects the exit status once. The `exited` guard matters because a reaped pid may be given to
// another process. After a death by signal exit_code stays at the -1 that spawn set.
void reap(PtyTerminal& t, bool block)
{
    if (t.pid <= 0 || t.exited) return;
    int status = 0;
    pid_t r = waitpid(t.pid, &status, block ? 0 : WNOHANG);
    if (r == t.pid) {
        t.exited = true;
        if (WIFEXITED(status)) t.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) t.term_signal = WTERMSIG(status);
    }
}

// Reads output for up to `wait_ms` (0: only what is there). Returns true if any arrived.
bool read_output(PtyTerminal& t, int wait_ms)
{
    if (t.master < 0 || t.output_closed) {
        // With nothing left to poll, sleeping for the slice keeps the wait loops from spinning.
        if (wait_ms > 0) std::this_thread::sleep_for(milliseconds(wait_ms));
        return false;
    }
    pollfd p{t.master, POLLIN, 0};
    int r = ::poll(&p, 1, wait_ms);
    if (r <= 0) return false;
    bool got = false;
    // With the eight reads below, one call takes at most 65536 bytes.
    char buf[8192];
    // Bounded, so that a child that writes without pause cannot keep us here.
    for (int reads = 0; reads < 8; ++reads) {
        ssize_t n = ::read(t.master, buf, sizeof buf);
        if (n > 0) {
            feed(t, buf, size_t(n));
            t.last_output = Clock::now();
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        t.output_closed = true;  // EOF, or EIO once no process holds the slave side
        break;
    }
    return got;
}

std::string describe(const PtyTerminal& t)
{
    std::string s;
    for (const auto& a : t.argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

std::string status_text(const PtyTerminal& t)
{
    if (!t.exited) return "still running";
    if (t.term_signal) return "killed by signal " + std::to_string(t.term_signal);
    return "exited with status " + std::to_string(t.exit_code);
}

// Reads no further output, so the dump shows the same screen the last check of a wait saw.
testing::AssertionResult timed_out(PtyTerminal& t, std::string_view what, milliseconds timeout)
{
    Frame f = read_frame(t);
    return testing::AssertionFailure() << "timed out after " << timeout.count() << " ms waiting for " << what
                                       << "\ncommand: " << describe(t) << " (" << status_text(t) << ")\n"
                                       << dump(f);
}

// execve does not search PATH, so the search is done here, before the fork. A name with a slash is
// returned unchanged, and so is one found nowhere, which leaves the error to execve.
std::string find_in_path(const std::string& name)
{
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets the last entry be tried and then ends the loop: with "/a:/b" start goes 0, 3,
    // 6, and 6 is past the size of 5.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

// Builds the child's variables in rising priority: the inherited ones, then the fixed terminal and
// locale, then the test's own.
std::vector<std::string> child_environment(const SpawnOptions& o)
{
    std::vector<std::pair<std::string, std::string>> vars;
    // Replaces a name already present, so no variable appears twice and the last value set wins.
    auto set = [&](const std::string& k, const std::string& v) {
        for (auto& kv : vars)
            if (kv.first == k) {
                kv.second = v;
                return;
            }
        vars.emplace_back(k, v);
    };
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq == std::string::npos) continue;
        std::string k = kv.substr(0, eq);
        // These would let the machine running the tests change the result: LINES and COLUMNS can
        // override the pty's size, TERMINFO and TERMCAP the terminal description, NO_COLOR the
        // colours.
        if (k == "NO_COLOR" || k == "COLUMNS" || k == "LINES" || k == "TERMINFO" || k == "TERMCAP") continue;
        set(k, kv.substr(eq + 1));
    }
    set("TERM", o.term);
    set("LANG", "C.UTF-8");
    set("LC_ALL", "C.UTF-8");
    // Set last, so a TERM given here replaces o.term.
    for (const auto& kv : o.env) set(kv.first, kv.second);
    std::vector<std::string> out;
    for (const auto& kv : vars) out.push_back(kv.first + "=" + kv.second);
    return out;
}

}  // namespace

// A test that leaves early on a failed assertion still takes its child down with it.
PtyTerminal::~PtyTerminal() { close(*this); }

// ---- process ----

testing::AssertionResult spawn(PtyTerminal& t, const SpawnOptions& o)
{
    // A non-null `vt` marks the terminal as in use; close sets it back to null, after which the
    // same object can be spawned again.
    if (t.vt) return testing::AssertionFailure() << "terminal already in use";
    if (o.argv.empty()) return testing::AssertionFailure() << "no command given";
    // Clears what an earlier run left, since close keeps the output, scrollback and exit status
    // for tests to read.
    t.raw.clear();
    t.cursor_visible = true;
    t.alt_screen = false;
    t.last_alt_frame.reset();
    t.scrollback.clear();
    t.bells = 0;
    t.output_closed = t.exited = false;
    t.exit_code = -1;
    t.term_signal = 0;
    t.argv = o.argv;
    t.rows = o.rows;
    t.cols = o.cols;

    // Everything the child needs is prepared before the fork.
    std::string program = find_in_path(o.argv[0]);
    std::vector<std::string> env = child_environment(o);
    // These hold pointers into o.argv and env, so neither may change from here until execve. Both
    // arrays must end with a null pointer.
    std::vector<char*> argv_c, env_c;
    for (const auto& a : o.argv) argv_c.push_back(const_cast<char*>(a.c_str()));
    argv_c.push_back(nullptr);
    for (const auto& e : env) env_c.push_back(const_cast<char*>(e.c_str()));
    env_c.push_back(nullptr);

    t.vt = vterm_new(o.rows, o.cols);
    vterm_set_utf8(t.vt, 1);
    vterm_output_set_callback(t.vt, on_output, &t);
    t.vscreen = vterm_obtain_screen(t.vt);
    // Gives the emulator a separate buffer for the alternate screen, so that leaving it brings the
    // normal screen back.
    vterm_screen_enable_altscreen(t.vscreen, 1);
    vterm_screen_set_callbacks(t.vscreen, &SCREEN_CALLBACKS, &t);
    vterm_screen_reset(t.vscreen, 1);

    int out = -1;
    if (!o.stdout_file.empty()) {
        // The file must exist already, as there is no O_CREAT. O_CLOEXEC closes this descriptor at
        // execve, while the copy dup2 makes on stdout stays open.
        out = ::open(o.stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0)
            return testing::AssertionFailure()
                   << "cannot open " << o.stdout_file << ": " << std::strerror(errno);
    }
    winsize ws{};
    ws.ws_row = uint16_t(o.rows);
    ws.ws_col = uint16_t(o.cols);
    int master = -1;
    // The size goes in with the fork, so the child's first size query already gets the right
    // answer.
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        if (out >= 0) ::close(out);
        return testing::AssertionFailure() << "forkpty failed: " << std::strerror(errno);
    }
    if (pid == 0) {
        // Only stdout moves to the file; stdin and stderr stay on the pty. The child leaves
        // through _exit so that it neither runs the test program's exit handlers nor flushes its
        // copied stdio buffers.
        if (out >= 0 && ::dup2(out, STDOUT_FILENO) < 0) _exit(126);
        if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) {
            std::fprintf(stderr, "chdir %s: %s\r\n", o.cwd.c_str(), std::strerror(errno));
            _exit(126);
        }
        ::execve(program.c_str(), argv_c.data(), env_c.data());
        // Reached only when execve fails. stderr is the pty, so the message appears on the
        // emulated screen and in the dump of a failed wait.
        std::fprintf(stderr, "exec %s: %s\r\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    if (out >= 0) ::close(out);
    t.pid = pid;
    t.master = master;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Starts the quiet clock now, so wait_quiet gives a child that has printed nothing yet its
    // full quiet time.
    t.last_output = Clock::now();
    return testing::AssertionSuccess();
}

// May be called repeatedly, as the destructor does after an explicit close: each handle is reset
// once released.
void close(PtyTerminal& t)
{
    if (t.pid > 0 && !t.exited) {
        ::kill(t.pid, SIGKILL);
        // Blocking is fine after SIGKILL, and it leaves no zombie behind.
        reap(t, true);
    }
    if (t.master >= 0) ::close(t.master);
    t.master = -1;
    if (t.vt) vterm_free(t.vt);
    t.vt = nullptr;
    t.vscreen = nullptr;
}

// Closing the master hangs up the child's terminal, as closing a terminal window would. The pid is
// kept, so wait_exit can still see how the child ends.
void hang_up(PtyTerminal& t)
{
    // Output already waiting is read first, as it cannot be had once the master is closed.
    pump(t);
    if (t.master >= 0) ::close(t.master);
    t.master = -1;
    t.output_closed = true;
}

// Writes to the slave side, so the bytes reach the emulator as output, like a message another
// process prints over the child's screen. send goes the other way, into the child's input.
testing::AssertionResult write_to_terminal(PtyTerminal& t, std::string_view bytes)
{
    if (t.master < 0) return testing::AssertionFailure() << "no terminal";
    const char* name = ::ptsname(t.master);
    if (name == nullptr) return testing::AssertionFailure() << "ptsname: " << std::strerror(errno);
    // O_NOCTTY keeps this pty from becoming the test process's own controlling terminal.
    int fd = ::open(name, O_WRONLY | O_NOCTTY);
    if (fd < 0) return testing::AssertionFailure() << "open " << name << ": " << std::strerror(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (done != bytes.size()) return testing::AssertionFailure() << "short write to " << name;
    return testing::AssertionSuccess();
}

// One step without blocking: take the output that is there, then notice an exit.
void pump(PtyTerminal& t)
{
    read_output(t, 0);
    reap(t, false);
}

bool running(PtyTerminal& t)
{
    pump(t);
    return t.pid > 0 && !t.exited;
}

testing::AssertionResult wait_exit(PtyTerminal& t, milliseconds timeout)
{
    if (t.pid <= 0) return testing::AssertionFailure() << "no child was started";
    auto deadline = Clock::now() + timeout;
    // Done when the child is reaped and its output has been read to the end.
    // A grandchild could hold the pty open, so after the exit only a short drain follows.
    std::optional<Clock::time_point> drain_until;
    while (Clock::now() < deadline) {
        read_output(t, POLL_SLICE_MS);
        reap(t, false);
        if (t.exited) {
            if (t.output_closed) return testing::AssertionSuccess();
            if (!drain_until) drain_until = Clock::now() + milliseconds(200);
            if (Clock::now() >= *drain_until) return testing::AssertionSuccess();
        }
    }
    // Built before the kill, so the message shows the screen and the status as they were at the
    // timeout.
    testing::AssertionResult failure = timed_out(t, "the program to exit", timeout);
    ::kill(t.pid, SIGKILL);
    reap(t, true);
    // Takes in what the child had written before it was killed; ends at the first read that brings
    // nothing.
    while (read_output(t, 0)) {
    }
    failure << "\n(the child was killed)";
    return failure;
}

void resize(PtyTerminal& t, int rows, int cols)
{
    // Output written for the old size must reach the emulator before its size changes.
    pump(t);
    t.rows = rows;
    t.cols = cols;
    vterm_set_size(t.vt, rows, cols);
    winsize ws{};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(cols);
    ::ioctl(t.master, TIOCSWINSZ, &ws);
    // The kernel signals the foreground process group only when the size really changes; this
    // reaches the child in either case, so it may get the signal twice.
    if (t.pid > 0 && !t.exited) ::kill(t.pid, SIGWINCH);
}

// ---- keys ----

std::string key_bytes(Key key, bool app)
{
    // Arrows, Home and End depend on the cursor-key mode: Up is ESC O A in application mode and
    // ESC [ A otherwise. The other keys ignore `app`.
    auto cursor = [app](char c) { return std::string(app ? "\x1bO" : "\x1b[") + c; };
    switch (key) {
    case Key::Up: return cursor('A');
    case Key::Down: return cursor('B');
    case Key::Right: return cursor('C');
    case Key::Left: return cursor('D');
    case Key::Home: return cursor('H');
    case Key::End: return cursor('F');
    case Key::PgUp: return "\x1b[5~";
    case Key::PgDn: return "\x1b[6~";
    case Key::Ins: return "\x1b[2~";
    case Key::Del: return "\x1b[3~";
    case Key::Tab: return "\t";
    case Key::ShiftTab: return "\x1b[Z";
    case Key::Enter: return "\r";
    case Key::Esc: return "\x1b";
    case Key::Backspace: return "\x7f";  // xterm-256color's kbs
    case Key::F1: return "\x1bOP";
    case Key::F2: return "\x1bOQ";
    case Key::F3: return "\x1bOR";
    case Key::F4: return "\x1bOS";
    case Key::F5: return "\x1b[15~";
    case Key::F6: return "\x1b[17~";
    case Key::F7: return "\x1b[18~";
    case Key::F8: return "\x1b[19~";
    case Key::F9: return "\x1b[20~";
    case Key::F10: return "\x1b[21~";
    case Key::F11: return "\x1b[23~";
    case Key::F12: return "\x1b[24~";
    }
    return {};
}

// Keeps the low five bits, so case does not matter: 'H' (0x48) and 'h' (0x68) both give 0x08.
std::string ctrl(char letter) { return std::string(1, char(letter & 0x1F)); }

std::string alt(char c) { return std::string("\x1b") + c; }

// Tells whether the child has asked for application cursor keys. The pump comes first so that a
// mode change already written counts.
bool application_cursor_keys(PtyTerminal& t)
{
    pump(t);
    // libvterm encodes Up by the mode the child set; ask it and look at the prefix.
    t.capturing = true;
    t.captured.clear();
    vterm_keyboard_key(t.vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    t.capturing = false;
    return t.captured.rfind("\x1bO", 0) == 0;
}

namespace {

// What libvterm sends for one of its keyboard calls, kept from the child.
template <typename Call>
std::string encoded(PtyTerminal& t, Call call)
{
    // Must run before capturing starts: replies caused by this output belong to the child and
    // would otherwise end up in `captured`.
    pump(t);
    t.capturing = true;
    t.captured.clear();
    call();
    t.capturing = false;
    return t.captured;
}

}  // namespace

// libvterm produces the start marker only while the child has bracketed paste switched on, so an
// empty result means it is off.
bool bracketed_paste(PtyTerminal& t)
{
    return !encoded(t, [&] { vterm_keyboard_start_paste(t.vt); }).empty();
}

testing::AssertionResult paste(PtyTerminal& t, std::string_view text)
{
    // Both markers come out empty when the mode is off, and the text is then sent bare, as if
    // typed.
    std::string bytes = encoded(t, [&] { vterm_keyboard_start_paste(t.vt); });
    bytes += text;
    bytes += encoded(t, [&] { vterm_keyboard_end_paste(t.vt); });
    return send(t, bytes);
}

testing::AssertionResult send(PtyTerminal& t, std::string_view bytes)
{
    // One deadline covers the whole text, however many partial writes it takes on the non-blocking
    // master.
    auto deadline = Clock::now() + DEFAULT_TIMEOUT;
    while (!bytes.empty()) {
        if (t.master < 0) return testing::AssertionFailure() << "no terminal to send to";
        ssize_t n = ::write(t.master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(size_t(n));
            // wait_quiet counts from here too, so it cannot take the silence before a key for the
            // child's answer to it.
            t.last_input = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline) {
            read_output(t, POLL_SLICE_MS);  // the child may be blocked writing to us
            continue;
        }
        return testing::AssertionFailure() << "could not send keys to " << describe(t) << ": "
                                           << std::strerror(errno) << " (" << status_text(t) << ")";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult press(PtyTerminal& t, Key key, int times)
{
    // The mode is asked once, so all repeats send the same bytes even if the child changes it
    // midway.
    std::string bytes = key_bytes(key, application_cursor_keys(t));
    for (int i = 0; i < times; ++i) {
        testing::AssertionResult r = send(t, bytes);
        if (!r) return r;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult type(PtyTerminal& t, std::string_view text) { return send(t, text); }

// ---- waiting ----

testing::AssertionResult wait_until(PtyTerminal& t, const std::function<bool(const Frame&)>& condition,
                                    std::string_view what, milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // The condition is checked before the deadline, so it is tested at least once even with a
        // zero timeout, and always against freshly read output.
        pump(t);
        if (condition(read_frame(t))) return testing::AssertionSuccess();
        if (Clock::now() >= deadline) return timed_out(t, what, timeout);
        read_output(t, POLL_SLICE_MS);
    }
}

testing::AssertionResult wait_text(PtyTerminal& t, int row, int col, std::string_view text,
                                   milliseconds timeout)
{
    // text_at counts columns, so the length is taken in code points, not bytes: "│12" is five
    // bytes but three columns.
    int length = int(to_u32(text).size());
    std::string what =
        "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " + std::to_string(col);
    return wait_until(
        t, [&](const Frame& f) { return text_at(f, row, col, length) == text; }, what, timeout);
}

testing::AssertionResult wait_contains(PtyTerminal& t, std::string_view text, milliseconds timeout)
{
    std::string what = "\"" + std::string(text) + "\" anywhere on the screen";
    return wait_until(
        t, [&](const Frame& f) { return contains(f, text); }, what, timeout);
}

namespace {

// The child waits for something (a key, a timer) rather than being still at work or waiting for
// the processor: the state letter of /proc/PID/stat, after the command's name in parentheses.
// A child gone (or none) counts as idle.
bool child_idle(const PtyTerminal& t)
{
    if (t.pid <= 0 || t.exited) return true;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(t.pid) + "/stat").c_str(), "r");
    if (f == nullptr) return true;
    char line[512] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // The last parenthesis is the right one, because the command's name may contain some itself:
    // in "12 (a) b) S" the state is S.
    const char* paren = std::strrchr(line, ')');
    if (got == 0 || paren == nullptr || paren[1] != ' ') return true;
    // R is running or ready to run, D an uninterruptible sleep, usually on a disk; both mean an
    // answer may still be coming.
    return paren[2] != 'R' && paren[2] != 'D';
}

}  // namespace

testing::AssertionResult wait_quiet(PtyTerminal& t, milliseconds quiet, milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        pump(t);
        auto now = Clock::now();
        // The later of the two counts: with a key at 100 ms, output at 130 ms and a quiet time of
        // 50 ms, the wait ends at 180 ms at the earliest.
        auto since = std::max(t.last_output, t.last_input);
        // Quiet, and the program is not merely waiting for the processor to answer.
        if (now - since >= quiet && child_idle(t)) return testing::AssertionSuccess();
        if (now >= deadline)
            return timed_out(t, "a quiet spell of " + std::to_string(quiet.count()) + " ms", timeout);
        // Poll no longer than the quiet time still lacking: 45 of 50 ms passed leaves 5. If the
        // time is over but the child is busy this is zero or less, and the limit below makes it 1
        // ms, so the loop does not spin.
        auto left = std::chrono::duration_cast<milliseconds>(quiet - (now - since)).count();
        read_output(t, int(std::max<long long>(1, std::min<long long>(left, POLL_SLICE_MS))));
    }
}

// ---- reading the screen ----

Frame frame(PtyTerminal& t)
{
    pump(t);
    return read_frame(t);
}

// The reference points into `f`, which must outlive it; a position off the screen gives one shared
// static cell instead of an invalid access.
const Cell& cell(const Frame& f, int row, int col)
{
    static const Cell outside;
    if (row < 0 || row >= f.rows || col < 0 || col >= f.cols) return outside;
    return f.cells[size_t(row) * size_t(f.cols) + size_t(col)];
}

// `length` is in columns, not characters or bytes: a wide character fills two columns but is added
// once.
std::string text_at(const Frame& f, int row, int col, int length)
{
    std::string out;
    for (int c = col; c < col + length; ++c) {
        const Cell& x = cell(f, row, c);
        if (x.width == 0) continue;  // right half of a wide character, already written
        out += x.text.empty() ? std::string(" ") : x.text;
    }
    return out;
}

std::string row_text(const Frame& f, int row) { return text_at(f, row, 0, f.cols); }

// Takes the first code point of each cell, so combining marks, which row_text keeps, are left out.
std::u32string row_chars(const Frame& f, int row)
{
    std::u32string out;
    for (int c = 0; c < f.cols; ++c) {
        const Cell& x = cell(f, row, c);
        if (x.width != 0) out += x.ch;
    }
    return out;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool contains(const Frame& f, std::string_view text)
{
    for (int r = 0; r < f.rows; ++r)
        if (row_text(f, r).find(text) != std::string::npos) return true;
    return false;
}

std::string dump(const Frame& f)
{
    std::ostringstream out;
    // Three spaces match the width of the row label, such as " 7 ", so the corners line up with
    // the bars.
    std::string rule = "   +" + std::string(size_t(f.cols), '-') + "+\n";
    out << "screen " << f.cols << "x" << f.rows << ", cursor at row " << f.cursor_row << ", column "
        << f.cursor_col << (f.cursor_visible ? " (shown)" : " (hidden)")
        << (f.alt_screen ? ", alternate screen" : ", normal screen") << "\n"
        << rule;
    for (int r = 0; r < f.rows; ++r) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d ", r);
        out << label << "|" << row_text(f, r) << "|\n";
    }
    out << rule;
    return out.str();
}

std::vector<std::u32string> transcript(PtyTerminal& t)
{
    // Must come before the copy of the scrollback, because its pump can push more lines there.
    Frame f = frame(t);
    std::vector<std::u32string> lines = t.scrollback;
    for (int r = 0; r < f.rows; ++r) lines.push_back(row_chars(f, r));
    return lines;
}

// Bold on colours 0 to 7 counts as the bright colour, so bold 3 gives 11; the default, -1, and
// indexes from 8 up are returned as they are.
int bright_fg(const Cell& c)
{
    if (c.fg >= 0 && c.fg < 8 && c.bold) return c.fg + 8;
    return c.fg;
}

std::u32string to_u32(std::string_view s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = uint8_t(s[i]);
        // The lead byte tells how many bytes follow, and the input is expected to be valid UTF-8.
        // E2 94 82 has two: 2, then 0x14, then 2, shifted in six bits at a time, give U+2502.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        ++i;
        // The size check ends a sequence cut off at the end of the string without reading past it.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) c = (c << 6) | (uint8_t(s[i]) & 0x3F);
        out += c;
    }
    return out;
}

std::string to_utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

}  // namespace e2e
