// The pty terminal itself, run against small shell commands: if it misreads the
// screen, the keys or the exit, every other end-to-end test is wrong with it.
#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The whole script goes to /bin/sh as the single argument after -c, so the child's shell does all
// unquoting. A test that needs its own folder or environment sets those fields on the returned
// options before it spawns.
SpawnOptions shell(const std::string& script)
{
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", script};
    return o;
}

TEST(PtyHarness, ReadsTextColoursAttributesAndCursor)
{
    PtyTerminal t;
    // The doubled backslashes leave the escapes for the child's printf, which turns \033 into ESC
    // and the octal triples into the UTF-8 bytes of the three glyphs. Hiding the cursor is the
    // last thing printed, and read then holds the child until the test types its exit status.
    ASSERT_TRUE(spawn(t, shell("printf '\\033[1;94;40mBright\\033[0m \\033[7mRev\\033[0m "
                               "\\033[38;5;200mP\\033[0m \\033[38;2;255;0;0mR\\033[0m "
                               "\\033[34;1mB\\033[0m \\342\\225\\224\\342\\225\\220\\342\\230\\272\\r\\n';"
                               "printf '\\007\\033[5;10H\\007\\033[?25l'; read x; exit \"$x\"")));
    // Since the hiding sequence comes last, a hidden cursor means that all text, colours, bells
    // and the cursor move before it have been taken in.
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return !f.cursor_visible; }, "the cursor to be hidden"));
    Frame f = frame(t);

    // Positions count columns, not bytes: these 20 columns take 26 bytes, because each of the last
    // three glyphs is three bytes long.
    EXPECT_EQ(text_at(f, 0, 0, 20), "Bright Rev P R B ╔═☺");
    EXPECT_EQ(row_chars(f, 0).substr(0, 20), U"Bright Rev P R B ╔═☺");
    EXPECT_EQ(text_at(f, 0, 17, 3), "╔═☺");
    EXPECT_EQ(cell(f, 0, 19).ch, U'☺');

    struct Expect {
        int col;
        int fg, bg;
        bool bold, reverse;
        const char* what;
    };
    // Colours are palette indexes, with -1 for the terminal's default. SGR 94 is 8 + 4 = 12, and
    // RGB 255,0,0 falls on the colour cube's entry 16 + 36 * 5 = 196. The cell at column 30 was
    // never printed to, so it must still hold the defaults.
    const Expect cases[] = {
        {0, 12, 0, true, false, "bright blue (94) on black (40), bold"},
        {7, -1, -1, false, true, "reverse in default colours"},
        {11, 200, -1, false, false, "256-colour index"},
        {13, 196, -1, false, false, "RGB red, the palette entry it equals"},
        {15, 4, -1, true, false, "blue with bold"},
        {30, -1, -1, false, false, "an untouched cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Cell& x = cell(f, 0, c.col);
        EXPECT_EQ(x.fg, c.fg);
        EXPECT_EQ(x.bg, c.bg);
        EXPECT_EQ(x.bold, c.bold);
        EXPECT_EQ(x.reverse, c.reverse);
    }
    // Bold lifts only the eight basic colours: 4 becomes 12, while index 200 is returned as it is.
    EXPECT_EQ(bright_fg(cell(f, 0, 15)), 12) << "blue with bold is bright blue on an 8-colour terminal";
    EXPECT_EQ(bright_fg(cell(f, 0, 11)), 200);

    // The escape sequence counts from 1 and the frame from 0, so 5;10 is row 4, column 9.
    EXPECT_EQ(f.cursor_row, 4);
    EXPECT_EQ(f.cursor_col, 9);
    EXPECT_FALSE(f.cursor_visible);
    EXPECT_FALSE(f.alt_screen);
    EXPECT_EQ(t.bells, 2);
    EXPECT_NE(t.raw.find("\x1b[38;5;200m"), std::string::npos) << "raw output is kept byte for byte";

    // The typed line ends the child's read with x=7, which the script hands to exit. This checks
    // input and exit status together.
    ASSERT_TRUE(type(t, "7\r"));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 7);
    EXPECT_EQ(t.term_signal, 0);
}

