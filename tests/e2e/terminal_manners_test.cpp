// What the terminal layer does of its own: the notice of a too small terminal can be left,
// Ctrl+L and Ctrl+Z, a hang-up without SIGHUP, and bytes that are no character.
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// Every cell alike in text and look, and the cursor in the same state.
testing::AssertionResult same_screen(const Frame& a, const Frame& b)
{
    // Only the area both frames share is compared, so a 24-row frame against a 25-row one is
    // judged on 24 rows and a difference in size alone is not reported.
    for (int r = 0; r < a.rows && r < b.rows; ++r)
        for (int c = 0; c < a.cols && c < b.cols; ++c) {
            const Cell& x = cell(a, r, c);
            const Cell& y = cell(b, r, c);
            if (x.text != y.text || !same_look(x, y))
                return testing::AssertionFailure() << "cell " << r << "," << c << " differs: '" << x.text
                                                   << "' then '" << y.text << "'\nbefore:\n"
                                                   << dump(a) << "after:\n"
                                                   << dump(b);
        }
    // A hidden cursor's position does not count: two frames that both hide it are alike wherever
    // it was left.
    if (a.cursor_visible != b.cursor_visible ||
        (a.cursor_visible && (a.cursor_row != b.cursor_row || a.cursor_col != b.cursor_col)))
        return testing::AssertionFailure() << "the cursor differs\nbefore:\n"
                                           << dump(a) << "after:\n"
                                           << dump(b);
    return testing::AssertionSuccess();
}

testing::AssertionResult wait_screen(PtyTerminal& t, const Frame& expected, std::string_view what)
{
    auto r = wait_until(
        t, [&](const Frame& f) { return bool(same_screen(expected, f)); }, what);
    // The comparison is made once more on the present frame, because the wait only knows that it
    // failed; this names the first differing cell and dumps both screens, with the wait's own
    // message added.
    if (!r) return same_screen(expected, frame(t)) << "\n" << r.message();
    return r;
}

// ---- the notice of a too small terminal ----

struct LeaveKey {
    // Becomes the end of the test's name, where gtest takes letters, digits and underscores only
    // and wants no two alike.
    const char* name;
    const char* bytes;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LeaveKey;
// without it a failure would show the struct's raw bytes.
void PrintTo(const LeaveKey& k, std::ostream* os) { *os << k.name; }

class E2eNoticeLeave : public testing::TestWithParam<LeaveKey> {};

TEST_P(E2eNoticeLeave, EndsTheProgramWithNothingUnwritten)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    // One row short of the 25 needed, so the notice comes up at once and the main screen is never
    // waited for.
    ASSERT_TRUE(start_ufedit(t, dir.path, 24, 80));
    ASSERT_TRUE(wait_contains(t, "80x25"));
    ASSERT_TRUE(wait_contains(t, "Or press q or Esc to quit."));
    // Both files are read once the notice stands and before the key goes out, so the comparison
    // covers what leaving does and not what starting up did.
    std::string flags_before = read_file(dir.file("FLAGS.BBS"));
    std::string users_before = read_file(dir.file("USERS.BBS"));
    ASSERT_TRUE(send(t, GetParam().bytes));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_FALSE(t.alt_screen) << "the terminal is given back";
    EXPECT_TRUE(t.cursor_visible);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), flags_before);
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eNoticeLeave, testing::Values(LeaveKey{"q", "q"}, LeaveKey{"Esc", "\x1b"}),
                         [](const testing::TestParamInfo<LeaveKey>& info) {
                             return std::string(info.param.name);
                         });

TEST(E2eNotice, KeepsUnwrittenChangesAndSaysSo)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(type(t, "5"));  // the first user's level: a change not yet written
    ASSERT_TRUE(wait_quiet(t));
    // Taken with the typed 5 already on the screen: the last wait of this test compares against
    // it.
    Frame editing = frame(t);

    resize(t, 24, 80);
    ASSERT_TRUE(wait_contains(t, "80x25"));
    ASSERT_TRUE(wait_contains(t, "Unwritten changes are kept; only enlarging the window goes on."));
    // Part of the line shown when nothing is unwritten, so the offer to quit must be gone here.
    EXPECT_FALSE(contains(frame(t), "press q")) << dump(t);
    ASSERT_TRUE(type(t, "q"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(type(t, "Q"));
    // The pause gives the program time to act on the keys; asked straight away, it could still be
    // running only because it had not read them yet.
    ASSERT_TRUE(wait_quiet(t, milliseconds(300)));
    EXPECT_TRUE(running(t)) << "q and Esc do not end a run with unwritten changes";

    resize(t, 25, 80);
    // An exact match also shows that q, Esc and Q were not kept for the editor, where they would
    // have left a trace.
    ASSERT_TRUE(wait_screen(t, editing, "the editor as it was"));
    // Not quit_program, which needs a main menu with nothing unwritten.
    close(t);
}

// ---- Ctrl+L ----

TEST(E2eRepaint, CtrlLGivesTheScreenBackAfterForeignOutput)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 40));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(press(t, Key::Enter));  // a pull-down over the lists
    ASSERT_TRUE(wait_contains(t, " Mark Selected Users  "));
    ASSERT_TRUE(wait_quiet(t));
    Frame before = frame(t);

    // The last sequences clear the screen and put "wall" at its top left, so once that word shows,
    // everything ahead of it has been taken in too.
    ASSERT_TRUE(write_to_terminal(t,
                                  "\x1b[5;10H\x1b[1;31mBroadcast message from root\x1b[0m\r\n"
                                  "\x1b[44m   the system goes down at noon   \x1b[0m\r\n\x1b[2J\x1b[Hwall"));
    ASSERT_TRUE(wait_contains(t, "wall"));
    // Without a real difference here the wait below would succeed at once, with no repaint at all.
    ASSERT_FALSE(same_screen(before, frame(t)));

    ASSERT_TRUE(send(t, ctrl('l')));
    ASSERT_TRUE(wait_screen(t, before, "the screen repainted from memory"));
    ASSERT_TRUE(wait_quiet(t));
    // Compared again after the output has settled, in case something was drawn after the first
    // match.
    EXPECT_TRUE(same_screen(before, frame(t)));
    EXPECT_EQ(t.bells, 0) << "Ctrl+L is no key of the menu";
    // Closes the pull-down, since quit_program starts from the main menu.
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

