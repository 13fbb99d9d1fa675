// The manual user editor: one key at a time on the cursor state, and whole runs on scripted keys.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/disk/write_users.hpp"
#include "data/table/users.hpp"
#include "editor_board.hpp"
#include "editors/user_editor.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"

namespace {

using namespace edtest;
using Flags = std::array<uint8_t, 4>;

// More users than the 13 rows of the view, so that scrolling, the last user and a last page that
// starts at user 7 can all be tested.
constexpr int BOARD_USERS = 20;
constexpr int LAST = BOARD_USERS - 1;

// Scan codes handed to edit_user_key.
enum : int {
    // clang-format off
    K1 = 2, K2 = 3, K3 = 4, K5 = 6, K6 = 7, K7 = 8, K9 = 10, K0 = 11,
    // Space and minus both arrive as CLEAR, the code of the minus key.
    CLEAR = 12, BKSP = 14, XKEY = 45, S_ENTER = 28,
    S_HOME = 71, S_LEFT = 75, S_RIGHT = 77, S_END = 79, S_DEL = 83,
    // clang-format on
};

// A view that holds `user` with room on both sides.
int top_for(int user) { return std::clamp(user - 6, 0, LAST - USER_SPAN); }

// The four groups A to D as one value, so that a single comparison covers them and a failure shows
// them together.
Flags flags_of(int user)
{
    return {flag_byte(user, 0), flag_byte(user, 1), flag_byte(user, 2), flag_byte(user, 3)};
}

// One key press on the cursor state. The level and flags expected afterwards are those of `user`,
// even when the key moves the cursor to a neighbour.
struct KeyCase {
    const char* what;
    int user;
    // Signed 16 bits, as wide as the stored field, so that a row can start from levels no one
    // could type, such as -100 or 32767.
    int16_t level;
    Flags flags;
    // Field -1 is the security level and 0 to 3 are the flag groups A to D. The position is a
    // digit place, 0 to 4, in the level and a flag, 0 to 7, in a group.
    int field, pos, key;
    int user_after, field_after, pos_after;
    int16_t level_after;
    Flags flags_after;
    // Whether the key is recorded as an edit. X on a flag already set is recorded, though nothing
    // differs; a level held to 32000 by a mere cursor key is not, though the level does.
    bool changed;
};

// A digit is put into the written number, which is then read again. A 0 over the 1 of 123 makes
// "023", so 23; a 9 after 9999 makes 99999, which is held to 32000. Flags count from the lowest
// bit: C4 is bit 3, so clearing it turns 0xFF into 0xF7, and D8 is bit 7, so 0xFF becomes 0x7F.
// Moves past D8 go to the next user's level, or to the user's own on the last user; moves back
// from the first user's level go to that user's own group D.
const KeyCase KEY_CASES[] = {
    // clang-format off
    // The security field.
    {"0 over the 1 of 15 vanishes, the cursor stays on the 5", 5, 15, {}, -1, 0, K0, 5, -1, 0, 5, {}, true},
    {"0 over the 1 of 123 gives 23 with the cursor on the 3", 5, 123, {}, -1, 0, K0, 5, -1, 1, 23, {}, true},
    {"5 after level 0 reads as 5, the cursor after it", 5, 0, {}, -1, 1, K5, 5, -1, 1, 5, {}, true},
    {"9 after 9999 gives 32000 and goes on to A1", 5, 9999, {}, -1, 4, K9, 5, 0, 0, 32000, {}, true},
    {"a digit in the fifth position goes on to A1", 5, 12345, {}, -1, 4, K6, 5, 0, 0, 12346, {}, true},
    {"32002 typed is held to 32000", 5, 3200, {}, -1, 4, K2, 5, 0, 0, 32000, {}, true},
    {"92000 typed is held to 32000", 5, 32000, {}, -1, 0, K9, 5, -1, 1, 32000, {}, true},
    {"a digit over one in the middle", 5, 1234, {}, -1, 2, K7, 5, -1, 3, 1274, {}, true},
    {"a digit after the last one is appended", 5, 12, {}, -1, 2, K3, 5, -1, 3, 123, {}, true},
    {"a digit over a single one", 5, 4, {}, -1, 0, K7, 5, -1, 1, 7, {}, true},
    {"Backspace after the last digit", 5, 123, {}, -1, 3, BKSP, 5, -1, 2, 12, {}, true},
    {"Backspace leaving a leading zero keeps the cursor", 5, 100, {}, -1, 1, BKSP, 5, -1, 0, 0, {}, true},
    {"Backspace of the only digit gives level 0", 5, 7, {}, -1, 1, BKSP, 5, -1, 0, 0, {}, true},
    {"Backspace at the first position records nothing", 5, 100, {}, -1, 0, BKSP, 5, -1, 0, 100, {}, false},
    {"Del in the middle", 5, 1234, {}, -1, 1, S_DEL, 5, -1, 1, 134, {}, true},
    {"Del of the first digit of 100 gives 0", 5, 100, {}, -1, 0, S_DEL, 5, -1, 0, 0, {}, true},
    {"Del after the last digit removes nothing but records", 5, 100, {}, -1, 3, S_DEL, 5, -1, 3, 100, {}, true},
    {"Right within the digits", 5, 45, {}, -1, 0, S_RIGHT, 5, -1, 1, 45, {}, false},
    {"Right after the last digit goes to A1", 5, 45, {}, -1, 2, S_RIGHT, 5, 0, 0, 45, {}, false},
    {"Right from the fifth digit goes to A1", 5, 12345, {}, -1, 4, S_RIGHT, 5, 0, 0, 12345, {}, false},
    {"Left within the digits", 5, 456, {}, -1, 2, S_LEFT, 5, -1, 1, 456, {}, false},
    {"End goes to A1", 5, 45, {}, -1, 1, S_END, 5, 0, 0, 45, {}, false},
    {"Enter goes to A1", 5, 45, {}, -1, 1, S_ENTER, 5, 0, 0, 45, {}, false},
    {"Left from the first digit goes to D8 of the previous user", 5, 45, {}, -1, 0, S_LEFT, 4, 3, 7, 45, {}, false},
    {"Home goes to D1 of the previous user", 5, 45, {}, -1, 2, S_HOME, 4, 3, 0, 45, {}, false},
    {"Left at the first user goes to its own D8", 0, 45, {}, -1, 0, S_LEFT, 0, 3, 7, 45, {}, false},
    {"Home at the first user goes to its own D1", 0, 45, {}, -1, 0, S_HOME, 0, 3, 0, 45, {}, false},
    {"Space or minus edits nothing in the security field", 5, 45, {}, -1, 1, CLEAR, 5, -1, 1, 45, {}, false},
    {"X edits nothing in the security field", 5, 45, {}, -1, 1, XKEY, 5, -1, 1, 45, {}, false},
    {"a stored level above 32000 becomes 32000 on Left, unrecorded", 5, 32500, {}, -1, 3, S_LEFT, 5, -1, 2, 32000,
     {}, false},
    {"a stored level above 32000 stays held on a Backspace that edits nothing", 5, 32767, {}, -1, 0, BKSP, 5, -1, 0,
     32000, {}, false},
    // A negative level reads below 10, so the cursor steps back once more before End.
    {"a stored negative level becomes 32000 on End, unrecorded", 5, -100, {}, -1, 0, S_END, 5, 0, 0, 32000, {},
     false},
    {"a digit over the minus sign of a stored negative level", 5, -1, {}, -1, 0, K5, 5, -1, 1, 51, {}, true},
    // Left steps back a second time there: the cursor leaves the field as from position 0.
    {"Left at the start of a stored negative level goes to D8 of the user before", 5, -5, {}, -1, 0, S_LEFT, 4, 3,
     7, 32000, {}, false},
    // The flag groups.
    {"X sets A1", 5, 45, {}, 0, 0, XKEY, 5, 0, 1, 45, {0x01, 0, 0, 0}, true},
    {"X on A8 sets it and goes on to B1", 5, 45, {}, 0, 7, XKEY, 5, 1, 0, 45, {0x80, 0, 0, 0}, true},
    {"X on a flag already set still records", 5, 45, {0, 0x04, 0, 0}, 1, 2, XKEY, 5, 1, 3, 45, {0, 0x04, 0, 0}, true},
    {"clearing C4", 5, 45, {0, 0, 0xFF, 0}, 2, 3, CLEAR, 5, 2, 4, 45, {0, 0, 0xF7, 0}, true},
    {"clearing D8 goes on to the next user's security field", 5, 45, {0, 0, 0, 0xFF}, 3, 7, CLEAR, 6, -1, 0, 45,
     {0, 0, 0, 0x7F}, true},
    {"X on D8 of the last user goes to its own security field", LAST, 45, {}, 3, 7, XKEY, LAST, -1, 0, 45,
     {0, 0, 0, 0x80}, true},
    {"Backspace clears the flag before the cursor", 5, 45, {0, 0xFF, 0, 0}, 1, 3, BKSP, 5, 1, 2, 45,
     {0, 0xFB, 0, 0}, true},
    {"Backspace at the first flag of a group does nothing", 5, 45, {0, 0xFF, 0, 0}, 1, 0, BKSP, 5, 1, 0, 45,
     {0, 0xFF, 0, 0}, false},
    {"a digit key does nothing in a flag group", 5, 45, {0x0F, 0, 0, 0}, 0, 2, K1, 5, 0, 2, 45, {0x0F, 0, 0, 0},
     false},
    {"Del does nothing in a flag group", 5, 45, {0x0F, 0, 0, 0}, 0, 2, S_DEL, 5, 0, 2, 45, {0x0F, 0, 0, 0}, false},
    {"Left from A1 goes to the security field's fifth position", 5, 45, {}, 0, 0, S_LEFT, 5, -1, 4, 45, {}, false},
    {"Left from B1 goes to A8", 5, 45, {}, 1, 0, S_LEFT, 5, 0, 7, 45, {}, false},
    {"Right from A8 goes to B1", 5, 45, {}, 0, 7, S_RIGHT, 5, 1, 0, 45, {}, false},
    {"Right from D8 goes to the next user", 5, 45, {}, 3, 7, S_RIGHT, 6, -1, 0, 45, {}, false},
    {"Right from D8 of the last user goes to its own security field", LAST, 45, {}, 3, 7, S_RIGHT, LAST, -1, 0, 45,
     {}, false},
    {"Home from group A goes to the security field", 5, 45, {}, 0, 5, S_HOME, 5, -1, 0, 45, {}, false},
    {"Home from C5 goes to B1", 5, 45, {}, 2, 4, S_HOME, 5, 1, 0, 45, {}, false},
    {"End from B3 goes to C1", 5, 45, {}, 1, 2, S_END, 5, 2, 0, 45, {}, false},
    {"Enter from B3 goes to C1", 5, 45, {}, 1, 2, S_ENTER, 5, 2, 0, 45, {}, false},
    {"End in group D goes to the next user's security field", 5, 45, {}, 3, 3, S_END, 6, -1, 0, 45, {}, false},
    {"End in group D of the last user stays on its security field", LAST, 45, {}, 3, 3, S_END, LAST, -1, 0, 45, {},
     false},
    // clang-format on
};

// Calls edit_user_key directly. The raw position can then be seen, such as 4 after Left from A1,
// even where the level has only two digits.
class UserEditorKey : public testing::Test {
protected:
    BoardDir dir;
    // Every user starts at level 10, so a level that moves on the wrong record is easy to spot.
    void SetUp() override { ASSERT_TRUE(start_board(plain_users(BOARD_USERS, 10))); }
};

TEST_F(UserEditorKey, FieldPositionLevelAndFlagsForEachKey)
{
    // The whole table as loaded. Restoring it for each row undoes the edits of the row before,
    // including one that hit a wrong record.
    const Bytes original =
        Bytes(fixture_user_table(), fixture_user_table() + size_t(BOARD_USERS) * USER_RECORD_SIZE);
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.what);
        // Every case starts from the board as loaded.
        std::copy(original.begin(), original.end(), fixture_user_table());
        // Marks lie outside the records, so copying the table back does not reset them.
        std::fill(fixture_marks(), fixture_marks() + BOARD_USERS, uint8_t(0));
        users.users_dirty = 0;
        fixture_set_level(c.user, c.level);
        for (int g = 0; g < 4; ++g) fixture_set_flag_byte(c.user, g, c.flags[size_t(g)]);
        // Taken after the row's level and flags are in place, so that only what the key does can
        // differ from it.
        const Bytes before = Bytes(fixture_user_table(), fixture_user_table() + original.size());
        // User 5 gets top 0, since 5 - 6 is clamped, and the last user, 19, gets top 7; both
        // neighbours of user 5 are in view.
        place_user(c.user, top_for(c.user));
        draw_user_list();
        activate_user_list(0);