TEST(PtyHarness, TimeoutsFailWithTheScreenAndKillAHungChild)
{
    PtyTerminal t;
    // With exec the sleep takes the shell's place, so a kill aimed at the child hits the sleeping
    // process itself and leaves no orphan.
    ASSERT_TRUE(spawn(t, shell("printf 'ready'; exec sleep 30")));
    ASSERT_TRUE(wait_text(t, 0, 0, "ready"));

    // The lower bound shows that the wait did not give up early; the upper one leaves room for a
    // slow machine yet stays far below the child's 30 seconds.
    auto start = Clock::now();
    testing::AssertionResult missing = wait_text(t, 3, 0, "never", milliseconds(200));
    auto waited = Clock::now() - start;
    EXPECT_FALSE(missing);
    std::string message = missing.message();
    EXPECT_NE(message.find("\"never\" at row 3, column 0"), std::string::npos) << message;
    EXPECT_NE(message.find(" 0 |ready"), std::string::npos) << "the failure shows the screen: " << message;
    EXPECT_GE(waited, milliseconds(200));
    EXPECT_LT(waited, milliseconds(2000));

    start = Clock::now();
    // A wait for the exit that runs out must also kill the child, so a hung program fails its test
    // without outliving it.
    testing::AssertionResult hung = wait_exit(t, milliseconds(300));
    EXPECT_FALSE(hung);
    EXPECT_LT(Clock::now() - start, milliseconds(3000));
    EXPECT_NE(std::string(hung.message()).find("killed"), std::string::npos) << hung.message();
    EXPECT_TRUE(t.exited);
    EXPECT_EQ(t.term_signal, SIGKILL);
    EXPECT_FALSE(running(t));
}

TEST(PtyHarness, QuietWaitEndsOnSilenceAndTimesOutOnEndlessOutput)
{
    PtyTerminal t;
    ASSERT_TRUE(spawn(t, shell("printf 'first'; sleep 0.5; printf ' second'; exec sleep 30")));
    ASSERT_TRUE(wait_text(t, 0, 0, "first"));
    // 100 ms of silence fits inside the child's pause of half a second, so the wait must return
    // with " second" still to come. The 12 columns read next are therefore five letters and seven
    // blanks.
    ASSERT_TRUE(wait_quiet(t, milliseconds(100)));
    EXPECT_EQ(text_at(t, 0, 0, 12), "first       ") << "the quiet spell ended before the next output";
    ASSERT_TRUE(wait_text(t, 0, 0, "first second"));
    close(t);

    PtyTerminal flood;
    // Output arrives about every 10 ms, so a silence of 100 ms does not occur and only the overall
    // limit of 400 ms can end the wait.
    ASSERT_TRUE(spawn(flood, shell("while :; do printf x; sleep 0.01; done")));
    auto start = Clock::now();
    testing::AssertionResult r = wait_quiet(flood, milliseconds(100), milliseconds(400));
    EXPECT_FALSE(r);
    EXPECT_LT(Clock::now() - start, milliseconds(3000));
    EXPECT_NE(std::string(r.message()).find("quiet spell"), std::string::npos) << r.message();
}

