// Update Security: how an entry reads, what is asked again, and the levels and marks it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_board.hpp"
#include "commands/update_security.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"

namespace {

using namespace cmdtest;

// Tests Update Security from the reading of a typed entry to the stored levels.
// read_security_entry decides whether a text is accepted and whether it is a level or a signed
// change; update_security keeps asking until an entry is accepted or Esc is pressed, then applies
// it to the marked users and holds the result within 0 to 32000. The command tests start a
// three-user board, feed scripted keys and compare records, marks, dirty flag and screen.
TEST(ReadSecurityEntry, HowEachEntryReads)
{
    // A plain number is accepted up to 32000 and a signed one up to 9999 either way. Leading
    // blanks and tabs are skipped, and reading stops at the first character that is not a digit,
    // so "12ab " gives 12. A sign without a digit right after it counts as a change of 0.
    struct Case {
        const char* text;
        bool accepted, relative;
        // Carries the sign of a relative entry. A refused entry with a nonzero number here is
        // still checked, which proves that 65536 is read in full and not wrapped to 0.
        long number;
    } cases[] = {
        {"4    ", true, false, 4},
        {"500  ", true, false, 500},
        {"999  ", true, false, 999},
        {"32000", true, false, 32000},
        {"0    ", true, false, 0},
        {"00005", true, false, 5},
        {"32001", false, false, 32001},
        {"99999", false, false, 99999},
        {"+100 ", true, true, 100},
        {"-100 ", true, true, -100},
        {"+9999", true, true, 9999},
        {"-9999", true, true, -9999},
        {"+    ", true, true, 0},
        {"-    ", true, true, 0},
        {"-0   ", true, true, 0},
        {"+ 5  ", true, true, 0},  // the digits must follow the sign directly
        {"+a   ", true, true, 0},
        {"12ab ", true, false, 12},
        {"5 5  ", true, false, 5},
        {" +5  ", true, true, 5},
        {" 5   ", true, false, 5},
        {"\t7   ", true, false, 7},
        {" \t -3", true, true, -3},
        {"     ", false, false, 0},
        {"", false, false, 0},
        // Neither a digit nor a sign first: refused, not read as level 0.
        {"ab   ", false, false, 0},
        {" x5  ", false, false, 0},
        {"#5   ", false, false, 0},
        // Longer than the field can hold, and no 16-bit or long wrap-around.
        {"65536", false, false, 65536},
        {"+65535", false, true, 65535},
        {"-10000", false, true, -10000},
        {"123456789012345678901234567890", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        SecurityEntry e = read_security_entry(c.text);
        EXPECT_EQ(e.accepted, c.accepted);
        // Zero in a refused row means that only the refusal counts, as for blanks, letters and the
        // thirty-digit number.
        if (!c.accepted && c.number == 0)
            continue;  // the reading of an entry refused outright does not matter
        EXPECT_EQ(e.relative, c.relative);
        EXPECT_EQ(e.number, c.number);
    }
}

// Gives a level as the list shows it, left-aligned in five characters: 4 becomes "4    ". The
// longest int16_t text, "-32768", takes seven bytes with its null and fits the buffer.
std::string level_text(int16_t level)
{
    char text[8];
    std::snprintf(text, sizeof text, "%-5d", int(level));
    return text;
}

// Three users: two marked, between them one with only the changed and previous bits.
struct Board {
    int16_t first, third;
};
// The unmarked user's level. No entry in the table below leads to 77, so it cannot be mistaken for
// an updated one.
const int16_t MIDDLE_LEVEL = 77;

// By default the marks are 1, 6 and 5: the outer two users are marked, and the middle one has
// every bit except the mark.
void start(const Board& b,
           const Bytes& marks_before = {MARK_ON, MARK_CHANGED | MARK_PREVIOUS, MARK_ON | MARK_PREVIOUS})
{
    ASSERT_TRUE(start_board(
        records_of({{b.first, 1, 2, 3, 4}, {MIDDLE_LEVEL, 5, 6, 7, 8}, {b.third, 9, 10, 11, 12}})));
    set_marks(marks_before);
    // The marks changed after the board was started, so the list is drawn again to make the screen
    // agree before a test looks at it or takes a shot.
    draw_user_list();
}

// Each case types its keys, then checks the three levels, the raw table, the marks, the dirty flag
// and the screen. Relative changes stop at the limits: 20000 and 5000 with -9999 give 10001 and 0.
// Stored levels outside the range are brought in as well: 32767 with +9999 is 42766, more than 16
// bits can hold with a sign, and ends at 32000.
TEST(UpdateSecurity, EntriesAppliedToTheMarkedUsers)
{
    const Keys enter = {KEY_WORD_ENTER};
    // The value is -32767, which cannot clash with a real result because the command leaves levels
    // from 0 to 32000.
    const int16_t unchanged = -32768 + 1;  // stands for "as before" in the table
    struct Case {
        const char* what;
        Keys keys;
        Board before;
        int16_t first_after, third_after;  // `unchanged` when Esc ended the asking
    } cases[] = {
        {"4", keys({typed("4"), enter}), {10, 20}, 4, 4},
        {"500", keys({typed("500"), enter}), {10, 20}, 500, 500},
        {"999", keys({typed("999"), enter}), {10, 20}, 999, 999},
        {"32000", keys({typed("32000"), enter}), {10, 20}, 32000, 32000},
        {"32001 is asked again, then 5", keys({typed("32001"), enter, typed("5"), enter}), {10, 20}, 5, 5},
        {"99999 is asked again, then Esc",
         keys({typed("99999"), enter, {KEY_WORD_ESC}}),
         {10, 20},
         unchanged,
         unchanged},
        {"+100 at 32000", keys({typed("+100"), enter}), {32000, 31950}, 32000, 32000},
        {"-100 at 50", keys({typed("-100"), enter}), {50, 150}, 0, 50},
        {"+9999 at 32000 holds at 32000", keys({typed("+9999"), enter}), {32000, 30000}, 32000, 32000},
        {"-9999 is a relative change", keys({typed("-9999"), enter}), {20000, 5000}, 10001, 0},
        {"+9999 on stored levels outside the range",
         keys({typed("+9999"), enter}),
         {-32768, 32767},
         0,
         32000},
        {"a lone + keeps the levels", keys({typed("+"), enter}), {50, 32000}, 50, 32000},
        {"a lone - keeps the levels", keys({typed("-"), enter}), {0, 1234}, 0, 1234},
        {"a lone + brings stored levels into range", keys({typed("+"), enter}), {-5, 32001}, 0, 32000},
        {"a lone - brings stored levels into range", keys({typed("-"), enter}), {32767, -1}, 32000, 0},
        {"12ab sets 12", keys({typed("12ab"), enter}), {10, 20}, 12, 12},
        {"a blank, then +5", keys({typed(" +5"), enter}), {10, 20}, 15, 25},
        {"a blank, then 5", keys({typed(" 5"), enter}), {10, 20}, 5, 5},
        {"blanks only are asked again", keys({typed("   "), enter, typed("7"), enter}), {10, 20}, 7, 7},
        {"Enter on the empty field is asked again", keys({enter, typed("7"), enter}), {10, 20}, 7, 7},
        {"a letter first is refused, not level 0",
         keys({typed("ab"), enter, typed("3"), enter}),
         {10, 20},
         3,
         3},
        {"a letter first, then Esc",
         keys({typed("x1"), enter, {KEY_WORD_ESC}}),
         {10, 20},
         unchanged,
         unchanged},
        {"Esc at once", {KEY_WORD_ESC}, {10, 20}, unchanged, unchanged},
        {"Esc after typing 500", keys({typed("500"), {KEY_WORD_ESC}}), {10, 20}, unchanged, unchanged},
        {"Tab asks again with an empty field",
         keys({typed("500"), {KEY_WORD_TAB}, typed("7"), enter}),
         {10, 20},
         7,
         7},
        {"Shift+Tab asks again",
         keys({typed("500"), {KEY_WORD_SHIFT_TAB}, typed("7"), enter}),
         {10, 20},
         7,
         7},
        {"Up asks again", keys({typed("500"), {KEY_WORD_UP}, typed("7"), enter}), {10, 20}, 7, 7},
        {"Down asks again", keys({typed("500"), {KEY_WORD_DOWN}, typed("7"), enter}), {10, 20}, 7, 7},
        {"Down, then Esc",
         keys({typed("500"), {KEY_WORD_DOWN}, {KEY_WORD_ESC}}),
         {10, 20},
         unchanged,
         unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        start(c.before);
        Bytes before = user_table_bytes();
        // Taken before the prompt opens, to compare with the screen after Esc.
        ScreenShot was = shot();
        ASSERT_TRUE(run_with_keys(c.keys, update_security));
        // One field is enough to tell, since the table uses `unchanged` for both users or for
        // neither.
        bool escaped = c.first_after == unchanged;
        int16_t first = escaped ? c.before.first : c.first_after;
        int16_t third = escaped ? c.before.third : c.third_after;
        EXPECT_EQ(security_level(0), first);
        EXPECT_EQ(security_level(1), MIDDLE_LEVEL);
        EXPECT_EQ(security_level(2), third);
        // Only the two level bytes of the marked users change.
        Bytes want = before;
        for (int i : {0, 2}) {
            int16_t level = i == 0 ? first : third;
            // The level is stored low byte first at offsets 132 and 133 of the 158-byte record:
            // 32000 is 0x7D00, so 0x00 and then 0x7D. After Esc this writes back the bytes already
            // there.
            want[size_t(i) * 158 + 132] = uint8_t(uint16_t(level) & 0xFF);
            want[size_t(i) * 158 + 133] = uint8_t(uint16_t(level) >> 8);
        }
        EXPECT_EQ(user_table_bytes(), want);
        if (escaped) {
            // The marks given by start, untouched: Esc ends the command before any user is
            // visited.
            EXPECT_EQ(marks(), Bytes({1, 6, 5}));
            EXPECT_EQ(users.users_dirty, 0);
            EXPECT_EQ(first_difference(was), "") << "the prompt window gives back what it covered";
        } else {
            EXPECT_EQ(marks(), Bytes({3, 6, 7})) << "the marks stay, the changed bit is added";
            // Holds for a lone + or - as well: the entry is accepted and applied as a change of 0,
            // so the users count as changed even when the levels stay equal.
            EXPECT_EQ(users.users_dirty, 1);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(screen_row(USER_ROW0 + i, LEVEL_COLUMN, 5), level_text(security_level(i)))
                    << "user " << i;
            EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, '*');
            // This user is not marked but has the changed bit, which the list shows with its own
            // sign instead of the star.
            EXPECT_EQ(screen.cells[USER_ROW0 + 1][MARK_COLUMN].ch, 26);
            EXPECT_EQ(screen.cells[USER_ROW0][LEVEL_COLUMN].attr, HIGHLIGHT);
            EXPECT_EQ(screen.cells[USER_ROW0 + 2][LEVEL_COLUMN].attr, LIST);
            // The prompt window is gone: no prompt text on its row.
            EXPECT_EQ(screen_row(15, 13, 16), std::string(16, ' '));
        }
    }
}

TEST(UpdateSecurity, NobodyMarkedChangesNothing)
{
    // Both starting values are tried, so the command may neither raise the dirty flag without a
    // change nor clear one that was already set.
    for (int16_t dirty : {0, 1}) {
        SCOPED_TRACE(dirty);
        BoardDir dir;
        start({10, 20}, {0, MARK_CHANGED | MARK_PREVIOUS, MARK_PREVIOUS});
        users.users_dirty = dirty;
        Bytes before = user_table_bytes();
        // A change the list has not shown yet: the list is redrawn all the same.
        fixture_marks()[0] = MARK_CHANGED;
        // The prompt is shown even though nobody is marked, so the script has to answer it.
        ASSERT_TRUE(run_with_keys(keys({typed("4"), {KEY_WORD_ENTER}}), update_security));
        EXPECT_EQ(user_table_bytes(), before);
        EXPECT_EQ(marks(), Bytes({MARK_CHANGED, MARK_CHANGED | MARK_PREVIOUS, MARK_PREVIOUS}));
        EXPECT_EQ(users.users_dirty, dirty);
        EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, 26);
    }
}

TEST(UpdateSecurity, CursorRowHighlightedOnlyWithTheUserListInFront)
{
    for (bool flags_in_front : {false, true}) {
        SCOPED_TRACE(flags_in_front ? "flag list in front" : "user list in front");
        BoardDir dir;
        start({10, 20});
        // Moves the cursor to user 1, the unmarked one, so the highlight follows the cursor and
        // not the marked users.
        scroll_step(1, users.last_user, lists.user_min, lists.current_user, lists.user_top, lists.user_bottom,
                    USER_SPAN);
        if (flags_in_front) activate_flag_list(0);
        else activate_user_list(0);
        ASSERT_TRUE(run_with_keys(keys({typed("321"), {KEY_WORD_ENTER}}), update_security));
        for (int i = 0; i < 3; ++i) {
            uint8_t want = (!flags_in_front && i == 1) ? HIGHLIGHT : LIST;
            EXPECT_EQ(screen.cells[USER_ROW0 + i][LEVEL_COLUMN].attr, want) << "user " << i;
            EXPECT_EQ(screen.cells[USER_ROW0 + i][NAME_COLUMN].attr, want) << "user " << i;
        }
        // User 2 is marked, so its row shows the new level, padded to five columns.
        EXPECT_EQ(screen_row(USER_ROW0 + 2, LEVEL_COLUMN, 5), "321  ");
        EXPECT_EQ(wn_front(), layout.user_window);
    }
}

// Stops each run while the command waits for more keys and looks at the prompt as it stands then.
// Each script ends with a key that must lead to another question and not to an update.
TEST(UpdateSecurity, AskedAgainWithAnEmptyField)
{
    struct Case {
        const char* what;
        Keys keys;
    } cases[] = {
        {"32001", keys({typed("32001"), {KEY_WORD_ENTER}})},
        {"a letter first", keys({typed("ab"), {KEY_WORD_ENTER}})},
        {"blanks", keys({typed("  "), {KEY_WORD_ENTER}})},
        {"Tab", keys({typed("500"), {KEY_WORD_TAB}})},
        {"Shift+Tab", keys({typed("500"), {KEY_WORD_SHIFT_TAB}})},
        {"Up", keys({typed("500"), {KEY_WORD_UP}})},
        {"Down", keys({typed("500"), {KEY_WORD_DOWN}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        start({10, 20});
        ASSERT_TRUE(run_until_waiting(c.keys, update_security));
        // Every scripted key was consumed, so the command is waiting after the last one and did
        // not stop earlier.
        EXPECT_EQ(scripted.next_key, c.keys.size());
        // The prompt window: bordered, rows 14 to 16 and columns 11 to 35.
        EXPECT_EQ(screen.cells[14][11].ch, 218);
        EXPECT_EQ(screen.cells[16][35].ch, 217);
        EXPECT_EQ(screen.cells[14][11].attr, menu_attr());
        // The 23 characters between the borders, columns 12 to 34. The five underscores show that
        // the text typed before was dropped and not offered again for editing.
        EXPECT_EQ(screen_row(15, 12, 23), " Security Level? _____ ");
        EXPECT_EQ(screen.cells[15][13].attr, menu_attr());
        // Column 29 is 12 + 17, the first place of the entry field, which has the highlight
        // attribute while the prompt text keeps the menu's.
        EXPECT_EQ(screen.cells[15][29].attr, highlight_attr());
        // Nothing is applied while the question is open: the first user is marked and still has
        // its starting level.
        EXPECT_EQ(security_level(0), 10);
        EXPECT_EQ(users.users_dirty, 0);
    }
}

}  // namespace
