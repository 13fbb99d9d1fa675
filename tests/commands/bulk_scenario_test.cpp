// The typical piece of work through the menus: mark the users with A1, choose B Flags, Update
// Flags, write the users and quit. The screen is checked where the program waits after each step,
// and the file at the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_board.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "menu/menus.hpp"
#include "support/data_state.hpp"

namespace {

using namespace cmdtest;

constexpr uint8_t BAR = 0x17;  // the menu attribute with its colours swapped
// User 14 lies below the thirteen rows in view (users 0 to 12), so it shows that marking, updating
// and writing also reach a user who is not on the screen.
const int A1_USERS[] = {0, 3, 7, 14};

bool has_a1(int i)
{
    for (int u : A1_USERS)
        if (u == i) return true;
    return false;
}

// Sixteen users, three past the first view; the A1 users have different B bytes, one already
// all set; user 9 has a level that shows where the Mark/Edit pull-down stands.
std::vector<Bytes> board()
{
    std::vector<board_user> rows;
    for (int i = 0; i < 16; ++i) {
        // Bit 0 is flag A1 and the higher bits vary with the user: user 3 gets 0x0D, user 5 gets
        // 0x4A. The 0xFE mask keeps bit 0 clear for users outside A1_USERS.
        uint8_t a = has_a1(i) ? uint8_t(0x01 | (i << 2)) : uint8_t(0xFE & (0x40 | (i << 1)));
        uint8_t b = i == 7 ? 0xFF : uint8_t(i * 0x11);
        rows.push_back({int16_t(i == 9 ? 9999 : 100 + i), a, b, uint8_t(0xC0 | i), uint8_t(i)});
    }
    return records_of(rows);
}

Bytes expected_file()
{
    std::vector<Bytes> records = board();
    // Offset 121 is flag byte B within a record. Users 0, 3 and 14 go from 0x00, 0x33 and 0xEE to
    // 0xFF; user 7 had 0xFF before, so three records differ from the starting file.
    for (int u : A1_USERS) records[size_t(u)][121] = 0xFF;
    return join_records(records);
}

// Compares as many cells as text has characters, so the trailing blanks in the callers' strings
// count and pin the item's full width. The attribute is read at the first cell alone.
void expect_item(int row, int col, const char* text, uint8_t attr)
{
    EXPECT_EQ(screen_row(row, col, int(std::char_traits<char>::length(text))), text) << "row " << row;
    EXPECT_EQ(screen.cells[row][col].attr, attr) << text;
}

// keys holds what this step adds to the script, not the whole script. check runs once the keys of
// the earlier steps and of this one have been played.
struct Step {
    const char* what;
    Keys keys;
    std::function<void()> check;
};

// The steps depend on their order: a step's keys start from the menu and bar position its
// predecessor left, so adding, removing or moving a step shifts what the later keys choose.
TEST(BulkScenario, MarkByA1SetBFlagsUpdateWriteQuit)
{
    const uint16_t down = KEY_WORD_DOWN, enter = KEY_WORD_ENTER;
    // Down counts are steps between items, not screen rows. Four Downs lead from row 11 to row 16
    // in the Mark Selected Users menu, because a row without a choice is passed over.
    const Step steps[] = {
        {"Mark/Edit on the bar",
         {enter},
         [] {
             expect_item(10, 13, " Mark All Users       ", BAR);
             expect_item(11, 13, " Mark Selected Users  ", menu_attr());
             expect_item(21, 13, " Main Menu            ", menu_attr());
             EXPECT_EQ(screen_row(19, 45, 25), "  <Esc>  -  Previous Menu");
             EXPECT_EQ(wn_front(), menus.mark_edit_table.handle);
         }},
        {"Mark Selected Users",
         {down, enter},
         [] {
             expect_item(11, 11, " User Flag Set   ", BAR);
             expect_item(12, 11, " User Flag Reset ", menu_attr());
             expect_item(16, 11, " Mark Menu       ", menu_attr());
             EXPECT_EQ(wn_front(), menus.mark_selected_table.handle);
         }},
        {"User Flag Set, typing A1", keys({{enter}, typed("A1")}),
         [] {
             // The script stops before Enter, so the prompt is still open here and the marks can
             // be checked while the entry is unfinished.
             EXPECT_EQ(screen_row(14, 19, 16), " Which Flag? A1 ");
             EXPECT_EQ(marks(), Bytes(16, 0)) << "nothing is marked before Enter";
         }},
        {"Enter on A1",
         {enter},
         [] {
             for (int i = 0; i < 16; ++i)
                 EXPECT_EQ(fixture_marks()[i], has_a1(i) ? MARK_ON | MARK_PREVIOUS : 0) << "user " << i;
             for (int i = 0; i <= 12; ++i)
                 EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, has_a1(i) ? '*' : ' ')
                     << "user " << i;
             // Marks are not part of the user records, so marking alone gives nothing to write.
             EXPECT_EQ(users.users_dirty, 0);
             // The sub-menu is back on top with its bar; the Mark/Edit pull-down stands whole
             // in front of the list rows, hiding user 9's level.
             expect_item(11, 11, " User Flag Set   ", BAR);
             EXPECT_EQ(wn_front(), menus.mark_selected_table.handle);
             // The sub-menu's items fill columns 11 to 27 and its right border is column 28.
             // Columns 29 to 34 are thus the strip of the pull-down that the sub-menu leaves
             // uncovered.
             expect_item(12, 29, "      ", menu_attr());
             expect_item(20, 13, " Update Flags         ", menu_attr());
             // Row 14 was the prompt's text row. It must now show nine blank sub-menu cells, the
             // border at column 28 and six blank pull-down cells.
             EXPECT_EQ(screen_row(14, 19, 16), std::string(9, ' ') + "\xB3" + std::string(6, ' '))
                 << "the prompt is gone";
         }},
        {"Mark Menu", keys({repeat(down, 4), {enter}}),
         [] {
             expect_item(11, 13, " Mark Selected Users  ", BAR);
             EXPECT_EQ(menus.mark_selected_table.open, 0);
             EXPECT_EQ(wn_front(), menus.mark_edit_table.handle);
         }},
        {"Set/Reset Sel. Flags", keys({repeat(down, 4), {enter}}),
         [] {
             expect_item(11, 11, " A Flags     ", BAR);
             expect_item(17, 11, " Manual      ", menu_attr());
             expect_item(19, 11, " Mark Menu   ", menu_attr());
         }},
        {"B Flags",
         {down, enter},
         [] {
             // Eight choices to a flag byte, in the order A, B, C, D, so positions 8 to 15 belong
             // to B and match index 1 of the masks.
             EXPECT_EQ(std::string(flags.set_reset, 32),
                       std::string(8, ' ') + std::string(8, 'S') + std::string(16, ' '));
             EXPECT_EQ(flags.set_masks[1], 0xFF);
             EXPECT_EQ(flags.keep_masks[1], 0xFF);
             // Choosing what to set must not count as an edit of the flag list; the last step
             // relies on this when it expects FLAGS.BBS unchanged.
             EXPECT_EQ(flags.flags_dirty, 0);
             // The view shows A1 to A4, whose choices stay blank.
             for (int k = 0; k < 4; ++k) {
                 EXPECT_EQ(screen_row(FLAG_ROW0 + k, 4, 2), std::string(flag_labels[k]));
                 EXPECT_EQ(screen.cells[FLAG_ROW0 + k][SR_COLUMN].ch, ' ');
             }
             expect_item(12, 11, " B Flags     ", BAR);
             // The Mark/Edit pull-down stands in front of the flag list it overlaps.
             expect_item(19, 25, "rity      ", menu_attr());
         }},
        {"Mark Menu", keys({repeat(down, 6), {enter}}),
         [] {
             expect_item(16, 13, " Set/Reset Sel. Flags ", BAR);
             EXPECT_EQ(menus.set_reset_table.open, 0);
         }},
        {"Update Flags", keys({repeat(down, 3), {enter}}),
         [] {
             expect_item(20, 13, " Update Flags         ", BAR);
             EXPECT_EQ(users.users_dirty, 1);
             for (int i = 0; i < 16; ++i) {
                 // User 7 gets MARK_CHANGED too although its B byte was already 0xFF: the update
                 // goes by the mark, not by whether the byte came out different.
                 EXPECT_EQ(fixture_marks()[i], has_a1(i) ? MARK_ON | MARK_CHANGED | MARK_PREVIOUS : 0) << i;
                 EXPECT_EQ(flag_byte(i, 1), has_a1(i) ? 0xFF : uint8_t(i == 7 ? 0xFF : i * 0x11))
                     << "user " << i;
             }
             for (int i = 0; i <= 12; ++i) {
                 std::string b;
                 // The lowest bit is drawn leftmost, so user 1 with 0x11 reads X---X--- and an
                 // updated user reads XXXXXXXX.
                 for (int k = 0; k < 8; ++k) b += (flag_byte(i, 1) >> k) & 1 ? 'X' : '-';
                 EXPECT_EQ(screen_row(USER_ROW0 + i, FLAG_COLUMN[1], 8), b) << "user " << i;
                 EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, has_a1(i) ? '*' : ' ')
                     << "user " << i;
             }
             EXPECT_EQ(read_file("USERS.BBS"), join_records(board())) << "nothing is written yet";
         }},
        {"Esc to the bar",
         {KEY_WORD_ESC},
         [] {
             EXPECT_EQ(menus.mark_edit_table.open, 0);
             // The closed pull-down must give back the list cells it hid, here the level of user
             // 9.
             EXPECT_EQ(screen_row(USER_ROW0 + 9, LEVEL_COLUMN, 5), "9999 ");
             for (int r = 18; r <= 22; ++r) EXPECT_EQ(screen_row(r, 45, 34), std::string(34, ' ')) << r;
             expect_item(24, 9, " Mark/Edit ", BAR);
         }},
        {"Write Users",
         {KEY_WORD_RIGHT, enter},
         [] {
             EXPECT_EQ(screen_row(19, 45, 19), "  USERS.BBS Updated");
             EXPECT_EQ(users.users_dirty, 0);
             for (int i = 0; i <= 12; ++i)
                 EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, has_a1(i) ? 249 : ' ')
                     << "user " << i;
             EXPECT_EQ(read_file("USERS.BBS"), expected_file());
             expect_item(24, 26, " Write Users ", BAR);
         }},
        {"Quit", {KEY_WORD_RIGHT, KEY_WORD_RIGHT, enter}, [] {}},
    };
    const size_t count = sizeof steps / sizeof steps[0];
    // Round k plays steps 0 to k from a fresh start and runs the check of step k alone, so a
    // failure names the step that broke and no round depends on another.
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(std::string("after \"") + steps[k].what + "\"");
        // Declared inside the loop so that a round cannot see files written by the one before, and
        // kept until the round's file checks are done.
        BoardDir dir;
        ASSERT_TRUE(start_board(board()));
        Keys script;
        for (size_t j = 0; j <= k; ++j) script = keys({script, steps[j].keys});
        bool waiting = run_until_waiting(script, main_menu);
        // A wait before the last step proves the keys did not leave the program early; in the last
        // round main_menu must return instead of asking for another key.
        EXPECT_EQ(waiting, k + 1 < count)
            << "the program waits after every step but the last, where it quits";
        steps[k].check();
        if (k + 1 == count) {
            // Had the program quit before the script's end, some keys would be left over and this
            // count would fall short.
            EXPECT_EQ(scripted.next_key, script.size());
            EXPECT_EQ(read_file("USERS.BBS"), expected_file()) << "only flag byte B of the A1 users changed";
            EXPECT_EQ(read_file("FLAGS.BBS"), Bytes(992, 0));
        }
    }
}

}  // namespace
