// The set/reset commands and Update Flags: the choices, their masks, the flag bytes and the lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_board.hpp"
#include "commands/set_reset.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"

namespace {

using namespace cmdtest;

// Checks the path from a set/reset choice to the flag bytes it changes. The choices are 32 letters
// in flags.set_reset, eight for each group A to D, each 'S', 'R' or blank. The toggle, swap and
// clear commands rewrite the letters and keep the set and keep masks in step, without touching any
// user; update_flags then applies the choices to the marked users. A test that writes letters
// itself goes through set_choices, which derives the masks again.
const std::string BLANKS(32, ' ');

// The length is passed explicitly, so the copy does not look for a terminating null.
std::string choices() { return std::string(flags.set_reset, FLAG_COUNT); }

// Puts the letters in place and brings the masks in line with them. The assertion returns from
// this helper before anything is written if the text is not exactly FLAG_COUNT long.
void set_choices(const std::string& text)
{
    ASSERT_EQ(text.size(), size_t(FLAG_COUNT));
    for (int i = 0; i < FLAG_COUNT; ++i) flags.set_reset[i] = text[size_t(i)];
    derive_masks();
}

// "A1=S A2=R" and so on over 32 blanks.
std::string with(std::initializer_list<std::pair<const char*, char>> picks)
{
    std::string out = BLANKS;
    // The letter picks the group and the digit the place in it: "B3" gives 8 * 1 + 2 = 10 and "D8"
    // gives 31. Labels outside A1 to D8 would index past the string.
    for (const auto& [label, c] : picks) out[size_t(8 * (label[0] - 'A') + (label[1] - '1'))] = c;
    return out;
}

// All eight choices of one group, blanks elsewhere.
std::string group(char g, char c)
{
    std::string out = BLANKS;
    // Group 'C' replaces positions 16 to 23; the length stays 32, as set_choices requires.
    out.replace(size_t(8 * (g - 'A')), 8, std::string(8, c));
    return out;
}

std::vector<board_user> some_users()
{
    return {{10, 0x00, 0xFF, 0x0F, 0xF0},
            {20, 0xF0, 0x80, 0x55, 0xAA},
            {30, 0xFF, 0x00, 0x01, 0x80},
            {40, 0x01, 0x7F, 0xFE, 0x00},
            {50, 0x5A, 0xA5, 0x33, 0xCC}};
}

// Runs each sequence of commands from known letters and checks letters, masks and screen. A toggle
// looks at each flag by itself: S becomes R, while R and blank become S. A swap turns one letter
// into the other and leaves blanks alone.
TEST(SetResetCommands, ChoicesAfterEachSequence)
{
    using Command = std::function<void()>;
    // Held as std::function because the group and swap commands need an argument, which the
    // lambdas below bind, and all of them must fit in one vector.
    const Command all = toggle_all_set_reset, clear = clear_set_reset;
    auto grp = [](int g) { return Command([g] { toggle_group_set_reset(g); }); };
    auto swap = [](int s) { return Command([s] { swap_set_reset(s); }); };
    std::string ab_mixed = with({{"A1", 'S'}, {"A2", 'R'}, {"B3", 'S'}, {"C8", 'R'}, {"D1", 'S'}});
    // Expected result of toggling every flag: R at the labels that held S before, S everywhere
    // else. From ab_mixed those are A1, B3 and D1, whereas A2 and C8 go from R to S.
    auto all_s_but_r = [](std::initializer_list<const char*> labels) {
        std::string s(32, 'S');
        for (const char* l : labels) s[size_t(8 * (l[0] - 'A') + (l[1] - '1'))] = 'R';
        return s;
    };
    struct Case {
        const char* what;
        std::string before;
        std::vector<Command> commands;
        std::string after;
    } cases[] = {
        {"Set/Reset All Flags once", BLANKS, {all}, std::string(32, 'S')},
        {"Set/Reset All Flags twice", BLANKS, {all, all}, std::string(32, 'R')},
        {"Set/Reset All Flags three times", BLANKS, {all, all, all}, std::string(32, 'S')},
        {"Set/Reset All Flags on mixed choices", ab_mixed, {all}, all_s_but_r({"A1", "B3", "D1"})},
        {"A Flags from A1 S, A2 R",
         with({{"A1", 'S'}, {"A2", 'R'}}),
         {grp(1)},
         "RSSSSSSS" + std::string(24, ' ')},
        {"B Flags from blanks", BLANKS, {grp(2)}, group('B', 'S')},
        {"C Flags twice", BLANKS, {grp(3), grp(3)}, group('C', 'R')},
        {"D Flags three times", BLANKS, {grp(4), grp(4), grp(4)}, group('D', 'S')},
        {"D Flags leaves the other groups",
         ab_mixed,
         {grp(4)},
         with({{"A1", 'S'},
               {"A2", 'R'},
               {"B3", 'S'},
               {"C8", 'R'},
               {"D1", 'R'},
               {"D2", 'S'},
               {"D3", 'S'},
               {"D4", 'S'},
               {"D5", 'S'},
               {"D6", 'S'},
               {"D7", 'S'},
               {"D8", 'S'}})},
        {"Set Flags from A1 S, A2 R",
         with({{"A1", 'S'}, {"A2", 'R'}}),
         {swap(1)},
         with({{"A1", 'R'}, {"A2", 'R'}})},
        {"Set Flags then ReSet Flags",
         with({{"A1", 'S'}, {"A2", 'R'}}),
         {swap(1), swap(0)},
         with({{"A1", 'S'}, {"A2", 'S'}})},
        {"ReSet Flags leaves no R",
         ab_mixed,
         {swap(0)},
         with({{"A1", 'S'}, {"A2", 'S'}, {"B3", 'S'}, {"C8", 'S'}, {"D1", 'S'}})},
        {"any non-zero selector is Set Flags",
         ab_mixed,
         {swap(7)},
         with({{"A1", 'R'}, {"A2", 'R'}, {"B3", 'R'}, {"C8", 'R'}, {"D1", 'R'}})},
        {"swaps leave blanks blank", BLANKS, {swap(1), swap(0)}, BLANKS},
        {"Clear Sets/Resets", ab_mixed, {clear}, BLANKS},
        {"Clear Sets/Resets after all R", std::string(32, 'R'), {clear}, BLANKS},
        {"cleared choices toggle from blank again", std::string(32, 'R'), {clear, grp(1)}, group('A', 'S')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(some_users())));
        set_choices(c.before);
        Bytes table = user_table_bytes();
        for (const Command& command : c.commands) command();
        EXPECT_EQ(choices(), c.after);
        // The masks agree with the choices: S sets its bit, R clears it from the keep mask.
        for (int g = 0; g < 4; ++g) {
            // Worked out here from the expected letters, not read from the program. For ab_mixed,
            // group A has A1 S and A2 R, which gives set 0x01 and keep 0xFD; a blank group gives
            // 0x00 and 0xFF.
            uint8_t set = 0, keep = 0xFF;
            for (int j = 0; j < 8; ++j) {
                if (c.after[size_t(8 * g + j)] == 'S') set |= uint8_t(1 << j);
                if (c.after[size_t(8 * g + j)] == 'R') keep &= uint8_t(~(1 << j));
            }
            EXPECT_EQ(flags.set_masks[g], set) << "group " << g;
            EXPECT_EQ(flags.keep_masks[g], keep) << "group " << g;
        }
        // A choice is only a preparation: neither dirty flag may rise, and no record or mark may
        // change until update_flags runs.
        EXPECT_EQ(flags.flags_dirty, 0);
        EXPECT_EQ(users.users_dirty, 0);
        EXPECT_EQ(user_table_bytes(), table);
        EXPECT_EQ(marks(), Bytes(5, 0));
        // The S/R column of the visible flags shows the new letters.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(screen.cells[FLAG_ROW0 + k][SR_COLUMN].ch, uint8_t(c.after[size_t(k)])) << "flag " << k;
    }
}