        // Copies that the key handler changes in place; the table itself is const.
        int field = c.field, pos = c.pos;
        edit_user_key(c.key, field, pos);

        EXPECT_EQ(lists.current_user, c.user_after);
        EXPECT_EQ(field, c.field_after);
        EXPECT_EQ(pos, c.pos_after);
        EXPECT_EQ(security_level(c.user), c.level_after);
        EXPECT_EQ(flags_of(c.user), c.flags_after);
        // An exact comparison: an edit sets the changed bit and no other, and a key that edits
        // nothing leaves the mark at 0.
        EXPECT_EQ(fixture_marks()[c.user], c.changed ? MARK_CHANGED : 0);
        EXPECT_EQ(users.users_dirty, c.changed ? 1 : 0);
        // Nothing else of any record moves.
        for (int u = 0; u < BOARD_USERS; ++u)
            for (int b = 0; b < USER_RECORD_SIZE; ++b) {
                // The bytes a key may change: the four flag bytes and the two bytes of the level,
                // in the record of this user alone. They are left out here because their values
                // are checked above.
                bool edited_field = u == c.user && ((b >= FLAG_BYTES_OFFSET && b < FLAG_BYTES_OFFSET + 4) ||
                                                    b == SECURITY_OFFSET || b == SECURITY_OFFSET + 1);
                if (!edited_field) {
                    // Stops at the first wrong byte instead of reporting a shifted table thousands
                    // of times.
                    ASSERT_EQ(fixture_user_table()[size_t(u) * USER_RECORD_SIZE + size_t(b)],
                              before[size_t(u) * USER_RECORD_SIZE + size_t(b)])
                        << "user " << u << ", byte " << b;
                }
            }
        // A key that moves on to another user must mark the one it edited, not the one it lands
        // on.
        for (int u = 0; u < BOARD_USERS; ++u)
            if (u != c.user) {
                EXPECT_EQ(fixture_marks()[u], 0) << "user " << u;
            }
        // The row shows the new values and the cursor row is the one highlighted row.
        EXPECT_EQ(shown_level(c.user), std::to_string(c.level_after));
        // Exactly one row, counted from the top of the view: user 4 under top 0 is row 4. A row
        // left lit at the old place would make the list longer and fail.
        EXPECT_EQ(highlighted_user_rows(), std::vector<int>{c.user_after - lists.user_top});
    }
}

