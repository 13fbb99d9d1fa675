// F1, the counts on the title bar and a read-only run, with the real program in a terminal.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// Rows and columns count from 0. HELP_WIDTH leaves out two columns of the help box, which
// title_col adds when it centres a title.
constexpr int MESSAGE_ROW0 = 18, MESSAGE_COL = 45;
constexpr int HELP_TOP = 2, HELP_LEFT = 7, HELP_WIDTH = 64;

// The cells differ in nothing a user could see, and the cursor stands where it stood.
bool same_frame(const Frame& a, const Frame& b)
{
    // The position of a hidden cursor is ignored, since nobody can see it.
    if (a.cursor_visible != b.cursor_visible ||
        (a.cursor_visible && (a.cursor_row != b.cursor_row || a.cursor_col != b.cursor_col)))
        return false;
    // The loop stops at the shorter frame; the size comparison at the end then keeps frames of
    // different sizes from passing as equal.
    for (size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i) {
        const Cell &x = a.cells[i], &y = b.cells[i];
        if (x.text != y.text || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold || x.reverse != y.reverse ||
            x.underline != y.underline || x.blink != y.blink)
            return false;
    }
    return a.cells.size() == b.cells.size();
}

// The title is centred, with its half length rounded down: " Keys of the menu bar " has 22
// characters, so it starts at 7 + 33 - 11 = 29.
int title_col(const std::string& title) { return HELP_LEFT + (HELP_WIDTH + 2) / 2 - int(title.size()) / 2; }

// F1, then the help's title; then `closing`, after which the screen must come back as `before`
// and stay so.
testing::AssertionResult help_then_back(PtyTerminal& t, const std::string& title, const std::string& about,
                                        std::string_view closing)
{
    // The screen has to settle before it is copied, or output still on its way would later count
    // as a difference.
    if (auto r = wait_quiet(t); !r) return r;
    const Frame before = frame(t);
    if (auto r = press(t, Key::F1); !r) return r;
    if (auto r = wait_text(t, HELP_TOP, title_col(title), title); !r) return r;
    if (auto r = wait_contains(t, "Any key closes this help."); !r) return r;
    // An empty text skips this check, for a second visit to a help page whose content was already
    // checked.
    if (!about.empty())
        if (auto r = wait_contains(t, about); !r) return r;
    if (auto r = send(t, closing); !r) return r;
    if (auto r = wait_until(
            t, [&](const Frame& f) { return same_frame(f, before); }, "the screen as before F1");
        !r)
        return r;
    // A key that closed the help and was then also obeyed could match the old screen for a moment.
    // Comparing again after a quiet spell catches that.
    if (auto r = wait_quiet(t); !r) return r;
    if (!same_frame(frame(t), before))
        return testing::AssertionFailure() << "the closing key was passed on:\n" << dump(t);
    return testing::AssertionSuccess();
}

// The counts as they must stand on row 0, ending at column 78, in the colours of the title.
testing::AssertionResult counts_are(PtyTerminal& t, const std::string& counts)
{
    // "30 users  0 marked  0 unwritten" has 31 characters, so it starts at column 79 - 31 = 48 and
    // ends at 78.
    const int col = 79 - int(counts.size());
    if (auto r = wait_text(t, 0, col, counts); !r) return r;
    const Frame f = frame(t);
    // The text is aligned to the right, so it starts further right when a number loses a digit.
    // The columns from 29 up to it must be blank, or a leftover of the longer text would go
    // unnoticed.
    if (text_at(f, 0, 29, col - 29) != std::string(size_t(col - 29), ' '))
        return testing::AssertionFailure() << "more than the counts on row 0:\n" << dump(f);
    for (int c = col; c < 79; ++c)
        if (!same_look(cell(f, 0, c), cell(f, 0, 3)))
            return testing::AssertionFailure() << "column " << c << " of the counts looks unlike the title";
    return testing::AssertionSuccess();
}

TEST(E2eKeyHelp, F1OnTheBarAndInTheEditorsLeavesTheScreenAsItWas)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 30));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0 + 1, MESSAGE_COL, "  FLAGS.BBS Updated"));
    // Enter would open Mark/Edit.
    ASSERT_TRUE(help_then_back(t, " Keys of the menu bar ", "Mark/Edit: opens the menu", "\r"));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0 + 4, MESSAGE_COL, "  F1 Help"));
    // x would set A1: End moves onto it first.
    ASSERT_TRUE(press(t, Key::End));
    ASSERT_TRUE(help_then_back(t, " Keys of the user list ", "/ or F3", "x"));
    // Esc would leave the editor.
    ASSERT_TRUE(help_then_back(t, " Keys of the user list ", "", "\x1b"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0 + 2, MESSAGE_COL, "  F1 Help"));
    // Mark Menu, back on Mark Selected Users; then Set/Reset Sel. Flags, Manual: q would be typed
    // into A1's name.
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 10, 13, " Mark All Users       "));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 11, 11, " A Flags     "));
    ASSERT_TRUE(help_then_back(t, " Keys of the menu ", "A Flags: for the eight A flags", "\r"));
    ASSERT_TRUE(press(t, Key::Down, 6));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0, MESSAGE_COL, "     Set/Reset/Edit Flags"));
    ASSERT_TRUE(help_then_back(t, " Keys of the flag names ", "Ctrl+Y", "q"));
    // One Esc for each level, from the flag names back to the menu bar. ESC also begins the
    // sequences of other keys, so each one gets a quiet spell before the next byte is sent.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(press(t, Key::Esc));
        ASSERT_TRUE(wait_quiet(t));
    }
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST(E2eTitleCounts, FollowEveryCommandAndWrite)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 30));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(counts_are(t, "30 users  0 marked  0 unwritten"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 10, 13, " Mark All Users       "));
    ASSERT_TRUE(press(t, Key::Enter));
    // Marking alone is no change to a record: 30 users are marked and still none is unwritten.
    ASSERT_TRUE(counts_are(t, "30 users  30 marked  0 unwritten"));
    // The menu keeps its place after a command, so the steps count from the last item chosen:
    // eight down from item 0 is item 8, and five up from there is item 3.
    ASSERT_TRUE(press(t, Key::Down, 8));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(counts_are(t, "30 users  30 marked  30 unwritten"));
    ASSERT_TRUE(press(t, Key::Up, 5));
    ASSERT_TRUE(press(t, Key::Enter));
    // Taking the marks away leaves the changed records waiting, so the two counts move
    // independently.
    ASSERT_TRUE(counts_are(t, "30 users  0 marked  30 unwritten"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0 + 1, MESSAGE_COL, "  USERS.BBS Updated"));
    ASSERT_TRUE(counts_are(t, "30 users  0 marked  0 unwritten"));
    ASSERT_TRUE(quit_program(t));
}

