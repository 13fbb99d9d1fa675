// Terminals of another size than 80x25.
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// Starts the program in terminals below and above the size it needs and reads back what is drawn.
// Size feeds two parameterized fixtures: one enlarges the window and looks for the full screen,
// the other checks how the notice is broken into rows, for which words_of splits text. The last
// test uses a larger terminal and looks for stray output around the screen. Frames are taken only
// after the expected text has come and output has gone quiet, as an earlier one could show a
// half-drawn screen.
struct Size {
    int rows, cols;
};

// Prints columns first, as the notice does, while the fields hold rows first: Size{24, 80} shows
// as 80x24.
void PrintTo(const Size& s, std::ostream* os) { *os << s.cols << "x" << s.rows; }

class E2eSmallTerminal : public testing::TestWithParam<Size> {};

// Too small: a notice instead of a garbled screen, and after the resize the
// whole screen, with what start-up wrote while it was small.
TEST_P(E2eSmallTerminal, ShowsANoticeThenTheWholeScreenAfterAResize)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path, GetParam().rows, GetParam().cols));
    ASSERT_TRUE(wait_contains(t, "80x25"));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_TRUE(running(t)) << "the program keeps running on a small terminal";
    // No part of the normal screen may show beside the notice.
    EXPECT_FALSE(contains(frame(t), "User Flags")) << dump(t);

    resize(t, 25, 80);
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_text(t, 19, 47, "FLAGS.BBS Updated"));
    ASSERT_TRUE(wait_quiet(t));
    Frame f = frame(t);
    EXPECT_EQ(text_at(f, 0, 3, 25), "Halvorne User Flag Editor") << dump(f);
    EXPECT_EQ(text_at(f, 17, 17, 10), "Flag Names") << dump(f);
    EXPECT_EQ(text_at(f, 17, 58, 8), "Messages") << dump(f);
    EXPECT_EQ(text_at(f, 24, 64, 6), " Quit ") << dump(f);
    EXPECT_TRUE(contains(f, "System Operator")) << dump(f);
    EXPECT_FALSE(contains(f, "80x25")) << "the notice is gone\n" << dump(f);

    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

// One row short, one column short, and short in both, so each limit is tested by itself at its
// edge.
INSTANTIATE_TEST_SUITE_P(Sizes, E2eSmallTerminal, testing::Values(Size{24, 80}, Size{25, 79}, Size{10, 40}));

// Runs of blanks count as one break, so the padding of a row adds nothing and an empty row gives
// no words.
std::vector<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class E2eNarrowNotice : public testing::TestWithParam<Size> {};

// On a narrow terminal the notice's lines break between words: read back row by row, the screen
// holds the notice's words, each whole, in order.
TEST_P(E2eNarrowNotice, BreaksItsLinesBetweenWords)
{
    const Size size = GetParam();
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path, size.rows, size.cols));
    // The notice's last word: once it shows, the rest has been drawn too.
    ASSERT_TRUE(wait_contains(t, "quit."));
    ASSERT_TRUE(wait_quiet(t));
    Frame f = frame(t);
    std::vector<std::string> shown;
    // Rows are split one at a time and not joined first, so a word cut at the edge would give two
    // pieces and fail the comparison.
    for (int row = 0; row < f.rows; ++row)
        for (const std::string& w : words_of(row_text(f, row))) shown.push_back(w);
    const std::string notice = "This screen needs a terminal of 80x25; this one is " +
                               std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                               ". Please enlarge the window. Or press q or Esc to quit.";
    EXPECT_EQ(shown, words_of(notice)) << dump(f);
    ASSERT_TRUE(type(t, "q"));
    ASSERT_TRUE(wait_exit(t));
}

// The notice's first sentence has 57 characters at 20x12, so it must break at 20 and at 40
// columns, but could stand on one row at 79.
INSTANTIATE_TEST_SUITE_P(Widths, E2eNarrowNotice, testing::Values(Size{12, 20}, Size{10, 40}, Size{25, 79}));

// A taller and wider terminal: the screen keeps to the 80 columns at the left and the user list
// takes the rows beyond 25, with the Flag Names, Messages and the menu bar moved to the bottom.
TEST(E2eLargeTerminal, UsesTheRowsAndKeepsToEightyColumns)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path, 30, 100));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    Frame f = frame(t);
    EXPECT_EQ(text_at(f, 0, 3, 25), "Halvorne User Flag Editor") << dump(f);
    EXPECT_EQ(text_at(f, 22, 17, 10), "Flag Names") << dump(f);
    EXPECT_EQ(text_at(f, 29, 64, 6), " Quit ") << dump(f);
    for (int row = 0; row < 30; ++row)
        EXPECT_EQ(text_at(f, row, 80, 20), std::string(20, ' '))
            << "nothing right of the screen, row " << row << "\n"
            << dump(f);
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

}  // namespace
}  // namespace e2e