TEST(SetResetCommands, GroupOutsideOneToFourChangesNothing)
{
    // The values just below and just above the valid range, then a negative and a large one.
    for (int g : {0, 5, -1, 100}) {
        SCOPED_TRACE(g);
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(some_users())));
        // A1 and D8 are the first and last flags, so both ends of the array hold a letter that a
        // stray toggle could alter.
        set_choices(with({{"A1", 'S'}, {"D8", 'R'}}));
        toggle_group_set_reset(g);
        EXPECT_EQ(choices(), with({{"A1", 'S'}, {"D8", 'R'}}));
    }
}

// Which window stands in front after each command, and the flag list's cursor row.
TEST(SetResetCommands, RedrawHighlightAndFrontWindow)
{
    // The lambdas add raise_mark_edit_menu where the case calls for it, so the test sees the
    // window order after the pair and not after the command alone.
    struct Case {
        const char* what;
        std::function<void()> command;
        bool mark_edit_in_front;  // run from the Set/Reset pull-down, which raises Mark/Edit after it
    } cases[] = {
        {"Set/Reset All Flags", toggle_all_set_reset, false},
        {"Clear Sets/Resets", clear_set_reset, false},
        {"B Flags",
         [] {
             toggle_group_set_reset(GROUP_B);
             raise_mark_edit_menu();
         },
         true},
        {"Set Flags",
         [] {
             swap_set_reset(SWAP_SET_TO_RESET);
             raise_mark_edit_menu();
         },
         true},
        {"ReSet Flags",
         [] {
             swap_set_reset(SWAP_RESET_TO_SET);
             raise_mark_edit_menu();
         },
         true},
    };
    for (const Case& c : cases) {
        for (bool flags_in_front : {false, true}) {
            SCOPED_TRACE(std::string(c.what) +
                         (flags_in_front ? ", flag list in front" : ", user list in front"));
            BoardDir dir;
            ASSERT_TRUE(start_board(records_of(some_users())));
            // Show flags 8..11 (B1 to B4), cursor on B2.
            lists.flag_top = 8;
            lists.flag_bottom = 11;
            lists.current_flag = 9;
            if (flags_in_front) activate_flag_list(0);
            else activate_user_list(0);
            // All three letters lie within the visible flags 8 to 11, and B4 stays blank, so the
            // redraw is tried with S, R and a blank.
            set_choices(with({{"B1", 'S'}, {"B2", 'R'}, {"B3", 'S'}}));
            // Draw the old letters first, so that the command has to redraw them.
            draw_flag_list();
            int pull_down = open_mark_edit();
            // Two menus now lie above the lists, so the front window checked below can only come
            // from what the command and the raise do.
            int sub_menu = open_pull_down(menus.set_reset_table, SET_RESET_WINDOW);
            c.command();
            for (int k = 0; k < 4; ++k) {
                int row = FLAG_ROW0 + k;
                // Read from the live choices, because each command leaves other letters; the
                // letters themselves are checked in ChoicesAfterEachSequence.
                EXPECT_EQ(screen.cells[row][SR_COLUMN].ch, uint8_t(flags.set_reset[8 + k]))
                    << "flag " << 8 + k;
                EXPECT_EQ(screen_row(row, 4, 2), std::string(flag_labels[8 + k]));
                // Row 1 shows flag 9, where the cursor stands. It is highlighted only while the
                // flag list is the active one, even though the redraw brings the window forward
                // either way.
                uint8_t want = (flags_in_front && k == 1) ? HIGHLIGHT : LIST;
                EXPECT_EQ(screen.cells[row][SR_COLUMN].attr, want) << "flag " << 8 + k;
                EXPECT_EQ(screen.cells[row][4].attr, want) << "flag " << 8 + k;
            }
            // The redraw must not move the cursor.
            EXPECT_EQ(lists.current_flag, 9);
            // Without the raise the command leaves the flag list in front; with it, the Mark/Edit
            // pull-down opened above is on top again.
            if (c.mark_edit_in_front) EXPECT_EQ(wn_front(), pull_down);
            else EXPECT_EQ(wn_front(), layout.flag_window);
            EXPECT_NE(wn_front(), sub_menu) << "the sub-menu comes back only when its loop writes its bar";
        }
    }
}