// The loop: entry, cursor placement, marks and the redraws.
class UserEditor : public testing::Test {
protected:
    BoardDir dir;
    // Each entry gives a user's level and then up to four flag groups, A to D; groups left out are
    // clear, so {45, 0x0F} is level 45 with A1 to A4 set.
    void start(const std::vector<user_fields>& fields) { ASSERT_TRUE(start_board(records_of(fields))); }
};

TEST_F(UserEditor, EntryPutsTheUserListInFrontWithItsHelpAndEscLeavesItThere)
{
    start({{45}, {10}, {10}});
    // Puts the other list in front first, so that the editor has to bring its own forward and the
    // border checks cannot pass by default.
    activate_flag_list(0);
    ASSERT_TRUE(run_with_keys({ESC}, edit_users));
    EXPECT_EQ(layout.active_list, layout.user_window);
    // The corner characters of code page 437, 201 for a double frame and 218 for a single one,
    // tell which window is active.
    EXPECT_EQ(screen.cells[1][0].ch, 201) << "the user list has the double border";
    EXPECT_EQ(screen.cells[17][0].ch, 218) << "the flag list has the single border";
    EXPECT_EQ(screen_row(18, 45, 25), "     Mark/Edit User Flags");
    EXPECT_EQ(screen_row(20, 45, 28), "  <Tab>  -  Toggle User Mark");
    EXPECT_EQ(highlighted_user_rows(), std::vector<int>{0});
    EXPECT_TRUE(highlighted_flag_rows().empty());
    EXPECT_EQ(screen.cursor_row, USER_ROW0);
    EXPECT_EQ(screen.cursor_col, LEVEL_COLUMN);
    EXPECT_EQ(users.users_dirty, 0);
}

