// Mark by security level: the number asked for until it is in range, and the users it marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_board.hpp"
#include "commands/mark_by_security.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"

namespace {

// As the Mark Selected Users loop runs it: the Mark/Edit pull-down is raised after it.
void mark_by_security_from_its_menu()
{
    // No result is consulted: the pull-down is raised whether or not a user matched, unlike mark
    // by flag, where it depends on the return value.
    mark_by_security();
    raise_mark_edit_menu();
}

using namespace cmdtest;

// Levels 0, 50 twice, 32000, and two stored levels the program itself never stores.
std::vector<board_user> board()
{
    // The levels -5 and 32001 lie just outside what the prompt accepts, so no entry may mark users
    // 4 and 5.
    return {{0, 1, 0, 0, 0},  {50, 2, 0, 0, 0},    {50, 3, 0, 0, 0},  {32000, 4, 0, 0, 0},
            {-5, 5, 0, 0, 0}, {32001, 6, 0, 0, 0}, {100, 7, 0, 0, 0}, {0, 8, 0, 0, 0}};
}

// Returns the handle of the Mark/Edit pull-down alone, the window the tests expect in front at the
// end. The list is drawn before the pull-downs open so that it stays behind them.
int start_with_menus(const Bytes& marks_before)
{
    EXPECT_TRUE(start_board(records_of(board())));
    set_marks(marks_before);
    draw_user_list();
    int mark_edit = open_mark_edit();
    open_pull_down(menus.mark_selected_table, MARK_SELECTED_WINDOW);
    return mark_edit;
}

// An empty field counts as level 0, even when ended with Esc, so leaving the prompt that way still
// marks users 0 and 7. There is no key here that cancels the command.
TEST(MarkBySecurity, LevelsTypedAndTheUsersMarked)
{
    const Bytes none(8, 0);
    // A match ORs 5 into the mark; both users who share a level must get it, not just the first
    // one found.
    const Bytes at_0 = {5, 0, 0, 0, 0, 0, 0, 5}, at_50 = {0, 5, 5, 0, 0, 0, 0, 0};
    // A refused number stays in the field, so the script must erase it before typing the next: two
    // characters for -5, five for 32001 or 99999.
    const Keys erase2 = repeat(KEY_WORD_BACKSPACE, 2), erase5 = repeat(KEY_WORD_BACKSPACE, 5);
    struct Case {
        const char* what;
        Keys keys;
        Bytes before, after;
    } cases[] = {
        {"Enter on the empty field reads as 0", {KEY_WORD_ENTER}, none, at_0},
        {"Esc on the empty field reads as 0", {KEY_WORD_ESC}, none, at_0},
        {"Tab on the empty field reads as 0", {KEY_WORD_TAB}, none, at_0},
        {"50", keys({typed("50"), {KEY_WORD_ENTER}}), none, at_50},
        {"50 ended with Esc", keys({typed("50"), {KEY_WORD_ESC}}), none, at_50},
        {"50 ended with Up", keys({typed("50"), {KEY_WORD_UP}}), none, at_50},
        {"a blank before 50", keys({typed(" 50"), {KEY_WORD_ENTER}}), none, at_50},
        {"a plus sign before 50", keys({typed("+50"), {KEY_WORD_ENTER}}), none, at_50},
        {"leading zeros", keys({typed("00050"), {KEY_WORD_ENTER}}), none, at_50},
        {"a lone minus sign reads as 0", keys({typed("-"), {KEY_WORD_ENTER}}), none, at_0},
        {"-5 is asked again, then 50",
         keys({typed("-5"), {KEY_WORD_ENTER}, erase2, typed("50"), {KEY_WORD_ENTER}}), none, at_50},
        {"32001 is asked again, then 50",
         keys({typed("32001"), {KEY_WORD_ENTER}, erase5, typed("50"), {KEY_WORD_ENTER}}), none, at_50},
        {"a refused number ended with Esc is asked again too",
         keys({typed("99999"), {KEY_WORD_ESC}, erase5, typed("50"), {KEY_WORD_ENTER}}), none, at_50},
        {"32000 does not match a stored 32001",
         keys({typed("32000"), {KEY_WORD_DOWN}}),
         none,
         {0, 0, 0, 5, 0, 0, 0, 0}},
        {"100", keys({typed("100"), {KEY_WORD_ENTER}}), none, {0, 0, 0, 0, 0, 0, 5, 0}},
        {"marks are only added; other bits stay",
         keys({typed("50"), {KEY_WORD_ENTER}}),
         {2, 1, 0, 0, 4, 0, 6, 0},
         {2, 5, 5, 0, 4, 0, 6, 0}},
        {"a level nobody has changes no mark",
         keys({typed("7"), {KEY_WORD_ENTER}}),
         {1, 0, 2, 0, 4, 0, 0, 7},
         {1, 0, 2, 0, 4, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        int mark_edit = start_with_menus(c.before);
        Bytes table = user_table_bytes();
        ASSERT_TRUE(run_with_keys(c.keys, mark_by_security_from_its_menu));
        // With 50 entered, {2, 1, 0, 0, 4, 0, 6, 0} becomes {2, 5, 5, 0, 4, 0, 6, 0}: users 1 and
        // 2 gain the bits, and the rest keep theirs.
        EXPECT_EQ(marks(), c.after);
        EXPECT_EQ(users.users_dirty, 0);
        // Marking must not alter the records, so their bytes are compared as a whole with the copy
        // taken beforehand.
        EXPECT_EQ(user_table_bytes(), table);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, mark_glyph(c.after[size_t(i)]))
                << "user " << i;
        EXPECT_EQ(screen.cells[USER_ROW0][NAME_COLUMN].attr, HIGHLIGHT);
        EXPECT_EQ(screen.cells[USER_ROW0 + 1][NAME_COLUMN].attr, LIST);
        EXPECT_EQ(wn_front(), mark_edit) << "the Mark/Edit pull-down comes to the front, match or not";
        // Row 12 is also covered by the Mark Selected Users pull-down, so its text shows that the
        // raised window was really drawn in front.
        EXPECT_EQ(screen_row(12, 13, 22), " Mark Previous        ");
    }
}

// Makes stale screen contents on purpose and then enters a level nobody has; the new mark and
// level can reach the screen only through the redraw.
TEST(MarkBySecurity, NoMatchStillRedrawsTheList)
{
    for (bool flags_in_front : {false, true}) {
        SCOPED_TRACE(flags_in_front ? "flag list in front" : "user list in front");
        BoardDir dir;
        EXPECT_TRUE(start_board(records_of(board())));
        if (flags_in_front) activate_flag_list(0);
        // Changes the list has not shown yet.
        fixture_marks()[2] = MARK_CHANGED;
        // User 1 was drawn with level 50, so 12345 appears only if its row is drawn again.
        fixture_set_level(1, 12345);
        int mark_edit = open_mark_edit();
        ASSERT_TRUE(run_with_keys(keys({typed("7"), {KEY_WORD_ENTER}}), mark_by_security_from_its_menu));
        // Glyph 26 stands for a user with the changed bit and no mark.
        EXPECT_EQ(screen.cells[USER_ROW0 + 2][MARK_COLUMN].ch, 26);
        EXPECT_EQ(screen_row(USER_ROW0 + 1, LEVEL_COLUMN, 5), "12345");
        // The redraw highlights the cursor row only while the user list is the active one.
        EXPECT_EQ(screen.cells[USER_ROW0][NAME_COLUMN].attr, flags_in_front ? LIST : HIGHLIGHT);
        EXPECT_EQ(wn_front(), mark_edit);
    }
}

// Numbers below 0 or above 32000 keep the prompt open with the text still in the field. -0001 is
// refused as well, since it reads as -1.
TEST(MarkBySecurity, RefusedNumberComesBackForCorrection)
{
    struct Case {
        const char* typed_text;
        const char* field_after;
    } cases[] = {{"-5", "-5___"}, {"32001", "32001"}, {"99999", "99999"}, {"-0001", "-0001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed_text);
        BoardDir dir;
        start_with_menus(Bytes(8, 0));
        // mark_by_security is run directly because it does not return here: the script ends while
        // the field is being asked again.
        ASSERT_TRUE(run_until_waiting(keys({typed(c.typed_text), {KEY_WORD_ENTER}}), mark_by_security));
        // The typed text plus one Enter, so three keys for -5. This proves that the Enter was
        // taken and that the wait belongs to the second asking.
        EXPECT_EQ(scripted.next_key, std::char_traits<char>::length(c.typed_text) + 1);
        // The prompt window: bordered, rows 14 to 16 and columns 11 to 35.
        EXPECT_EQ(screen.cells[14][11].ch, 218);
        EXPECT_EQ(screen.cells[16][35].ch, 217);
        // The label fills columns 12 to 28, the five-place field 29 to 33 and a blank 34. Unused
        // places show underscores, so -5 comes back as -5___.
        EXPECT_EQ(screen_row(15, 12, 23), " Security Level? " + std::string(c.field_after) + " ");
        EXPECT_EQ(screen.cells[15][29].attr, highlight_attr());
        EXPECT_EQ(marks(), Bytes(8, 0)) << "nothing is marked while the field is asked again";
    }
}

}  // namespace