// A marked user's byte becomes (old & keep) | set. For 0xF0 with A1 S and A5 R, keep is 0xEF and
// set is 0x01, so 0xF0 becomes 0xE0 and then 0xE1. Being marked is enough to gain the changed bit
// and raise the dirty flag, even when no choice is made and the bytes stay as they were.
TEST(UpdateFlags, FlagBytesMarksAndDirtyFlag)
{
    struct Case {
        const char* what;
        std::vector<board_user> users;
        Bytes marks_before;
        std::string choices;
        // Starts at 1 in one case, to show that an update which reaches nobody leaves the flag
        // alone and does not clear it.
        int16_t dirty_before;
        std::vector<uint8_t> want_a, want_b, want_c, want_d;  // per user
        Bytes marks_after;
        int16_t dirty_after;
    } cases[] = {
        // clang-format off
        {"A1 S and B8 R on the marked users",
         {{1, 0x00, 0xFF, 0x12, 0x34}, {2, 0xFE, 0x80, 0x00, 0x00}, {3, 0x00, 0xFF, 0x56, 0x78},
          {4, 0x01, 0x7F, 0xFF, 0xFF}},
         {1, 5, 4, 7}, with({{"A1", 'S'}, {"B8", 'R'}}), 0,
         {0x01, 0xFF, 0x00, 0x01}, {0x7F, 0x00, 0xFF, 0x7F}, {0x12, 0x00, 0x56, 0xFF}, {0x34, 0x00, 0x78, 0xFF},
         {3, 7, 4, 7}, 1},
        {"0xF0 with A1 S and A5 R gives 0xE1", {{1, 0xF0, 0, 0, 0}}, {1}, with({{"A1", 'S'}, {"A5", 'R'}}), 0,
         {0xE1}, {0}, {0}, {0}, {3}, 1},
        {"nothing marked changes nothing", {{1, 0x00, 0x00, 0, 0}, {2, 0xFF, 0xFF, 0, 0}}, {0, 6},
         std::string(32, 'S'), 0, {0x00, 0xFF}, {0x00, 0xFF}, {0, 0}, {0, 0}, {0, 6}, 0},
        {"nothing marked keeps a set dirty flag", {{1, 0x00, 0x00, 0, 0}}, {4}, std::string(32, 'R'), 1, {0x00},
         {0x00}, {0}, {0}, {4}, 1},
        {"nothing chosen still changes the marked users' marks", {{1, 0x5A, 0xA5, 0x3C, 0xC3}, {2, 1, 2, 3, 4}},
         {1, 0}, BLANKS, 0, {0x5A, 1}, {0xA5, 2}, {0x3C, 3}, {0xC3, 4}, {3, 0}, 1},
        {"all S and all R", {{1, 0x12, 0x34, 0x56, 0x78}, {2, 0x12, 0x34, 0x56, 0x78}}, {5, 1},
         std::string(8, 'S') + std::string(8, ' ') + std::string(8, 'R') + std::string(8, 'S'), 0, {0xFF, 0xFF},
         {0x34, 0x34}, {0x00, 0x00}, {0xFF, 0xFF}, {7, 3}, 1},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(c.users)));
        set_marks(c.marks_before);
        set_choices(c.choices);
        users.users_dirty = c.dirty_before;
        Bytes before = user_table_bytes();
        update_flags();
        // Starts as a copy of the table, so a change to any byte outside the four flag bytes fails
        // the comparison too.
        Bytes want = before;
        for (size_t i = 0; i < c.users.size(); ++i) {
            // Records are 158 bytes long with the flag bytes of groups A to D at offsets 120 to
            // 123, so group B of the second user is at 158 + 121 = 279. A change of the record
            // layout has to be followed here.
            want[i * 158 + 120] = c.want_a[i];
            want[i * 158 + 121] = c.want_b[i];
            want[i * 158 + 122] = c.want_c[i];
            want[i * 158 + 123] = c.want_d[i];
        }
        EXPECT_EQ(user_table_bytes(), want) << "only the flag bytes of the marked users change";
        EXPECT_EQ(marks(), c.marks_after);
        EXPECT_EQ(users.users_dirty, c.dirty_after);
        EXPECT_EQ(choices(), c.choices) << "the choices stay for the next update";
        // Each row shows its new flag bytes and mark.
        for (size_t i = 0; i < c.users.size(); ++i) {
            int row = USER_ROW0 + int(i);
            uint8_t bytes[4] = {c.want_a[i], c.want_b[i], c.want_c[i], c.want_d[i]};
            for (int g = 0; g < 4; ++g) {
                std::string text;
                // The lowest bit is drawn first, as flag 1 of the group: 0xE1 reads "X----XXX".
                for (int k = 0; k < 8; ++k) text += (bytes[g] >> k) & 1 ? 'X' : '-';
                EXPECT_EQ(screen_row(row, FLAG_COLUMN[g], 8), text) << "user " << i << " group " << g;
            }
            EXPECT_EQ(screen.cells[row][MARK_COLUMN].ch, mark_glyph(c.marks_after[i])) << "user " << i;
        }
    }
}

