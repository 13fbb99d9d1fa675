// The two attribute schemes as the terminal shows them.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// Starts on a small board and waits for the start-up screen to settle.
testing::AssertionResult settled_start(PtyTerminal& t, const TempDir& dir,
                                       std::vector<std::pair<std::string, std::string>> env)
{
    // Each step hands back its own failure at once, so the caller's ASSERT_TRUE reports the step
    // that went wrong and no later wait runs on a program that never started.
    if (auto r = make_board(dir.path, 20); !r) return r;
    if (auto r = start_ufedit(t, dir.path, 25, 80, std::move(env)); !r) return r;
    // The message is awaited first because a quiet screen alone could also be one where nothing
    // has been drawn yet; the quiet wait then lets the rest of the drawing finish.
    if (auto r = wait_text(t, 19, 47, "FLAGS.BBS Updated"); !r) return r;
    return wait_quiet(t);
}

// A run of cells in one role. Colours are ANSI numbers; a bright foreground may
// also come as its dark colour with bold, as on an 8-colour terminal.
struct Role {
    const char* what;
    // Counted from 0, with the end column left out: column 64 and length 16 cover 64 to 79, the
    // right edge of an 80-column screen.
    int row, col, length;
    // A bright colour is its dark one plus 8, so light blue is 12 and blue is 4.
    int fg, bg;
};

using Env = std::vector<std::pair<std::string, std::string>>;

struct Terminal {
    const char* name;
    // Variables handed to ufedit at its start; an empty list adds none.
    Env env;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Terminal; the name then stands for the parameter in test output.
void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class E2eColourTerminal : public testing::TestWithParam<Terminal> {};

// 16 colours and more, and 8 colours where bright foregrounds come as bold.
TEST_P(E2eColourTerminal, ShowsTheColourColumn)
{
    const Role roles[] = {
        {"title bar text, light blue on black", 0, 3, 25, 12, 0},
        {"title bar blank, light blue on black", 0, 40, 10, 12, 0},
        {"user window border and title, light blue on black", 1, 30, 20, 12, 0},
        {"list headings, yellow on black", 2, 4, 4, 11, 0},
        {"flag window border and title, light blue on black", 17, 10, 20, 12, 0},
        {"Messages border and title, blue on light grey", 17, 44, 36, 4, 7},
        {"Messages text, blue on light grey", 19, 45, 34, 4, 7},
        {"menu bar left of the items, blue on light grey", 24, 0, 9, 4, 7},
        {"menu bar Quit item, blue on light grey", 24, 64, 16, 4, 7},
    };
    // Declared before the terminal so that it is destroyed after it.
    TempDir dir;
    PtyTerminal t;
    ASSERT_TRUE(settled_start(t, dir, GetParam().env));
    Frame f = frame(t);
    for (const auto& r : roles) {
        for (int c = r.col; c < r.col + r.length; ++c) {
            const Cell& x = cell(f, r.row, c);
            // Light blue may arrive as 12, or as 4 with bold; going through bright_fg lets one
            // table serve both terminals.
            ASSERT_EQ(bright_fg(x), r.fg) << r.what << ", column " << c << "\n" << dump(f);
            ASSERT_EQ(x.bg, r.bg) << r.what << ", column " << c;
            // Reverse would swap the two colours on the screen while both numbers above still
            // matched.
            ASSERT_FALSE(x.reverse) << r.what << ", column " << c;
        }
    }
    ASSERT_TRUE(quit_program(t));
}

INSTANTIATE_TEST_SUITE_P(Terminals, E2eColourTerminal,
                         testing::Values(Terminal{"xterm_256color", {}},
                                         Terminal{"xterm_8_colours", {{"TERM", "xterm"}}}));

class E2eMonochromeTerminal : public testing::TestWithParam<Terminal> {};

// Monochrome: no colour anywhere, only normal, reverse and bold.
TEST_P(E2eMonochromeTerminal, ShowsTheMonochromeColumn)
{
    TempDir dir;
    PtyTerminal t;
    ASSERT_TRUE(settled_start(t, dir, GetParam().env));
    Frame f = frame(t);
    // The whole screen, at the 25 by 80 size settled_start asks for.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const Cell& x = cell(f, row, col);
            // Here -1 stands for a cell with no colour set; 0 would be black, which is a colour.
            ASSERT_EQ(x.fg, -1) << "no colour at row " << row << ", column " << col << "\n" << dump(f);
            ASSERT_EQ(x.bg, -1) << "no colour at row " << row << ", column " << col;
            ASSERT_FALSE(x.underline || x.blink || x.italic) << "row " << row << ", column " << col;
        }

    struct Mono {
        const char* what;
        int row, col, length;
        bool reverse, bold;
    };
    const Mono roles[] = {
        {"menu bar left of the items, reverse (0x70)", 24, 0, 9, true, false},
        {"menu bar Quit item and the rest, reverse (0x70)", 24, 64, 16, true, false},
        {"title bar, normal (0x07)", 0, 0, 80, false, false},
        {"user window title, normal (0x07)", 1, 35, 10, false, false},
        {"list headings, normal (0x07)", 2, 4, 4, false, false},
        {"Messages, normal (0x07)", 19, 45, 34, false, false},
    };
    for (const auto& r : roles)
        for (int c = r.col; c < r.col + r.length; ++c) {
            const Cell& x = cell(f, r.row, c);
            // Compared for equality, so a stray reverse or bold on a normal cell fails as well as
            // a missing one.
            ASSERT_EQ(x.reverse, r.reverse) << r.what << ", column " << c << "\n" << dump(f);
            ASSERT_EQ(x.bold, r.bold) << r.what << ", column " << c;
        }
    ASSERT_TRUE(quit_program(t));
}

// Two separate ways into monochrome: NO_COLOR with TERM not overridden here, and a terminal type
// that has no colours.
INSTANTIATE_TEST_SUITE_P(Terminals, E2eMonochromeTerminal,
                         testing::Values(Terminal{"NO_COLOR_set", {{"NO_COLOR", "1"}}},
                                         Terminal{"vt100_without_colours", {{"TERM", "vt100"}}}));

}  // namespace
}  // namespace e2e
