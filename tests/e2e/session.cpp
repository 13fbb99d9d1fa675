/*
 * Gives end-to-end tests their scratch folders, their board files and the key sequences that carry
 * the editor from start to exit. A test makes a TempDir, fills it, starts the program in a
 * PtyTerminal, waits for its first screen, then moves through the menus. Each step returns an
 * AssertionResult and stops at the first failure, so the caller sees the screen where it went
 * wrong. Menu steps find their place by comparing cell colours on the bottom row. Programs that
 * need no terminal run over pipes instead. The state folder is shared through the process
 * environment.
 */
#include "e2e/session.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Short enough to keep tests quick, long enough for a sanitizer build to end.
constexpr milliseconds EXIT_ON_ESC_WAIT{600};

}  // namespace

// When mkdtemp fails, path stays empty; make_board and start_ufedit turn that into a failed
// result, and the destructor then removes nothing.
TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ufedit-e2e-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path = buf.data();
    // The operator's state folder of the programs these tests run: one of the test's own.
    static const TempDir* state = nullptr;
    // Done once per process, and skipped when the variable is inherited, so a process started with
    // it keeps the XDG_STATE_HOME it was given.
    if (state == nullptr && std::getenv("UFEDIT_E2E_STATE") == nullptr) {
        ::setenv("UFEDIT_E2E_STATE", "1", 1);
        // Building this object runs this same constructor again. The variable must already be set
        // by then, or the nested call would enter the initialization of the same static.
        static const TempDir own;
        state = &own;
        ::setenv("XDG_STATE_HOME", own.path.c_str(), 1);
    }
}

// A folder that can't be opened gives an empty list. Directory order is unspecified, so the paths
// are sorted to make results repeatable.
std::vector<std::string> kept_files(const std::string& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind("USERS.BBS.unwritten.", 0) == 0)
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

