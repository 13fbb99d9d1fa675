// Windows on a screen taller than 25 rows, and a change of its height while they are open.
#include <gtest/gtest.h>

#include <string>

#include "kit/screen.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/window.hpp"
#include "support/program_state.hpp"

namespace {

std::string row_text(int row, int col, int length)
{
    std::string out;
    for (int c = col; c < col + length; ++c) out += char(screen.cells[row][c].ch);
    return out;
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all_state(); }
    // The display as prepared for a terminal of `rows` rows.
    static void prepare(int rows)
    {
        terminal_notes.rows = rows;
        prepare_display(0);
    }
};

TEST_F(WindowFitTest, TheScreenTakesTheTerminalsRowsFrom25ToTheMost)
{
    struct Case {
        int terminal, screen;
    };
    for (Case c : {Case{0, 25},
                   {10, 25},
                   {24, 25},
                   {25, 25},
                   {26, 26},
                   {40, 40},
                   {MAX_SCREEN_ROWS, MAX_SCREEN_ROWS},
                   {MAX_SCREEN_ROWS + 1, MAX_SCREEN_ROWS},
                   {1000, MAX_SCREEN_ROWS}}) {
        prepare(c.terminal);
        EXPECT_EQ(screen.rows, c.screen) << "terminal of " << c.terminal << " rows";
        EXPECT_EQ(screen_extra_rows(), c.screen - SCREEN_ROWS);
    }
}

// Placed for 25 rows, each anchor puts the window where the 40-row screen wants it; the plain
// open keeps the row it is given.
TEST_F(WindowFitTest, AnAnchoredWindowOpensInItsPlaceOnATallerScreen)
{
    prepare(40);
    struct Case {
        WindowAnchor anchor;
        int row, height, row_at_40, height_at_40;
    };
    for (Case c : {Case{ANCHOR_TOP, 0, 1, 0, 1},
                   {ANCHOR_BOTTOM, 24, 1, 39, 1},
                   {ANCHOR_BOTTOM, 9, 12, 24, 12},
                   {ANCHOR_STRETCH, 1, 14, 1, 29}}) {
        const int page = c.height == 1 ? NO_BORDER_PAGE : 0;
        const int h = wn_open_anchored(c.anchor, page, c.row, 0, 40, c.height, 0x07, 0x07);
        ASSERT_NE(h, 0);
        EXPECT_EQ(wn_info(h).row, c.row_at_40) << "anchor " << c.anchor << " row " << c.row;
        EXPECT_EQ(wn_info(h).height, c.height_at_40);
        wn_close(h);
    }
    EXPECT_EQ(wn_info(wn_open(0, 30, 0, 10, 2, 7, 7)).row, 30);
    EXPECT_EQ(wn_open(0, 36, 0, 10, 3, 7, 7), 0) << "rows 36..40 do not fit";
    EXPECT_NE(wn_open(0, 35, 0, 10, 3, 7, 7), 0) << "rows 35..39 fit";
}

// 40 rows to 30 and back: every window goes to its anchor's place; the stretching one keeps its
// top rows and its border, loses its last rows and gains blank ones between its side borders.
TEST_F(WindowFitTest, AResizeMovesEachWindowByItsAnchor)
{
    prepare(40);
    const int list = wn_open_anchored(ANCHOR_STRETCH, 0, 1, 0, 78, 14, 0x0E, 0x09);
    wn_dborder(list, 201, 187, 205, 186, 200, 188);
    wn_title(list, "User Flags");
    for (int r = 0; r < 29; ++r) wn_puts(list, r, 0, ("row " + std::to_string(r)).c_str());
    const int bar = wn_open_anchored(ANCHOR_BOTTOM, NO_BORDER_PAGE, 24, 0, 80, 1, 0x71, 0x71);
    wn_puts(bar, 0, 9, " Mark/Edit ");
    const int title = wn_open_anchored(ANCHOR_TOP, NO_BORDER_PAGE, 0, 0, 80, 1, 0x09, 0x09);
    wn_puts(title, 0, 3, "Title");

    ASSERT_TRUE(wn_fit_screen(30));
    EXPECT_EQ(screen.rows, 30);
    EXPECT_EQ(wn_info(list).height, 19);
    EXPECT_EQ(row_text(29, 9, 11), " Mark/Edit ") << "the bar on the last row";
    EXPECT_EQ(row_text(0, 3, 5), "Title");
    EXPECT_EQ(row_text(1, 35, 10), "User Flags");
    EXPECT_EQ(row_text(2, 1, 5), "row 0");
    EXPECT_EQ(row_text(20, 1, 6), "row 18") << "the rows kept";
    EXPECT_EQ(screen.cells[21][0].ch, 200) << "the bottom border moved up, double as it was";
    EXPECT_EQ(screen.cells[21][79].ch, 188);
    EXPECT_EQ(screen.cells[21][40].ch, 205);

    ASSERT_TRUE(wn_fit_screen(40));
    EXPECT_EQ(wn_info(list).height, 29);
    EXPECT_EQ(row_text(20, 1, 6), "row 18");
    for (int r = 21; r <= 30; ++r) {
        EXPECT_EQ(row_text(r, 1, 78), std::string(78, ' ')) << "gained row " << r << " is blank";
        EXPECT_EQ(screen.cells[r][1].attr, 0x0E);
        EXPECT_EQ(screen.cells[r][0], (Cell{186, 0x09})) << "side border of row " << r;
        EXPECT_EQ(screen.cells[r][79], (Cell{186, 0x09}));
    }
    EXPECT_EQ(screen.cells[31][0].ch, 200);
    EXPECT_EQ(row_text(39, 9, 11), " Mark/Edit ");
    EXPECT_EQ(screen.cells[35][9], Cell{}) << "below the list nothing but the base";
    EXPECT_FALSE(wn_fit_screen(40)) << "the same height changes nothing";
}