// Runs the loop, which cuts the position to the digits present. Level 45 starts at column 33. Left
// from A1 asks for the fifth place, but the cursor stops at 35, right after the two digits; with
// 12345 it does reach 33 + 4 = 37. Five times End passes the level and groups A to D and so
// reaches the next user. Keypad keys go by their scan code here, so 1 with Num Lock on is End,
// whereas the flag editor types such digits into the name.
TEST_F(UserEditor, CursorFollowsTheKeys)
{
    struct Case {
        const char* what;
        std::vector<user_fields> users;
        Keys keys;
        int user, row, col;  // current user, cursor's screen place
        // Shows that a key which should only move has not typed a digit as well; the keypad point
        // is the exception, deleting the 4 of 45 to leave 5.
        int16_t level;       // of user 0 afterwards
    } cases[] = {
        {"start on the first digit", {{45}, {10}}, {}, 0, 3, 33, 45},
        {"after the last digit", {{45}, {10}}, {RIGHT, RIGHT}, 0, 3, 35, 45},
        {"one more Right goes to A1", {{45}, {10}}, {RIGHT, RIGHT, RIGHT}, 0, 3, 39, 45},
        {"End twice goes to B1", {{45}, {10}}, {END, END}, 0, 3, 49, 45},
        {"End five times goes to the next user", {{45}, {10}}, repeat(END, 5), 1, 4, 33, 45},
        {"Left at the first user goes to its D8", {{45}, {10}}, {LEFT}, 0, 3, 76, 45},
        {"Left from A1 stops after a short level", {{45}, {10}}, {END, LEFT}, 0, 3, 35, 45},
        {"Left from A1 stands on the fifth digit of a long level",
         {{12345}, {10}},
         {END, LEFT},
         0,
         3,
         37,
         12345},
        {"Down keeps the field and position", {{45}, {10}}, {END, RIGHT, RIGHT, DOWN}, 1, 4, 41, 45},
        {"Down onto a shorter level cuts the position",
         {{12345}, {7}},
         {RIGHT, RIGHT, RIGHT, RIGHT, DOWN},
         1,
         4,
         34,
         12345},
        {"Up from the first user changes nothing", {{45}, {10}}, {RIGHT, UP}, 0, 3, 34, 45},
        {"keypad 1 with Num Lock on is End", {{45}, {10}}, {key_word(SCAN_END, '1')}, 0, 3, 39, 45},
        {"keypad 2 with Num Lock on is Down", {{45}, {10}}, {key_word(SCAN_DOWN, '2')}, 1, 4, 33, 45},
        {"keypad 5 does nothing", {{45}, {10}}, {key_word(SCAN_CENTRE, '5')}, 0, 3, 33, 45},
        {"keypad 0 does nothing", {{45}, {10}}, {key_word(SCAN_INS, '0')}, 0, 3, 33, 45},
        {"keypad point with Num Lock on is Del", {{45}, {10}}, {key_word(SCAN_DEL, '.')}, 0, 3, 33, 5},
        {"Alt+1 is ignored; F1's help closes on a 7 that types nothing",
         {{45}, {10}},
         {key_word(0x78, 0), key_word(SCAN_F1, 0), key_word(8, '7')},
         0,
         3,
         33,
         45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each row, so that the position and level start afresh.
        BoardDir case_dir;
        start(c.users);
        Keys list = c.keys;
        list.push_back(ESC);
        ASSERT_TRUE(run_with_keys(list, edit_users));
        EXPECT_EQ(lists.current_user, c.user);
        EXPECT_EQ(screen.cursor_row, c.row);
        EXPECT_EQ(screen.cursor_col, c.col);
        EXPECT_EQ(security_level(0), c.level);
        EXPECT_EQ(highlighted_user_rows(), std::vector<int>{c.row - USER_ROW0});
    }
}

// A shifted digit key counts by its key, not by its character. On level 10, "3" replaces the 1 and
// gives 30, "#" replaces the 0 and gives 33, and "%" is appended, which makes 335.
TEST_F(UserEditor, DigitKeysTypeALevelShiftedOrNot)
{
    start({{10}, {10}});
    // 3, then # and % (shifted 3 and 5) over and after the 0.
    ASSERT_TRUE(run_with_keys(keys({typed("3#%"), {ESC}}), edit_users));
    EXPECT_EQ(security_level(0), 335);
    EXPECT_EQ(shown_level(0), "335");
    // The row must be redrawn in the highlight colour, since the cursor is still on it.
    EXPECT_EQ(screen.cells[USER_ROW0][LEVEL_COLUMN].attr, HIGHLIGHT);
    EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, 26) << "the changed mark";
    EXPECT_EQ(fixture_marks()[0], MARK_CHANGED);
    EXPECT_EQ(users.users_dirty, 1);
    // Right after the third digit; the level has room for five, so the cursor does not go on to
    // A1.
    EXPECT_EQ(screen.cursor_col, LEVEL_COLUMN + 3);
    EXPECT_EQ(security_level(1), 10);
}