// Changes a level and a mark behind the list's back and expects the update to show both, although
// it has no user to work on.
TEST(UpdateFlags, RedrawsTheUserListEvenWhenNobodyIsMarked)
{
    for (bool flags_in_front : {false, true}) {
        SCOPED_TRACE(flags_in_front ? "flag list in front" : "user list in front");
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(some_users())));
        // One step down puts the cursor on user 1, the row expected to be highlighted below.
        scroll_step(1, users.last_user, lists.user_min, lists.current_user, lists.user_top, lists.user_bottom,
                    USER_SPAN);
        if (flags_in_front) activate_flag_list(0);
        // A change the list has not shown yet.
        fixture_set_level(3, 4321);
        // The previous bit alone does not count as a mark, so the update still reaches nobody.
        fixture_marks()[4] = MARK_PREVIOUS;
        int pull_down = open_mark_edit();
        update_flags();
        // The level is drawn from the left of a five-character column; the trailing blank is part
        // of the check.
        EXPECT_EQ(screen_row(USER_ROW0 + 3, LEVEL_COLUMN, 5), "4321 ");
        EXPECT_EQ(screen.cells[USER_ROW0 + 4][MARK_COLUMN].ch, 249);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(screen.cells[USER_ROW0 + i][LEVEL_COLUMN].attr,
                      (!flags_in_front && i == 1) ? HIGHLIGHT : LIST)
                << "user " << i;
        EXPECT_EQ(wn_front(), layout.user_window) << "Update Flags brings no window forward itself";
        EXPECT_NE(wn_front(), pull_down);
        // Neither the direct edits nor an update without marked users may raise the dirty flag.
        EXPECT_EQ(users.users_dirty, 0);
    }
}

}  // namespace