// A window of the plain open stays where it is while it fits, and moves up as far as it must.
TEST_F(WindowFitTest, AWindowAtTheTopMovesUpOnlyToFit)
{
    prepare(40);
    const int h = wn_open(0, 30, 5, 10, 3, 0x07, 0x07);
    wn_puts(h, 0, 0, "kept");
    wn_fit_screen(36);
    EXPECT_EQ(wn_info(h).row, 30);
    wn_fit_screen(25);
    EXPECT_EQ(wn_info(h).row, 20);
    EXPECT_EQ(row_text(21, 6, 4), "kept");
    wn_fit_screen(40);
    EXPECT_EQ(wn_info(h).row, 30);
}

// The hardware cursor goes with the window it was placed in; one a closing window saved comes
// back moved as well.
TEST_F(WindowFitTest, TheCursorFollowsItsWindow)
{
    prepare(40);
    const int list = wn_open_anchored(ANCHOR_STRETCH, 0, 1, 0, 78, 14, 0x0E, 0x09);
    const int prompt = wn_open_anchored(ANCHOR_BOTTOM, 0, 13, 18, 16, 1, 0x71, 0x71);
    wn_locate(prompt, 0, 13);
    wn_fixcsr(prompt);
    EXPECT_EQ(screen.cursor_row, 29);
    EXPECT_EQ(screen.cursor_col, 32);
    wn_fit_screen(30);
    EXPECT_EQ(screen.cursor_row, 19);
    EXPECT_EQ(screen.cursor_col, 32);
    EXPECT_TRUE(screen.cursor_shown);
    wn_close(prompt);

    wn_locate(list, 17, 33);
    wn_fixcsr(list);
    const int help = wn_open_anchored(ANCHOR_BOTTOM, 0, 2, 7, 64, 19, 0x71, 0x71);
    EXPECT_FALSE(screen.cursor_shown);
    wn_move_cursor_row(list, 17, 14);  // the list scrolled under the help
    wn_fit_screen(40);
    wn_close(help);
    EXPECT_TRUE(screen.cursor_shown);
    EXPECT_EQ(screen.cursor_row, 1 + 1 + 14);
    EXPECT_EQ(screen.cursor_col, 34);
    wn_move_cursor_row(list, 3, 5);
    EXPECT_EQ(screen.cursor_row, 16) << "a cursor on another row stays";
}

int redraws = 0;
int redraw_window = 0;
void redraw_list()
{
    ++redraws;
    wn_puts(redraw_window, 0, 0, "redrawn");
}

// The program's redraw writes into a window below a prompt: the prompt stays in front, whole.
TEST_F(WindowFitTest, TheRedrawAfterAResizeKeepsTheWindowsOrder)
{
    prepare(25);
    redraws = 0;
    redraw_window = wn_open_anchored(ANCHOR_STRETCH, 0, 1, 0, 78, 14, 0x0E, 0x09);
    const int box = wn_open_anchored(ANCHOR_BOTTOM, 0, 0, 14, 50, 5, 0x74, 0x74);
    wn_puts(box, 0, 0, "Quit Now (Y/N)?");
    on_screen_fit(redraw_list);
    wn_fit_screen(40);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(wn_front(), box);
    EXPECT_EQ(row_text(16, 15, 15), "Quit Now (Y/N)?");
    EXPECT_EQ(row_text(2, 1, 7), "redrawn");
    EXPECT_EQ(screen.cells[15][14].ch, 218) << "the box's border over the list";
    EXPECT_EQ(screen.cells[21][65].ch, 217);
}

}  // namespace