TEST_F(UserEditor, XInEveryFormSetsAndSpaceAndMinusClear)
{
    // Group A starts empty and group B full, so that both setting and clearing leave a visible
    // trace.
    start({{10, 0, 0xFF}, {10}});
    // Plain, shifted, with Ctrl and with Alt: one scan code with four different characters. All
    // four must set a flag and move on, so they fill A1 to A4.
    const Keys set_keys = {key_word(SCAN_X, 'x'), key_word(SCAN_X, 'X'), key_word(SCAN_X, 0x18),
                           key_word(SCAN_X, 0)};
    const Keys clear_keys = {key_word(SCAN_SPACE, ' '), key_word(SCAN_MINUS, '-'), key_word(SCAN_MINUS, '_')};
    // A1..A4 set; then B1..B3 cleared.
    ASSERT_TRUE(run_with_keys(keys({{END}, set_keys, {END}, clear_keys, {ESC}}), edit_users));
    EXPECT_EQ(flag_byte(0, 0), 0x0F);
    // B1 to B3 are bits 0 to 2, so 0xFF without them is 0xF8. The screen shows the lowest bit
    // first, hence three dashes and then five X's.
    EXPECT_EQ(flag_byte(0, 1), 0xF8);
    EXPECT_EQ(screen_row(USER_ROW0, FLAG_COLUMN[0], 8), "XXXX----");
    EXPECT_EQ(screen_row(USER_ROW0, FLAG_COLUMN[1], 8), "---XXXXX");
    EXPECT_EQ(screen.cursor_col, FLAG_COLUMN[1] + 3);
    EXPECT_EQ(fixture_marks()[0], MARK_CHANGED);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(flag_byte(1, 0), 0);
}