// The key strings against terminfo's own entry for xterm-256color, which
// describes the keys in the application mode that ncurses switches on.
TEST(PtyHarness, KeyStringsMatchTerminfoInApplicationMode)
{
    struct Case {
        Key key;
        const char* capability;
    };
    const Case cases[] = {
        {Key::Up, "kcuu1"},   {Key::Down, "kcud1"}, {Key::Left, "kcub1"},    {Key::Right, "kcuf1"},
        {Key::Home, "khome"}, {Key::End, "kend"},   {Key::PgUp, "kpp"},      {Key::PgDn, "knp"},
        {Key::Ins, "kich1"},  {Key::Del, "kdch1"},  {Key::ShiftTab, "kcbt"}, {Key::Backspace, "kbs"},
        {Key::F1, "kf1"},     {Key::F2, "kf2"},     {Key::F3, "kf3"},        {Key::F4, "kf4"},
        {Key::F5, "kf5"},     {Key::F6, "kf6"},     {Key::F7, "kf7"},        {Key::F8, "kf8"},
        {Key::F9, "kf9"},     {Key::F10, "kf10"},   {Key::F11, "kf11"},      {Key::F12, "kf12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capability);
        PipedRun run;
        ASSERT_TRUE(run_piped({"tput", "-T", "xterm-256color", c.capability}, "", run));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // tput writes the bare capability without a newline, so its output can be compared byte
        // for byte.
        EXPECT_EQ(key_bytes(c.key, true), run.out);
    }
    EXPECT_EQ(key_bytes(Key::Enter, true), "\r");
    EXPECT_EQ(key_bytes(Key::Esc, true), "\x1b");
    EXPECT_EQ(key_bytes(Key::Tab, true), "\t");
    // A control key keeps the low five bits of the letter: 'Y' is 0x59 and gives 0x19, 'a' is 0x61
    // and gives 0x01.
    EXPECT_EQ(ctrl('Y'), "\x19");
    EXPECT_EQ(ctrl('a'), "\x01");
    EXPECT_EQ(alt('x'), "\x1bx");
}

// The cursor keys follow the mode the child put the terminal in.
TEST(PtyHarness, CursorKeysFollowTheApplicationMode)
{
    PtyTerminal t;
    // Raw mode lets head read the keys without a line end, and echo is off so that only od's hex
    // dump shows. It is set before the mode switch is printed, so it is in force once the test
    // sees the switch. Six bytes are two keys of three bytes each.
    ASSERT_TRUE(spawn(t, shell("stty raw -echo; printf '\\033[?1h'; head -c 6 | od -An -tx1;"
                               "printf '\\033[?1l'; head -c 6 | od -An -tx1; read x")));
    // The mode must have arrived before the keys are pressed, or Up would go out as 1b 5b 41
    // instead of 1b 4f 41.
    ASSERT_TRUE(wait_until(
        t, [&](const Frame&) { return application_cursor_keys(t); }, "application cursor mode"));
    ASSERT_TRUE(press(t, Key::Up));
    ASSERT_TRUE(press(t, Key::Home));
    ASSERT_TRUE(wait_contains(t, "1b 4f 41 1b 4f 48"));
    ASSERT_TRUE(wait_until(
        t, [&](const Frame&) { return !application_cursor_keys(t); }, "normal cursor mode"));
    ASSERT_TRUE(press(t, Key::Up));
    ASSERT_TRUE(press(t, Key::Home));
    ASSERT_TRUE(wait_contains(t, "1b 5b 41 1b 5b 48"));
}

// The last frame of the alternate screen is kept when the child leaves it,
// also when the frame and the switch back arrive in one write.
TEST(PtyHarness, KeepsTheLastAlternateFrame)
{
    PtyTerminal t;
    ASSERT_TRUE(spawn(t, shell("printf 'normal text\\r\\n\\033[?1049h\\033[HALT ONE'; read x;"
                               "printf '\\033[?1049l\\033[?1049h\\033[HALT TWO\\033[?1049l'; read y")));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return f.alt_screen && contains(f, "ALT ONE"); }, "the alternate screen"));
    EXPECT_FALSE(contains(frame(t), "normal text"));
    ASSERT_TRUE(type(t, "\r"));
    // Leaving the alternate screen is not enough as a condition: the child leaves it twice, and
    // the first time ALT TWO may not have arrived yet.
    ASSERT_TRUE(wait_until(
        t, [&](const Frame& f) { return !f.alt_screen && t.raw.find("ALT TWO") != std::string::npos; },
        "the normal screen again"));
    Frame f = frame(t);
    EXPECT_EQ(text_at(f, 0, 0, 11), "normal text");
    EXPECT_FALSE(contains(f, "ALT"));
    ASSERT_TRUE(t.last_alt_frame.has_value());
    EXPECT_EQ(text_at(*t.last_alt_frame, 0, 0, 7), "ALT TWO");
    EXPECT_TRUE(t.last_alt_frame->alt_screen);
}

TEST(PtyHarness, RunsInTheGivenFolderWithTheGivenEnvironment)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        const char* expected;
    };
    // ${NO_COLOR-unset} prints "unset" only when the variable is absent, not when it is empty. The
    // second case also shows that a given TERM replaces the default.
    const Case cases[] = {
        {{{"EXTRA", "42"}}, "T=xterm-256color L=C.UTF-8 C=C.UTF-8 N=unset X=42"},
        {{{"NO_COLOR", "1"}, {"TERM", "xterm"}}, "T=xterm L=C.UTF-8 C=C.UTF-8 N=1 X="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        // The temporary folder may be reached through a symbolic link, so the resolved path is
        // what pwd is held against. realpath allocates the result, which has to be freed.
        char* real = ::realpath(dir.path.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        std::string where = real;
        std::free(real);
        PtyTerminal t;
        SpawnOptions o = shell("pwd; echo \"T=$TERM L=$LANG C=$LC_ALL N=${NO_COLOR-unset} X=$EXTRA\"");
        o.cwd = dir.path;
        o.env = c.env;
        ASSERT_TRUE(spawn(t, o));
        ASSERT_TRUE(wait_exit(t));
        Frame f = frame(t);
        EXPECT_EQ(row_text(f, 0).substr(0, where.size()), where) << dump(f);
        EXPECT_EQ(row_text(f, 1).substr(0, std::string(c.expected).size()), c.expected) << dump(f);
    }
}

TEST(PtyHarness, ResizeReachesTheChild)
{
    PtyTerminal t;
    // The shell runs a trap only between commands, so short sleeps keep the answer prompt. The
    // trap is set before the first size is printed; once "25 80" shows, a resize cannot be missed.
    ASSERT_TRUE(spawn(t, shell("trap 'stty size' WINCH; stty size; while :; do sleep 0.02; done")));
    ASSERT_TRUE(wait_text(t, 0, 0, "25 80"));
    resize(t, 30, 100);
    ASSERT_TRUE(wait_contains(t, "30 100"));
    Frame f = frame(t);
    EXPECT_EQ(f.rows, 30);
    EXPECT_EQ(f.cols, 100);
}

}  // namespace
}  // namespace e2e