// The state a write would disturb. The modification time reveals a rewrite even when it puts back
// the same bytes.
struct FileState {
    std::string bytes;
    timespec mtime{};
    mode_t mode = 0;
};

FileState state_of(const std::string& path)
{
    // If stat fails, mode and time stay zero; the test's check for mode 0444 then fails rather
    // than passing on a missing file.
    FileState s;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        s.mtime = st.st_mtim;
        // The mask drops the file type and keeps the permission bits, so the mode can be compared
        // with plain 0444.
        s.mode = st.st_mode & 07777;
    }
    s.bytes = read_file(path);
    return s;
}

// The names come in the folder's own order, unsorted, which does for a comparison with a single
// name. A folder that cannot be opened gives an empty list.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The program as a user who may only read the board: as root, under the unprivileged account
// (root ignores the file's mode); otherwise as the test's own user.
std::vector<std::string> as_reader(std::vector<std::string> args)
{
    // The program goes in front of its arguments, and setpriv with its options in front of both.
    // setpriv replaces itself with the program, so the exit code the test sees is the program's
    // own.
    args.insert(args.begin(), UFEDIT_BINARY);
    if (::geteuid() != 0) return args;
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}
// Only root needs setpriv, at the same path that as_reader uses.
bool can_be_reader() { return ::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) == 0; }

TEST(E2eReadOnly, AFileThatMayOnlyBeReadOpensWritesNothingAndQuitsWithoutAsking)
{
    if (!can_be_reader()) GTEST_SKIP() << "running as root without setpriv: no user who may only read";
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    // The folder open to the reader, not writable by it; the file readable only.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("USERS.BBS").c_str(), 0444), 0);
    // Taken after the chmod, so that the test's own change of mode is not part of the comparison.
    const FileState before = state_of(dir.file("USERS.BBS"));

    {
        // Without -r: the file cannot be opened for update.
        PtyTerminal t;
        // This run shows that the file's mode really stops the program; otherwise the run with -r
        // could pass simply because writing was possible and not tried.
        SpawnOptions o;
        o.argv = as_reader({});
        o.cwd = dir.path;
        ASSERT_TRUE(spawn(t, o));
        ASSERT_TRUE(wait_contains(t, "Error #101"));
        ASSERT_TRUE(wait_exit(t));
        EXPECT_EQ(t.exit_code, 3);
    }

    PtyTerminal t;
    SpawnOptions o;
    o.argv = as_reader({"-r"});
    o.cwd = dir.path;
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(counts_are(t, "20 users  0 marked  0 unwritten  read-only"));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_EQ(text_at(t, MESSAGE_ROW0 + 1, MESSAGE_COL, 20), std::string(20, ' ')) << "no FLAGS.BBS made";
    EXPECT_EQ(text_at(t, 19, 9, 30), std::string(30, ' ')) << "A1 has no name";
    // Mark All, Set/Reset All Flags, Update Flags: every user changed in memory.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 10, 13, " Mark All Users       "));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    // The S has to show before the next keys go out, which proves that the flags were set before
    // Update Flags applies them.
    ASSERT_TRUE(wait_text(t, 19, 40, "S"));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    // All 20 users must be unwritten here, or the refused write and the quit below would have
    // nothing to lose and prove nothing.
    ASSERT_TRUE(counts_are(t, "20 users  20 marked  20 unwritten  read-only"));
    ASSERT_TRUE(wait_text(t, 3, 39, "XXXXXXXX"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    // Write Users, Write Flags, Quit.
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0 + 1, MESSAGE_COL, "  Read-only: not written"));
    // A refused write must not clear the counts: the changes are still only in memory.
    ASSERT_TRUE(counts_are(t, "20 users  20 marked  20 unwritten  read-only"));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, MESSAGE_ROW0 + 2, MESSAGE_COL, "  Read-only: not written"));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    // With 20 users unwritten, a question before quitting would hold the program here until the
    // wait ran out.
    ASSERT_TRUE(wait_exit(t)) << "Quit asks nothing";
    EXPECT_EQ(t.exit_code, 0);

    const FileState after = state_of(dir.file("USERS.BBS"));
    EXPECT_EQ(after.bytes, before.bytes);
    // Seconds and nanoseconds are both compared, because a rewrite within the same second would
    // leave tv_sec as it was.
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
    EXPECT_EQ(after.mode, 0444u);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"USERS.BBS"}) << "no FLAGS.BBS, no journal";
}

}  // namespace
}  // namespace e2e