TempDir::~TempDir()
{
    if (path.empty()) return;
    std::error_code ec;
    // With the error code, a failed removal is ignored instead of throwing out of a destructor.
    std::filesystem::remove_all(path, ec);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A file that can't be opened reads as an empty string, just like an empty file; use file_exists
// to tell them apart.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

testing::AssertionResult make_board(const std::string& dir, int count, unsigned seed)
{
    if (dir.empty()) return testing::AssertionFailure() << "no temporary folder";
    PipedRun run;
    auto started = run_piped(
        {DEMO_BOARD_BINARY, dir + "/USERS.BBS", std::to_string(count), std::to_string(seed)}, dir, run);
    if (!started) return started;
    if (run.exit_code != 0)
        return testing::AssertionFailure()
               << "demo board generator exited with " << run.exit_code << ": " << run.err;
    return testing::AssertionSuccess();
}

// Success means only that the process was spawned; call wait_started before sending keys.
testing::AssertionResult start_ufedit(PtyTerminal& t, const std::string& dir, int rows, int cols,
                                      std::vector<std::pair<std::string, std::string>> env)
{
    if (dir.empty()) return testing::AssertionFailure() << "no temporary folder";
    SpawnOptions o;
    o.argv = {UFEDIT_BINARY};
    o.cwd = dir;
    o.rows = rows;
    o.cols = cols;
    o.env = std::move(env);
    return spawn(t, o);
}

testing::AssertionResult wait_started(PtyTerminal& t, milliseconds timeout)
{
    return wait_text(t, 1, 35, "User Flags", timeout);
}

// The items of the menu bar by their columns on its row (the last), in menu order.
const int MENU_BAR_ITEMS[] = {9, 26, 45, 64};
// Index into MENU_BAR_ITEMS, so the item at column 64.
constexpr int QUIT_ITEM = 3;

bool same_look(const Cell& a, const Cell& b)
{
    return a.fg == b.fg && a.bg == b.bg && a.reverse == b.reverse && a.bold == b.bold;
}

// Returns the index of the first item that looks different from the bar's plain cell, or -1 when
// none does.
int menu_bar_highlight(const Frame& f)
{
    // The bar's own cells left of the first item show its plain attribute.
    const int row = f.rows - 1;
    const Cell& plain = cell(f, row, 0);
    for (int i = 0; i < 4; ++i)
        if (!same_look(cell(f, row, MENU_BAR_ITEMS[i] + 1), plain)) return i;
    return -1;
}

// Rows are given for a 25-line screen and shifted by the extra height: with 40 rows the first
// menu's line is awaited at 11 + 40 - 25 = 26.
testing::AssertionResult open_user_editor(PtyTerminal& t)
{
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = press(t, Key::Down); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    // The pull-downs keep to the bottom of a taller terminal.
    if (auto r = wait_text(t, 11 + t.rows - 25, 11, " User Flag Set   "); !r) return r;
    if (auto r = press(t, Key::Down, 3); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_text(t, 18 + t.rows - 25, 45, "     Mark/Edit User Flags");
}

testing::AssertionResult esc_to_bar(PtyTerminal& t)
{
    if (auto r = press(t, Key::Esc); !r) return r;
    // Missing menu titles alone would also fit a screen without a lit bar, so the highlight is
    // required too.
    return wait_until(
        t,
        [](const Frame& f) {
            return !contains(f, " Main Menu ") && !contains(f, " Mark Menu ") && menu_bar_highlight(f) >= 0;
        },
        "the pull-downs closed, the bar lit");
}

// Counts the Left presses from the highlighted item: from item 0 it is (0 + 4 - 3) % 4 = 1, from
// item 2 it is 3, from item 3 none.
testing::AssertionResult quit_program(PtyTerminal& t)
{
    // The highlight is read once, so the screen must have settled first.
    if (auto r = wait_quiet(t); !r) return r;
    int current = menu_bar_highlight(frame(t));
    if (current < 0) {
        // No highlight: the program waits for Esc to end, as it does before the main menu exists.
        if (auto r = press(t, Key::Esc); !r) return r;
        // A timeout here is no failure; it means Esc led back to the menu bar.
        auto ended = wait_until(
            t, [&](const Frame&) { return t.exited; }, "the exit after Esc", EXIT_ON_ESC_WAIT);
        if (ended) return wait_exit(t);
        // Esc only reopened the bar; its highlight stands on " Mark/Edit " again.
        if (auto r = wait_until(
                t, [](const Frame& f) { return menu_bar_highlight(f) >= 0; }, "the menu bar highlight");
            !r)
            return r;
        current = menu_bar_highlight(frame(t));
    }
    // Left moves the bar one item back, wrapping from the first item to " Quit ".
    if (auto r = press(t, Key::Left, (current + 4 - QUIT_ITEM) % 4); !r) return r;
    if (auto r = wait_until(
            t, [](const Frame& f) { return menu_bar_highlight(f) == QUIT_ITEM; },
            "the highlight on \" Quit \"");
        !r)
        return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_exit(t);
}

// Success means the program ended in time, whatever its exit code or signal; callers check those
// in result. Exit code 126 can mean the folder change failed, 127 that the program couldn't be
// started.
testing::AssertionResult run_piped(const std::vector<std::string>& argv, const std::string& cwd,
                                   PipedRun& result, milliseconds timeout)
{
    result = {};
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    std::vector<char*> argv_c;
    for (const auto& a : argv) argv_c.push_back(const_cast<char*>(a.c_str()));
    argv_c.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // If the child kept its copy of in[1], its own standard input would never reach end of
        // file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        // No controlling terminal either, so nothing can reach one.
        ::setsid();
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
        ::execvp(argv_c[0], argv_c.data());
        // _exit skips the exit handlers and the buffered output copied from the test process.
        _exit(127);
    }
    ::close(in[0]);
    ::close(in[1]);  // stdin at end of file
    ::close(out[1]);
    ::close(err[1]);
    auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* dest[2] = {&result.out, &result.err};
    int open_count = 2;
    bool killed = false;
    // Both pipes are read together, since a child blocked on a full one would never finish the
    // other. A pipe ends only when its last writer closes it, which is why the parent closed its
    // own write ends.
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // left is above zero here, so poll never gets a negative timeout, which would wait
        // forever.
        if (::poll(fds, 2, int(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                dest[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can still be waited for
                // alone.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Pipes are still open here only when the loop was left early.
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    if (killed)
        return testing::AssertionFailure() << argv[0] << " did not end within " << timeout.count()
                                           << " ms and was killed; stdout: \"" << result.out << "\"";
    return testing::AssertionSuccess();
}

}  // namespace e2e
