/*
 * Opens, overlaps, writes to and closes text windows, then checks the cells and the cursor of the
 * one global screen they are drawn on. wn_open gives a handle, or 0 when it refuses, and the other
 * calls take that handle with positions counted from the window's interior. With a border,
 * interior cell (0,0) lies one row down and one column right of the outer corner, which accounts
 * for most offsets in the expected positions. The order of the windows matters too, as writing to
 * one brings it to the front.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "support/program_state.hpp"

namespace {

std::string row_text(int row, int col, int length)
{
    // Room for a full screen row and the terminator, so length must not exceed SCREEN_COLS.
    char buf[SCREEN_COLS + 1];
    screen_text(row, col, length, buf);
    return buf;
}

// A screen snapshot to compare the whole 25x80 cells with.
struct Snapshot {
    Cell cells[SCREEN_ROWS][SCREEN_COLS];
    // Copies the screen at the moment of construction, so a bare Snapshot() stands for the screen
    // as it is now. The cursor is not part of it.
    Snapshot() { std::memcpy(cells, screen.cells, sizeof cells); }
    bool operator==(const Snapshot& o) const { return std::memcmp(cells, o.cells, sizeof cells) == 0; }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_all_state();
        prepare_display(0);
    }
};

TEST_F(WindowTest, OpenDrawsBorderAndClearsInterior)
{
    int h = wn_open(0, 2, 3, 4, 2, 0x1E, 0x4F);
    ASSERT_NE(h, 0);
    // Outer corner (2,3), interior 4x2, one border cell per side: covers rows 2-5, cols 3-8.
    EXPECT_EQ(screen.cells[2][3].ch, 218);
    EXPECT_EQ(screen.cells[2][8].ch, 191);
    EXPECT_EQ(screen.cells[5][3].ch, 192);
    EXPECT_EQ(screen.cells[5][8].ch, 217);
    EXPECT_EQ(screen.cells[2][5].ch, 196);
    EXPECT_EQ(screen.cells[3][3].ch, 179);
    EXPECT_EQ(screen.cells[4][8].ch, 179);
    EXPECT_EQ(screen.cells[2][3].attr, 0x4F);
    for (int r = 3; r <= 4; ++r)
        for (int c = 4; c <= 7; ++c) EXPECT_EQ(screen.cells[r][c], (Cell{' ', 0x1E}));
    // The reset leaves every cell equal to a default Cell, so this shows that the drawing stopped
    // at the border.
    EXPECT_EQ(screen.cells[6][3], Cell{});  // just outside stays base
    EXPECT_EQ(screen.cells[2][9], Cell{});
    EXPECT_FALSE(screen.cursor_shown);
    // The window's own cursor counts from its interior and exists even while the hardware cursor
    // is hidden.
    WindowInfo info = wn_info(h);
    EXPECT_EQ(info.cursor_row, 0);
    EXPECT_EQ(info.cursor_col, 0);
}

// Without a border the given corner is already the interior, so column 9 is screen column 9, and
// 80 columns fit the screen exactly. A border would need 82.
TEST_F(WindowTest, BorderlessWindowCoversOnlyItsInterior)
{
    int h = wn_open(NO_BORDER_PAGE, 24, 0, 80, 1, 0x71, 0x71);
    ASSERT_NE(h, 0);
    wn_puts(h, 0, 9, "Hi");
    EXPECT_EQ(row_text(24, 9, 2), "Hi");
    EXPECT_EQ(screen.cells[24][0], (Cell{' ', 0x71}));
    EXPECT_EQ(screen.cells[23][0], Cell{});
}

// A bordered window takes up two rows and two columns more than its interior: 4 rows from row 20
// need 6 and would end at row 25, one past the last. An empty width is refused as well.
TEST_F(WindowTest, OpenRefusesWhatDoesNotFitOrTooManyWindows)
{
    EXPECT_EQ(wn_open(0, 20, 0, 10, 4, 7, 7), 0);  // rows 20..25 past the bottom
    EXPECT_EQ(wn_open(0, 0, 70, 9, 1, 7, 7), 0);   // columns 70..80 past the right
    EXPECT_EQ(wn_open(0, 0, 0, 0, 1, 7, 7), 0);
    EXPECT_NE(wn_open(0, 22, 68, 10, 1, 7, 7), 0);  // exactly fits rows 22-24, cols 68-79
    // Starts at 1 for the window just opened; the three refused ones must not have used up a
    // place.
    int opened = 1;
    while (wn_open(NO_BORDER_PAGE, 0, 0, 1, 1, 7, 7) != 0) ++opened;
    // The small windows all lie on the same cell, so lack of space never stops the loop, only the
    // limit on open windows.
    EXPECT_EQ(opened, MAX_WINDOWS);
}

// The title starts at col + (width + 2) / 2 - length / 2, with whole-number division. For
// "Messages" that is 44 + 36 / 2 - 8 / 2 = 58.
TEST_F(WindowTest, TitleIsCentredByFormulaAndOmittedWhenTooLong)
{
    struct Case {
        int col, width;
        const char* title;
        int expected_col;
    } cases[] = {
        {0, 78, "User Flags", 35},
        {0, 42, "Flag Names", 17},
        {44, 34, "Messages", 58},
        {10, 3, "ABCDE", 10 + 5 / 2 - 5 / 2},  // exactly width+2 long: shown
    };
    for (const Case& c : cases) {
        reset_all_state();
        int h = wn_open(0, 1, c.col, c.width, 2, 0x0E, 0x09);
        wn_title(h, c.title);
        int length = int(std::strlen(c.title));
        EXPECT_EQ(row_text(1, c.expected_col, length), c.title) << c.title;
        EXPECT_EQ(screen.cells[1][c.expected_col].attr, 0x09);
    }
    reset_all_state();
    int h = wn_open(0, 1, 10, 3, 2, 0x0E, 0x09);
    wn_title(h, "ABCDEF");  // longer than width+2: omitted
    // The plain top border in hex: corner, three line characters, corner. Not even a shortened
    // title is written.
    EXPECT_EQ(row_text(1, 10, 5), "\xDA\xC4\xC4\xC4\xBF");
}

// Window a covers rows 2 to 6 and columns 2 to 13, b rows 3 to 7 and columns 5 to 16, so each has
// cells the other does not reach. Bringing a to the front has to redraw the text b had covered,
// not just the row being written.
TEST_F(WindowTest, WritingBringsWindowToFrontAndCloseRestoresWhatItCovered)
{
    Snapshot blank;
    int a = wn_open(0, 2, 2, 10, 3, 0x07, 0x07);
    wn_puts(a, 0, 0, "AAAAAAAAAA");
    Snapshot with_a;
    int b = wn_open(0, 3, 5, 10, 3, 0x70, 0x70);
    wn_puts(b, 0, 0, "BBBBBBBBBB");
    EXPECT_EQ(screen.cells[3][6].ch, 196);  // b's top border covers a's first row from column 5
    EXPECT_EQ(screen.cells[4][6].ch, 'B');
    EXPECT_EQ(wn_front(), b);
    wn_puts(a, 1, 0, "a");  // a write brings a back in front, whole
    EXPECT_EQ(wn_front(), a);
    EXPECT_EQ(screen.cells[3][6].ch, 'A');
    EXPECT_EQ(screen.cells[4][3].ch, 'a');
    // Closes the window at the back: only the cells that a does not cover may change.
    wn_close(b);
    EXPECT_EQ(screen.cells[6][14].ch, ' ');  // b's lower-right area back to base
    EXPECT_EQ(screen.cells[6][14].attr, DEFAULT_ATTR);
    wn_close(a);
    EXPECT_TRUE(Snapshot() == blank);
    (void)with_a;
}

// The windows change order between opening and closing and are closed c, b, a. What lies beneath a
// window at closing is then not what lay there at opening, so putting back cells saved at opening
// would leave remains of other windows behind.
TEST_F(WindowTest, CloseRestoresAfterOthersOpenedRaisedAndClosedInBetween)
{
    int base = wn_open(0, 0, 0, 78, 20, 0x0E, 0x09);
    wn_puts(base, 5, 5, "underneath");
    // Taken with the base window and its text in place, so that text must reappear as well.
    Snapshot before;
    int a = wn_open(0, 3, 3, 20, 8, 0x71, 0x71);
    int b = wn_open(0, 6, 10, 20, 8, 0x74, 0x74);
    int c = wn_open(0, 1, 15, 10, 3, 0x17, 0x17);
    wn_activate(a);
    wn_puts(b, 0, 0, "b again");
    wn_close(c);
    wn_activate(a);
    wn_close(b);
    wn_close(a);
    EXPECT_TRUE(Snapshot() == before);
}

// Window b is raised again before wn_clr and wn_title; otherwise a would already be in front and
// those checks would prove nothing.
TEST_F(WindowTest, SyncIsTheOnlyOperationThatDoesNotRaise)
{
    int a = wn_open(0, 2, 2, 10, 3, 0x07, 0x07);
    int b = wn_open(0, 2, 2, 10, 3, 0x70, 0x70);
    wn_sync(a, 0);
    EXPECT_EQ(wn_front(), b);
    wn_locate(a, 0, 0);
    EXPECT_EQ(wn_front(), a);
    wn_activate(b);
    wn_clr(a);
    EXPECT_EQ(wn_front(), a);
    wn_activate(b);
    wn_title(a, "x");
    EXPECT_EQ(wn_front(), a);
}

// A newline moves down before the text is written, so four lines land on interior rows 1 to 4,
// screen rows 19 to 22, and row 0 stays blank. From the fifth on the cursor is already on the last
// row, and each newline scrolls the interior up by one.
TEST_F(WindowTest, PrintfFollowsNewlinesScrollsAndCutsLongLines)
{
    int h = wn_open(0, 17, 44, 34, 5, 0x71, 0x71);
    for (int i = 1; i <= 4; ++i) wn_printf(h, "\n  %s", "USERS.BBS Updated");
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(row_text(18 + r, 45, 19), "  USERS.BBS Updated") << r;
    EXPECT_EQ(row_text(18, 45, 34), std::string(34, ' '));
    wn_printf(h, "\n  %s", "fifth");
    EXPECT_EQ(row_text(18, 45, 19), "  USERS.BBS Updated");  // blank top row scrolled away
    EXPECT_EQ(row_text(22, 45, 7), "  fifth");
    wn_printf(h, "\n  %s", "sixth");
    // Now the second of the four equal lines, as the first has scrolled off.
    EXPECT_EQ(row_text(18, 45, 19), "  USERS.BBS Updated");
    EXPECT_EQ(row_text(21, 45, 7), "  fifth");
    EXPECT_EQ(row_text(22, 45, 7), "  sixth");
    // A line longer than the interior is cut at the border, which stays intact.
    wn_printf(h, "\n%s", std::string(40, 'z').c_str());
    EXPECT_EQ(row_text(22, 45, 34), std::string(34, 'z'));
    EXPECT_EQ(screen.cells[22][79].ch, 179);
    EXPECT_EQ(screen.cells[22][45].attr, 0x71);
}

TEST_F(WindowTest, ClearBlanksInteriorAndHomesTheCursor)
{
    int h = wn_open(0, 17, 44, 34, 5, 0x71, 0x71);
    wn_printf(h, "one\ntwo\nthree");
    wn_clr(h);
    for (int r = 18; r <= 22; ++r) EXPECT_EQ(row_text(r, 45, 34), std::string(34, ' '));
    // No position is given, so the 'x' shows where the window's cursor is: at the first interior
    // cell, screen row 18, column 45.
    wn_printf(h, "x");
    EXPECT_EQ(screen.cells[18][45].ch, 'x');
}

TEST_F(WindowTest, PutsCutsAtTheRightEdgeAndKeepsAttributes)
{
    int h = wn_open(0, 1, 0, 10, 3, 0x0E, 0x09);
    // Columns 7 to 9 are left of the ten, so three characters fit and the border at screen column
    // 11 survives.
    wn_puts(h, 0, 7, "abcdef");
    EXPECT_EQ(row_text(2, 8, 3), "abc");
    EXPECT_EQ(screen.cells[2][11].ch, 179);
    wn_putsa(h, 1, 0, "hi", 0x71);
    EXPECT_EQ(screen.cells[3][1], (Cell{'h', 0x71}));
    wn_putca(h, 2, 9, 26, 0x17);
    EXPECT_EQ(screen.cells[4][10], (Cell{26, 0x17}));
    // The interior has rows 0 to 2; row 3 would hit the bottom border on screen row 5.
    wn_puts(h, 3, 0, "off");  // a row outside the interior writes nothing
    EXPECT_EQ(screen.cells[5][1].ch, 196);
    const uint8_t bytes[3] = {0, 27, 7};
    // The length is passed along because a zero byte among the data cannot mark its end.
    wn_putn(h, 1, 4, bytes, 3);  // zero and control bytes are stored as they are
    EXPECT_EQ(screen.cells[3][5].ch, 0);
    EXPECT_EQ(screen.cells[3][6].ch, 27);
    EXPECT_EQ(screen.cells[3][7].attr, 0x0E);
}

// wn_locate sets the window's own cursor, and wn_fixcsr carries it to the hardware one: row 1 + 1
// + 3 = 5, column 0 + 1 + 32 = 33.
TEST_F(WindowTest, LocateAndFixcsrPlaceTheHardwareCursor)
{
    int h = wn_open(0, 1, 0, 78, 14, 0x0E, 0x09);
    wn_locate(h, 3, 32);
    wn_fixcsr(h);
    EXPECT_TRUE(screen.cursor_shown);
    EXPECT_EQ(screen.cursor_row, 5);
    EXPECT_EQ(screen.cursor_col, 33);
    int menu = wn_open(0, 9, 12, 22, 12, 0x71, 0x71);
    // Turns off the link between this window's writing and the hardware cursor.
    wn_sync(menu, 0);
    wn_printf(menu, "text");
    EXPECT_EQ(screen.cursor_row, 5);  // not synchronised: the cursor stays
    wn_close(menu);
    EXPECT_TRUE(screen.cursor_shown);  // close puts the cursor back as it was
    EXPECT_EQ(screen.cursor_col, 33);
}

// The whole border is drawn anew, including the cells the title occupied, so a title that should
// stay has to be written after wn_dborder. The bottom border lies on row 1 + 14 + 1 = 16.
TEST_F(WindowTest, DborderRedrawsBorderOverTheTitle)
{
    int h = wn_open(0, 1, 0, 78, 14, 0x0E, 0x09);
    wn_title(h, "User Flags");
    wn_dborder(h, 201, 187, 205, 186, 200, 188);  // kit order: vertical before lower corners
    EXPECT_EQ(screen.cells[1][0].ch, 201);
    EXPECT_EQ(screen.cells[1][79].ch, 187);
    EXPECT_EQ(screen.cells[1][35].ch, 205);  // title overwritten
    EXPECT_EQ(screen.cells[5][0].ch, 186);
    EXPECT_EQ(screen.cells[16][0].ch, 200);
    EXPECT_EQ(screen.cells[16][79].ch, 188);
}

}  // namespace
