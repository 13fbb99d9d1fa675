// The terminal given back on signals, and the screen in a locale without UTF-8.
#include <signal.h>

#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

class E2eSignal : public ::testing::TestWithParam<int> {};

TEST_P(E2eSignal, LeavesTheFullScreenModeAndEnds)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(frame(t).alt_screen);
    ASSERT_TRUE(bracketed_paste(t));
    ASSERT_EQ(::kill(t.pid, GetParam()), 0);
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.term_signal, GetParam());
    Frame after = frame(t);
    EXPECT_FALSE(after.alt_screen);
    EXPECT_TRUE(after.cursor_visible);
    EXPECT_FALSE(application_cursor_keys(t));
    EXPECT_FALSE(bracketed_paste(t));
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(E2eNoAlternateScreen, QuitLeavesAClearScreen)
{
    // vt100 has no alternate screen to leave: the frame is cleared instead of staying under the shell.
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, {{"TERM", "vt100"}}));
    ASSERT_TRUE(wait_started(t));
    ASSERT_FALSE(frame(t).alt_screen);
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    Frame after = frame(t);
    for (int row = 0; row < after.rows; ++row)
        EXPECT_EQ(row_text(after, row), std::string(80, ' ')) << "row " << row << "\n" << dump(after);
}

TEST(E2eLocale, WithoutUtf8LinesAndTextStillShow)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, {{"LANG", "C"}, {"LC_ALL", "C"}}));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    Frame f = frame(t);
    // The terminal's line graphics stand in for the PC's double and single lines.
    EXPECT_EQ(cell(f, 1, 0).ch, U'┌');
    EXPECT_EQ(cell(f, 1, 1).ch, U'─');
    EXPECT_EQ(cell(f, 2, 0).ch, U'│');
    EXPECT_EQ(cell(f, 23, 43).ch, U'┘');
    EXPECT_EQ(text_at(f, 3, 4, 15), "System Operator");
    for (unsigned char byte : t.raw) ASSERT_LT(byte, 0x80) << "no UTF-8 in a plain locale";
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

}  // namespace
}  // namespace e2e
