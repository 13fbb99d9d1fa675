// Mark All Users, Clear Marks and Mark Previous: the mark bytes, the list and what stays untouched.
#include <gtest/gtest.h>

#include <vector>

#include "command_board.hpp"
#include "commands/marking.hpp"
#include "data/disk/write_users.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"

namespace {

using namespace cmdtest;

// Eight users, one for every value a mark byte can hold.
std::vector<board_user> eight_users()
{
    std::vector<board_user> out;
    // Level and flag bytes vary with the user, so a record that was altered or swapped with its
    // neighbour would show when the table is compared.
    for (int i = 0; i < 8; ++i) out.push_back({int16_t(10 * i), uint8_t(i), uint8_t(0x80 >> i), 0x0F, 0xF0});
    return out;
}

// Each case writes the mark bytes, runs its commands in order and compares the result. In the
// numbers 1 is the mark itself, 2 the changed bit and 4 the previous bit. Mark All adds 1 and 4 (2
// becomes 7), Clear Marks removes both and keeps 2 (7 becomes 2), and Mark Previous adds 1 where 4
// is set (6 becomes 7, 2 stays 2).
TEST(MarkingCommands, MarkBytesAfterEachSequence)
{
    using Command = void (*)();
    struct Case {
        const char* what;
        Bytes before;
        std::vector<Command> commands;
        Bytes after;
    } cases[] = {
        {"Mark All Users on every mark value",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {mark_all},
         {5, 5, 7, 7, 5, 5, 7, 7}},
        {"Clear Marks on every mark value",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {clear_marks},
         {0, 0, 2, 2, 0, 0, 2, 2}},
        {"Mark Previous on every mark value",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {mark_previous},
         {0, 1, 2, 3, 5, 5, 7, 7}},
        {"Mark Previous right after start-up marks nobody",
         {0, 0, 0, 0, 0, 0, 0, 0},
         {mark_previous},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"all, clear, previous leaves everyone unmarked",
         {0, 0, 0, 0, 0, 0, 0, 0},
         {mark_all, clear_marks, mark_previous},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"clear after an update keeps only the changed bit",
         {3, 7, 1, 5, 2, 6, 0, 4},
         {clear_marks},
         {2, 2, 0, 0, 2, 2, 0, 0}},
        {"previous brings back marks that a write took away",
         {4, 4, 0, 6, 0, 4, 2, 0},
         {mark_previous},
         {5, 5, 0, 7, 0, 5, 2, 0}},
        {"Mark All twice is Mark All once",
         {0, 2, 0, 0, 0, 0, 0, 0},
         {mark_all, mark_all},
         {5, 7, 5, 5, 5, 5, 5, 5}},
        {"clear then Mark All", {7, 7, 0, 0, 0, 0, 0, 0}, {clear_marks, mark_all}, {7, 7, 5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(eight_users())));
        set_marks(c.before);
        // Taken after the marks are set and before the first command, so that the later comparison
        // covers the commands alone.
        Bytes table = user_table_bytes();
        for (Command command : c.commands) command();
        EXPECT_EQ(marks(), c.after);
        EXPECT_EQ(user_table_bytes(), table) << "no record changes";
        // Marks are no part of the user records, so marking alone must not leave the users flagged
        // as needing a write.
        EXPECT_EQ(users.users_dirty, 0);
        // Every row shows its new mark.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, mark_glyph(c.after[size_t(i)]))
                << "user " << i;
    }
}

// Follows the mark bytes through a write: mark_all gives 5 to everyone, the edit makes user 3 a 7,
// the write leaves 4 for all eight, and mark_previous turns each 4 into 5.
TEST(MarkingCommands, WriteKeepsPreviousSoMarkPreviousMarksEveryoneAgain)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(records_of(eight_users())));
    mark_all();
    fixture_set_level(3, 999);
    // The level was changed through the fixture and not by a command, so the changed bit and the
    // dirty flag are set by hand before the write.
    fixture_marks()[3] |= MARK_CHANGED;
    users.users_dirty = 1;
    ASSERT_EQ(write_users(), 1);
    // The write drops the mark and the changed bit from every user, the seven unchanged ones
    // included, and keeps only the previous bit.
    EXPECT_EQ(marks(), Bytes(8, MARK_PREVIOUS));
    mark_previous();
    EXPECT_EQ(marks(), Bytes(8, MARK_ON | MARK_PREVIOUS));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, '*') << "user " << i;
}

TEST(MarkingCommands, CursorRowHighlightedOnlyWhileTheUserListIsInFront)
{
    using Command = void (*)();
    struct Case {
        const char* what;
        Command command;
    } cases[] = {
        {"Mark All Users", mark_all}, {"Clear Marks", clear_marks}, {"Mark Previous", mark_previous}};
    for (const Case& c : cases) {
        for (bool flags_in_front : {false, true}) {
            SCOPED_TRACE(std::string(c.what) +
                         (flags_in_front ? ", flag list in front" : ", user list in front"));
            BoardDir dir;
            ASSERT_TRUE(start_board(records_of(eight_users())));
            // Two steps down put the cursor on user 2, away from the first row, so a highlight
            // that ignored the cursor would be noticed.
            scroll_step(1, users.last_user, lists.user_min, lists.current_user, lists.user_top,
                        lists.user_bottom, USER_SPAN);
            scroll_step(1, users.last_user, lists.user_min, lists.current_user, lists.user_top,
                        lists.user_bottom, USER_SPAN);
            if (flags_in_front) activate_flag_list(0);
            else activate_user_list(0);
            // With the previous bit on the first four users only, Mark Previous has users to mark
            // and users to leave alone, and Clear Marks has bits to remove.
            set_marks({4, 4, 4, 4, 0, 0, 0, 0});
            // Opened last, so that the pull-down lies over the list when the command redraws it.
            int pull_down = open_mark_edit();
            c.command();
            for (int i = 0; i < 8; ++i) {
                // User 2 keeps the cursor in both passes, but its row is highlighted only when the
                // user list is the active one.
                uint8_t want = (!flags_in_front && i == 2) ? HIGHLIGHT : LIST;
                EXPECT_EQ(screen.cells[USER_ROW0 + i][NAME_COLUMN].attr, want) << "user " << i;
                EXPECT_EQ(screen.cells[USER_ROW0 + i][FLAG_COLUMN[0]].attr, want) << "user " << i;
                // The mark column keeps the window's own attribute, cursor row or not.
                EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].attr, LIST) << "user " << i;
                // Compared with the live mark byte, since the three commands leave different bytes
                // here; the exact values are checked in MarkBytesAfterEachSequence.
                EXPECT_EQ(screen.cells[USER_ROW0 + i][MARK_COLUMN].ch, mark_glyph(fixture_marks()[i]));
            }
            // No window is brought forward: the redraw leaves the user list over the pull-down.
            EXPECT_EQ(wn_front(), layout.user_window);
            EXPECT_NE(wn_front(), pull_down);
            // Eight users fill rows 0 to 7, so row 9 belongs to nobody. A blank in the list's
            // attribute there shows that the redraw covers the whole window and not just the rows
            // in use.
            EXPECT_EQ(screen.cells[USER_ROW0 + 9][LEVEL_COLUMN].ch, ' ')
                << "row of no user, under the pull-down";
            EXPECT_EQ(screen.cells[USER_ROW0 + 9][LEVEL_COLUMN].attr, LIST);
        }
    }
}

}  // namespace
