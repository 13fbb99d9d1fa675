// Mark by flag: the prompt, how the entry names a flag, which users get marked, and the screen after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_board.hpp"
#include "commands/mark_by_flag.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"

namespace {

using namespace cmdtest;

// Flag bytes chosen so that each flag tested splits the users differently.
std::vector<board_user> board()
{
    // Flag 1 of a byte is bit 0 and flag 8 is bit 7, so B3 is 0x04 and D8 is 0x80. The bytes 0xFB,
    // 0xFE and 0x7F each lack just the tested bit, which catches a test of the whole byte in place
    // of one flag.
    return {
        {10, 0x01, 0xFB, 0x00, 0x80},  // A1 set; B3 clear with every other B flag set
        {20, 0x00, 0x04, 0xFF, 0x80},  // B3 set
        {30, 0xFF, 0xFF, 0xFF, 0xFF},  // everything set
        {40, 0xFE, 0x00, 0x01, 0x7F},  // A1 clear with every other A flag set; D8 clear
        {50, 0x03, 0x00, 0x00, 0x80},
    };
}

// Window handles of the two open pull-downs, kept so that a test can tell which of them is in
// front afterwards.
struct Started {
    int mark_edit = 0, mark_selected = 0;
};

// The board started, with the Mark/Edit and Mark Selected Users pull-downs open over the list.
Started start_with_menus(const Bytes& marks_before)
{
    // The marks are written straight into memory after the start, so the list has to be drawn
    // again to show them. The pull-downs open after that, Mark/Edit first, so that both lie over
    // the list with Mark Selected Users on top.
    Started s;
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed start is
    // reported here and the caller still goes on.
    EXPECT_TRUE(start_board(records_of(board())));
    set_marks(marks_before);
    draw_user_list();
    s.mark_edit = open_mark_edit();
    s.mark_selected = open_pull_down(menus.mark_selected_table, MARK_SELECTED_WINDOW);
    return s;
}

// Runs the prompt from scripted keys for flags set (which 1) and reset (which 0). The case of the
// letter does not matter, and Esc, Tab or an arrow ends a complete entry just as Enter does.
TEST(MarkByFlag, FlagsNamedMarkTheirUsers)
{
    const Bytes none = {0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        Keys keys;
        int which;
        Bytes before, after;
    } cases[] = {
        {"A1 set", keys({typed("A1"), {KEY_WORD_ENTER}}), 1, none, {5, 0, 5, 0, 5}},
        {"a1 names A1", keys({typed("a1"), {KEY_WORD_ENTER}}), 1, none, {5, 0, 5, 0, 5}},
        {"A1 reset", keys({typed("A1"), {KEY_WORD_ENTER}}), 0, none, {0, 5, 0, 5, 0}},
        {"B3 reset marks a user whose other B flags are all set",
         keys({typed("B3"), {KEY_WORD_ENTER}}),
         0,
         none,
         {5, 0, 0, 5, 5}},
        {"c1 set", keys({typed("c1"), {KEY_WORD_ENTER}}), 1, none, {0, 5, 5, 5, 0}},
        {"d8 set", keys({typed("d8"), {KEY_WORD_ENTER}}), 1, none, {5, 5, 5, 0, 5}},
        {"D8 reset", keys({typed("D8"), {KEY_WORD_ENTER}}), 0, none, {0, 0, 0, 5, 0}},
        {"Esc after B3 marks as Enter does", keys({typed("B3"), {KEY_WORD_ESC}}), 0, none, {5, 0, 0, 5, 5}},
        {"Tab after B3", keys({typed("B3"), {KEY_WORD_TAB}}), 0, none, {5, 0, 0, 5, 5}},
        {"Shift+Tab after B3", keys({typed("B3"), {KEY_WORD_SHIFT_TAB}}), 0, none, {5, 0, 0, 5, 5}},
        {"Up after B3", keys({typed("B3"), {KEY_WORD_UP}}), 0, none, {5, 0, 0, 5, 5}},
        {"Down after B3", keys({typed("B3"), {KEY_WORD_DOWN}}), 0, none, {5, 0, 0, 5, 5}},
        {"marks are only added; the changed bit is kept",
         keys({typed("A1"), {KEY_WORD_ENTER}}),
         1,
         {2, 1, 4, 6, 0},
         {7, 1, 5, 6, 5}},
        {"a user already marked stays marked when it does not match",
         keys({typed("A1"), {KEY_WORD_ENTER}}),
         0,
         {1, 0, 5, 0, 3},
         {1, 5, 5, 5, 3}},
        {"a corrected entry",
         keys({typed("Bx"), {KEY_WORD_BACKSPACE}, typed("A1"), {KEY_WORD_ENTER}}),
         1,
         none,
         {5, 0, 5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        Started s = start_with_menus(c.before);
        // Taken before the command so that the comparison afterwards shows that marking leaves the
        // user records themselves alone.
        Bytes table = user_table_bytes();
        // As the Mark Selected Users loop runs it: a flag named raises the Mark/Edit pull-down.
        ASSERT_TRUE(run_with_keys(c.keys, [&] {
            if (mark_by_flag(c.which)) raise_mark_edit_menu();
        }));
        // A match ORs 5, the on and previous bits, into the mark. For A1 set, {2, 1, 4, 6, 0}
        // becomes {7, 1, 5, 6, 5}: users 0, 2 and 4 match, while users 1 and 3 keep what they had.
        EXPECT_EQ(marks(), c.after);
        EXPECT_EQ(users.users_dirty, 0);
        EXPECT_EQ(user_table_bytes(), table);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, mark_glyph(c.after[size_t(i)]))
                << "user " << i;
        // The cursor row is highlighted again, the user list being in front.
        EXPECT_EQ(screen.cells[USER_ROW0][FLAG_COLUMN[3]].attr, HIGHLIGHT);
        EXPECT_EQ(screen.cells[USER_ROW0 + 1][FLAG_COLUMN[3]].attr, LIST);
        // The Mark/Edit pull-down is in front, whole: over the list rows just drawn and over
        // the Mark Selected Users pull-down, until that one's loop writes its bar again.
        EXPECT_EQ(wn_front(), s.mark_edit);
        // last is the index of the final item, hence the inclusive bound. Item positions are
        // relative to row 10, column 13, and the texts are 22 columns wide; any sub-menu cell
        // still in front would break the comparison.
        for (int i = 0; i <= menus.mark_edit_table.last; ++i) {
            const menu_item& item = menus.mark_edit_table.items[i];
            EXPECT_EQ(screen_row(10 + item.row, 13 + item.column, 22), item.text);
        }
        // These columns lie right of the sub-menu, where the freshly drawn list row would show
        // through if the pull-down had not been raised after the redraw.
        for (int col = 29; col <= 34; ++col) EXPECT_EQ(screen.cells[12][col].attr, menu_attr()) << col;
    }
}

// Covers the neighbours of the valid range, such as E1, A0 and A9 around A to D and 1 to 8, and
// incomplete entries. An entry refused here closes the prompt without asking again.
TEST(MarkByFlag, EntriesThatNameNoFlagLeaveEverythingAsItWas)
{
    struct Case {
        const char* what;
        Keys keys;
    } cases[] = {
        {"E1", keys({typed("E1"), {KEY_WORD_ENTER}})},
        {"e1", keys({typed("e1"), {KEY_WORD_ENTER}})},
        {"A0", keys({typed("A0"), {KEY_WORD_ENTER}})},
        {"A9", keys({typed("A9"), {KEY_WORD_ENTER}})},
        {"D9", keys({typed("D9"), {KEY_WORD_ENTER}})},
        {"@1, the code before A", keys({typed("@1"), {KEY_WORD_ENTER}})},
        {"`1, a before A with bit 5", keys({typed("`1"), {KEY_WORD_ENTER}})},
        {"a digit first", keys({typed("11"), {KEY_WORD_ENTER}})},
        {"Enter on the empty field", {KEY_WORD_ENTER}},
        {"Esc on the empty field", {KEY_WORD_ESC}},
        {"a letter alone", keys({typed("B"), {KEY_WORD_ENTER}})},
        {"a blank before the digit", keys({typed(" 1"), {KEY_WORD_ENTER}})},
        {"A blank in the digit place", keys({typed("A "), {KEY_WORD_ENTER}})},
        {"a plus sign in the digit place", keys({typed("A+"), {KEY_WORD_ENTER}})},
        {"a minus sign in the digit place", keys({typed("C-"), {KEY_WORD_ENTER}})},
    };
    // Mixes marked and unmarked users, so a mark wrongly added and a mark wrongly cleared would
    // both show.
    const Bytes before = {1, 0, 4, 2, 0};
    for (const Case& c : cases) {
        // Reset needs its own run: a bad entry read as a clear flag would mark users there and yet
        // pass with set.
        for (int which : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (which ? ", flag set" : ", flag reset"));
            BoardDir dir;
            Started s = start_with_menus(before);
            // Taken with both pull-downs open and before the prompt appears, so it also covers the
            // cells the prompt window hides for a while.
            ScreenShot was = shot();
            ASSERT_TRUE(run_with_keys(c.keys, [&] {
                if (mark_by_flag(which)) raise_mark_edit_menu();
            }));
            EXPECT_EQ(marks(), before);
            EXPECT_EQ(first_difference(was), "") << "the screen is left as the prompt found it";
            // Raising would have put the Mark/Edit pull-down in front, so this also shows that
            // mark_by_flag returned false.
            EXPECT_EQ(wn_front(), s.mark_selected);
        }
    }
}

// Marking redraws the user list, and the redraw must not light the cursor row while the flag list
// is the active one.
TEST(MarkByFlag, CursorRowHighlightedOnlyWithTheUserListInFront)
{
    for (bool flags_in_front : {false, true}) {
        SCOPED_TRACE(flags_in_front ? "flag list in front" : "user list in front");
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(board())));
        // Two steps down put the cursor on user 2, so the highlight is tested away from the first
        // row.
        for (int i = 0; i < 2; ++i)
            scroll_step(1, users.last_user, lists.user_min, lists.current_user, lists.user_top,
                        lists.user_bottom, USER_SPAN);
        if (flags_in_front) activate_flag_list(0);
        open_mark_edit();
        ASSERT_TRUE(run_with_keys(keys({typed("D8"), {KEY_WORD_ENTER}}), [] { mark_by_flag(1); }));
        for (int i = 0; i < 5; ++i) {
            uint8_t want = (!flags_in_front && i == 2) ? HIGHLIGHT : LIST;
            // User 2 is the cursor row; with the flag list in front even that row must have the
            // plain list colour.
            EXPECT_EQ(screen.cells[USER_ROW0 + i][FLAG_COLUMN[2]].attr, want) << "user " << i;
            // D8 is set for everyone but user 3, whose D byte is 0x7F.
            EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, i == 3 ? ' ' : '*') << "user " << i;
        }
    }
}

// The script ends after one character, which leaves the prompt open with its second place still
// empty.
TEST(MarkByFlag, PromptWindowWhileTyping)
{
    BoardDir dir;
    start_with_menus({0, 0, 0, 0, 0});
    ASSERT_TRUE(run_until_waiting(typed("b"), [] { mark_by_flag(1); }));
    // Bordered, rows 13 to 15 and columns 18 to 35.
    EXPECT_EQ(screen.cells[13][18].ch, 218);
    // 218 and 217 are the top left and bottom right corners of a single-line box in the PC
    // character set.
    EXPECT_EQ(screen.cells[15][35].ch, 217);
    EXPECT_EQ(screen.cells[13][18].attr, menu_attr());
    // The letter appears as typed, not in upper case, and the underscore marks the unfilled place.
    // The text fills columns 19 to 34, which puts the two-character field at columns 32 and 33.
    EXPECT_EQ(screen_row(14, 19, 16), " Which Flag? b_ ");
    EXPECT_EQ(screen.cells[14][20].attr, menu_attr());
    EXPECT_EQ(screen.cells[14][33].attr, highlight_attr());
}

}  // namespace