// The pasted text consists of characters that would act as keys: x and - on flags, digits on the
// level, Tab on the mark, / for a prompt and Enter to move. Here the whole paste must be dropped,
// unlike in the flag editor, where text can go into a name. It runs once on the level and once on
// the flags, as different characters would act there.
TEST_F(UserEditor, APasteChangesNothingAndBeepsOnce)
{
    struct Case {
        const char* what;
        Keys before;  // where the cursor stands when the paste comes
        int col;
    } cases[] = {
        {"on the level", {}, LEVEL_COLUMN},
        {"on the flags", {END}, FLAG_COLUMN[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir case_dir;
        start({{45, 0x0F}, {10}});
        // Counted before the run, so that the check below needs no fixed number of windows.
        const int windows = wn_open_count();
        ASSERT_TRUE(run_with_keys(keys({c.before, pasted("x-x 123\t/\r"), {ESC}}), edit_users));
        EXPECT_EQ(security_level(0), 45);
        EXPECT_EQ(flags_of(0), (Flags{0x0F, 0, 0, 0}));
        EXPECT_EQ(users.mark_table[0], 0) << "neither changed nor marked by the paste's Tab";
        EXPECT_EQ(users.users_dirty, 0);
        // One beep for the whole paste, not one for each character dropped.
        EXPECT_EQ(scripted.beeps, 1);
        EXPECT_EQ(lists.current_user, 0);
        EXPECT_EQ(screen.cursor_col, c.col);
        EXPECT_EQ(wn_open_count(), windows) << "the paste's / opened no prompt";
    }
}

// Tab flips the on bit, always sets the previous bit and keeps the changed bit. From MARK_CHANGED
// the first Tab gives on, changed and previous, shown as '*'; the second takes only the on bit
// away, and the changed sign, 26, appears again. An unmarked user without changes shows 249.
TEST_F(UserEditor, TabTogglesTheMarkAndKeepsPrevious)
{
    struct Case {
        uint8_t before, after_one, after_two;
        // The on mark hides the changed sign, so a changed user shows '*' for as long as the mark
        // is on.
        uint8_t glyph_one, glyph_two;
    } cases[] = {
        {0, MARK_ON | MARK_PREVIOUS, MARK_PREVIOUS, '*', 249},
        {MARK_ON, MARK_PREVIOUS, MARK_ON | MARK_PREVIOUS, 249, '*'},
        {MARK_CHANGED, MARK_ON | MARK_CHANGED | MARK_PREVIOUS, MARK_CHANGED | MARK_PREVIOUS, '*', 26},
        {MARK_ON | MARK_PREVIOUS, MARK_PREVIOUS, MARK_ON | MARK_PREVIOUS, 249, '*'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.before));
        BoardDir case_dir;
        start({{10}, {10}});
        fixture_marks()[0] = c.before;
        // Right comes first so that the cursor is off its starting column; otherwise a Tab that
        // sent it back there would go unnoticed.
        ASSERT_TRUE(run_with_keys({RIGHT, TAB, ESC}, edit_users));
        EXPECT_EQ(fixture_marks()[0], c.after_one);
        EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, c.glyph_one);
        EXPECT_EQ(screen.cursor_col, LEVEL_COLUMN + 1) << "Tab leaves the cursor where it is";
        // A second run rather than a second Tab in the first, so that the mark and its sign can be
        // checked after each press.
        ASSERT_TRUE(run_with_keys({TAB, ESC}, edit_users));
        EXPECT_EQ(fixture_marks()[0], c.after_two);
        EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, c.glyph_two);
        EXPECT_EQ(users.users_dirty, 0) << "Tab never makes data unwritten";
        EXPECT_EQ(fixture_marks()[1], 0);
        EXPECT_EQ(highlighted_user_rows(), std::vector<int>{0});
    }
}