// ---- Ctrl+Z and fg ----

TEST(E2eSuspend, CtrlZThenFgInAShellGivesTheScreenBack)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 40));
    PtyTerminal t;
    SpawnOptions o;
    // An interactive shell with job control, as the operator has.
    o.argv = {"/bin/sh", "-i"};
    o.cwd = dir.path;
    // PS1 fixes the prompt the next wait looks for. ENV names the start-up file of an interactive
    // POSIX sh, so it is set here and not inherited.
    o.env = {{"PS1", "sh$ "}, {"ENV", ""}};
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_contains(t, "sh$"));
    // The single quotes keep a path with spaces one word for the shell.
    ASSERT_TRUE(type(t, std::string("'") + UFEDIT_BINARY + "'"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(press(t, Key::Down, 3));
    ASSERT_TRUE(wait_quiet(t));
    Frame before = frame(t);
    // The wait after Ctrl+Z looks for the alternate screen being left, which would hold at once if
    // it had never been entered.
    ASSERT_TRUE(before.alt_screen);

    ASSERT_TRUE(send(t, ctrl('z')));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return !f.alt_screen; }, "the terminal given back"));
    // The shell's word of the stopped job: it has the terminal back and reads the next line.
    ASSERT_TRUE(wait_contains(t, "Stopped"));
    EXPECT_TRUE(t.cursor_visible);
    EXPECT_FALSE(bracketed_paste(t)) << "the shell gets pastes bare";
    // In this mode the arrow keys send ESC O A where they otherwise send ESC [ A, so it has to be
    // off for the shell and on again after fg.
    EXPECT_FALSE(application_cursor_keys(t));
    ASSERT_TRUE(type(t, "fg"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_screen(t, before, "the editor as it was"));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_TRUE(same_screen(before, frame(t)));
    EXPECT_TRUE(bracketed_paste(t)) << "taken up again with the screen";
    EXPECT_TRUE(application_cursor_keys(t));

    // Still the same run: the editor takes keys again.
    ASSERT_TRUE(press(t, Key::Esc));
    // The title fills exactly the 25 cells read, five leading blanks included, so any other text
    // there counts as having left.
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 18, 45, 25) != "     Mark/Edit User Flags"; },
        "the editor left"));
    // The child of this terminal is the shell: quitting ufedit would only bring back its prompt,
    // with no exit to wait for.
    close(t);
}

// ---- hang-up ----

// A shell that ignores SIGHUP stays, so the kernel's SIGHUP (sent to the session leader only) does
// not reach ufedit: it sees only the end of its input.
TEST(E2eHangUp, EndOfInputEndsTheProgramAsAHangUp)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    SpawnOptions o;
    // The argument after the script becomes $0, so the path needs no quoting inside it. The
    // closing exit passes the status on and keeps the shell from replacing itself with ufedit as
    // its last command. An ignored signal stays ignored across exec, so ufedit starts with SIGHUP
    // ignored as well.
    o.argv = {"/bin/sh", "-c", "trap '' HUP; \"$0\"; exit $?", UFEDIT_BINARY};
    o.cwd = dir.path;
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    hang_up(t);
    testing::AssertionResult ended = wait_exit(t);
    // A negative pid signals the whole process group; the shell leads it, and without job control
    // ufedit runs in the same one.
    if (!ended) ::kill(-t.pid, SIGKILL);  // the program still spins: end it with its shell
    ASSERT_TRUE(ended);
    // A shell reports a child killed by signal n as 128 + n; SIGHUP is 1, so 129 is expected.
    EXPECT_EQ(t.exit_code, 128 + SIGHUP) << "the shell's status of a program ended by SIGHUP";
}

// ---- bytes that are no character ----

struct BadBytes {
    const char* name;
    const char* bytes;
};

void PrintTo(const BadBytes& b, std::ostream* os) { *os << b.name; }

// The hard cases are sequences left unfinished: the key sent next arrives where a continuation
// byte is due, and must still be read as a key of its own.
const BadBytes BAD_BYTES[] = {
    {"lone_F0", "\xF0"}, {"lone_C3", "\xC3"},         {"lone_E2", "\xE2"},
    {"FF", "\xFF"},      {"continuation_80", "\x80"}, {"E2_then_ASCII", "\xE2\x82"},
};

class E2eBadBytes : public testing::TestWithParam<BadBytes> {};

TEST_P(E2eBadBytes, AreDroppedAndTheNextKeysWork)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    // Nothing is waited for between the bad bytes and the key, so the key may be read together
    // with them.
    ASSERT_TRUE(send(t, GetParam().bytes));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, " Mark Selected Users  ")) << "Enter opens the pull-down";
    // The same again before Esc, which is itself the first byte of longer key sequences and so
    // takes another way through the input than Enter.
    ASSERT_TRUE(send(t, GetParam().bytes));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return !contains(f, " Mark Selected Users  "); }, "Esc closes it"));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, E2eBadBytes, testing::ValuesIn(BAD_BYTES),
                         [](const testing::TestParamInfo<BadBytes>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