// A level changed in memory behind the list's back shows only when the whole list is redrawn.
TEST_F(UserEditor, WholeListRedrawnWhenTheCursorReachesTheFirstOrLastVisibleRow)
{
    // `top` is the first visible user and the view ends 12 further on. From user 11 under top 0,
    // End in group D reaches 12, the last visible row, and redraws the list; from user 10 it
    // reaches 11, inside the view, and does not.
    struct Case {
        const char* what;
        int current, top;
        Keys keys;
        int user_after, top_after;
        bool redrawn;
    } cases[] = {
        {"End from group D onto the last visible row", 11, 0, repeat(END, 5), 12, 0, true},
        {"Enter from group D onto the last visible row", 11, 0, repeat(ENTER, 5), 12, 0, true},
        {"End from group D onto a row inside the view", 10, 0, repeat(END, 5), 11, 0, false},
        {"End from group D of the last visible row scrolls", 12, 0, repeat(END, 5), 13, 1, true},
        {"Home onto the first visible row", 2, 1, {HOME}, 1, 1, true},
        {"Left onto the first visible row", 2, 1, {LEFT}, 1, 1, true},
        {"Home onto a row inside the view", 3, 1, {HOME}, 2, 1, false},
        {"Down always redraws", 3, 1, {DOWN}, 4, 1, true},
        {"PgDn from the top", 0, 0, {PGDN}, 12, 7, true},
        {"End in group D of the last user stays, no scrolling", LAST, 7, repeat(END, 5), LAST, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir case_dir;
        ASSERT_TRUE(start_board(plain_users(BOARD_USERS, 10)));
        place_user(c.current, c.top);
        // Draws all levels as 10 before two are changed in memory, so the screen stays behind
        // until the whole list is drawn again.
        draw_user_list();
        // Users 5 and 16 are never the cursor's user in these rows, so redrawing a single row
        // cannot bring out the new level. One of the two is in view at the end of each case.
        set_security_level(5, 777);
        set_security_level(16, 777);
        Keys list = c.keys;
        list.push_back(ESC);
        ASSERT_TRUE(run_with_keys(list, edit_users));
        EXPECT_EQ(lists.current_user, c.user_after);
        EXPECT_EQ(lists.user_top, c.top_after);
        EXPECT_EQ(lists.user_bottom, c.top_after + USER_SPAN);
        // Picks the changed user that is visible: 5 under top 0 or 1, and 16 under top 7, where
        // the view runs from 7 to 19.
        int hidden = c.top_after <= 5 ? 5 : 16;
        EXPECT_EQ(shown_level(hidden), c.redrawn ? "777" : "10");
        // Every row shows its own user.
        for (int i = lists.user_top; i <= lists.user_bottom; ++i)
            EXPECT_EQ(shown_name(i), "User " + std::to_string(i)) << "row of user " << i;
        EXPECT_EQ(highlighted_user_rows(), std::vector<int>{c.user_after - c.top_after});
        EXPECT_EQ(screen.cursor_row, USER_ROW0 + c.user_after - c.top_after);
    }
}

// Only keys that go to the level's editing hold it to 32000; Tab, Up and Down leave the -5 alone.
// Del takes the minus sign away before the level is read again, so the result is 5 and counts as
// an edit, while End and Backspace at the first position bring 32000 without recording it.
TEST_F(UserEditor, StoredLevelOutOfRangeIsHeldTo32000ByAnyEditingKeyWithoutRecording)
{
    struct Case {
        const char* what;
        Keys keys;
        int16_t level_after;
        uint8_t mark;
    } cases[] = {
        {"Tab keeps the level", {TAB}, -5, MARK_ON | MARK_PREVIOUS},
        {"Down and Up keep the level", {DOWN, UP}, -5, 0},
        {"End holds it to 32000", {END}, 32000, 0},
        {"Backspace at the first position holds it to 32000", {BACKSPACE}, 32000, 0},
        {"Del of the minus sign makes it 5, recorded", {DEL}, 5, MARK_CHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir case_dir;
        start({{-5}, {10}});
        // Checks the starting point: the list shows an out-of-range level as stored, so merely
        // drawing it must not hold it to the limit.
        ASSERT_EQ(shown_level(0), "-5");
        Keys list = c.keys;
        list.push_back(ESC);
        ASSERT_TRUE(run_with_keys(list, edit_users));
        EXPECT_EQ(security_level(0), c.level_after);
        EXPECT_EQ(shown_level(0), std::to_string(c.level_after));
        EXPECT_EQ(fixture_marks()[0], c.mark);
        // Follows the changed bit alone: Tab sets other mark bits, but there is nothing new to
        // write.
        EXPECT_EQ(users.users_dirty, c.mark & MARK_CHANGED ? 1 : 0);
    }
}

TEST_F(UserEditor, EditedRecordIsWhatWriteUsersPutsInTheFile)
{
    start({{10, 0x11}, {20, 0x22}, {30, 0x33, 0x44, 0x55, 0x66}, {40}});
    // Read before any edit, so the expected file can be built from the real one with just the
    // edited bytes replaced.
    const Bytes before = read_file("USERS.BBS");
    // User 2: level 30 -> 31, A2 cleared, A8 set.
    ASSERT_TRUE(run_with_keys(
        keys(
            {{DOWN, DOWN, RIGHT}, typed("1"), {END, RIGHT}, typed(" "), repeat(RIGHT, 5), typed("x"), {ESC}}),
        edit_users));
    ASSERT_EQ(write_users(), 1);
    Bytes expected = before;
    // Records follow each other from the start of the file, so user 2 begins after two whole
    // records.
    const size_t at = 2 * USER_RECORD_SIZE;
    // A is 0x33 at first. Space on A2 clears bit 1, which gives 0x31, and moves on to A3; five
    // times Right leads to A8, where x sets bit 7, which gives 0xB1.
    expected[at + FLAG_BYTES_OFFSET] = 0xB1;
    // The level is stored with its low byte first, so 31 goes here and the byte after it is 0.
    expected[at + SECURITY_OFFSET] = 31;
    expected[at + SECURITY_OFFSET + 1] = 0;
    // Compares the whole file, so a byte written into another user's record would show.
    EXPECT_EQ(read_file("USERS.BBS"), expected);
    EXPECT_EQ(fixture_marks()[2], 0) << "written";
}

}  // namespace
