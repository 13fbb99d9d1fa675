// The manual flag-name editor: one key at a time on a name, and whole runs on scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/set_reset.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "editor_board.hpp"
#include "editors/flag_editor.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"

namespace {

using namespace edtest;

// As long as a name can get: 26 letters and 4 digits. The slot is one byte longer, for the closing
// zero byte, so any further character has to push one out or be typed into another name.
const std::string FULL = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
// One character short of full, "A" to "2". A character typed at position 29 makes it exactly 30
// long, which is the point where the cursor has to leave the name.
const std::string FULL_29 = FULL.substr(0, 29);

// Scan codes handed to edit_flag_key.
enum : int {
    // In the key table a code from this list goes with character 0, and a typed character goes
    // with scan code 0. CTRL_Y is therefore just the Y key's own code, 21; the zero character is
    // what keeps it apart from a typed y.
    BKSP = 14,
    CTRL_Y = 21,
    S_ENTER = 28,
    S_HOME = 71,
    S_LEFT = 75,
    S_RIGHT = 77,
    S_END = 79,
    S_INS = 82,
    S_DEL = 83,
};

// A view that holds `flag` with a row above it where there is one.
int top_for(int flag) { return std::clamp(flag - 1, 0, FLAG_COUNT - 1 - FLAG_SPAN); }

// One key press: the state before it, the key, and the state expected after it. `flag` and
// `flag_after` differ when the key carries the cursor out of the name; the name is still checked
// on the flag where the key was pressed.
struct KeyCase {
    const char* what;
    int flag;
    std::string name;
    // Runs from 0 to 29. It may stand right after the last character of a short name, where typing
    // appends in either mode: "Sysop" at 5 with '!' becomes "Sysop!".
    int pos;
    bool insert;
    // Each row sets exactly one of the two: a character to type, or the scan code of an editing
    // key with character 0.
    int character, scan;
    int flag_after, pos_after;
    std::string name_after;  // of `flag`
    // Whether the key counts as an edit, which is not the same as whether the name came out
    // different. Del after the last character of "Sysop" leaves the name as it was and still
    // expects true.
    bool dirty;
};

// Position 29 is the edge that matters most. Inserting '#' at 3 into the full name shifts the rest
// right and cuts the result to 30, so the final 3 is lost and the cursor goes to 4. At 29 the new
// character takes the last place, and the cursor moves to position 0 of the next flag, 5 to 6.
// Flag 31 has no next flag, so the cursor returns to its own position 0; flag 0 has none before
// it, so Left ends at its own 29.
const KeyCase KEY_CASES[] = {
    {"insert at the start", 5, "Sysop", 0, true, 'X', 0, 5, 1, "XSysop", true},
    {"insert in the middle", 5, "Sysop", 2, true, '-', 0, 5, 3, "Sy-sop", true},
    {"insert a blank", 5, "Sysop", 3, true, ' ', 0, 5, 4, "Sys op", true},
    {"insert at the end appends", 5, "Sysop", 5, true, '!', 0, 5, 6, "Sysop!", true},
    {"insert into an empty name", 5, "", 0, true, 'a', 0, 5, 1, "a", true},
    {"overwrite", 5, "Sysop", 0, false, 'X', 0, 5, 1, "Xysop", true},
    {"overwrite at the end appends", 5, "Sysop", 5, false, 's', 0, 5, 6, "Sysops", true},
    {"a tilde is typed", 5, "Sysop", 5, false, '~', 0, 5, 6, "Sysop~", true},
    {"insert into a full name drops its last character", 5, FULL, 3, true, '#', 0, 5, 4,
     "ABC#DEFGHIJKLMNOPQRSTUVWXYZ012", true},
    {"overwrite in a full name", 5, FULL, 3, false, '#', 0, 5, 4, "ABC#EFGHIJKLMNOPQRSTUVWXYZ0123", true},
    {"insert at position 29 of a full name goes on to the next flag", 5, FULL, 29, true, '#', 0, 6, 0,
     FULL_29 + "#", true},
    {"overwrite at position 29 goes on to the next flag", 5, FULL, 29, false, '#', 0, 6, 0, FULL_29 + "#",
     true},
    {"the 30th character goes on to the next flag", 5, FULL_29, 29, true, '#', 0, 6, 0, FULL_29 + "#", true},
    {"typing at position 29 of D8 stays on D8 at position 0", 31, FULL, 29, false, '#', 0, 31, 0,
     FULL_29 + "#", true},
    {"Backspace removes the character before the cursor", 5, "Sysop", 3, true, 0, BKSP, 5, 2, "Syop", true},
    {"Backspace after the last character", 5, "Sysop", 5, true, 0, BKSP, 5, 4, "Syso", true},
    {"Backspace at position 0 does nothing", 5, "Sysop", 0, true, 0, BKSP, 5, 0, "Sysop", false},
    {"Del removes the character at the cursor", 5, "Sysop", 0, true, 0, S_DEL, 5, 0, "ysop", true},
    {"Del after the last character removes nothing but counts", 5, "Sysop", 5, true, 0, S_DEL, 5, 5, "Sysop",
     true},
    {"Ctrl+Y empties the name", 5, "Sysop", 3, true, 0, CTRL_Y, 5, 0, "", true},
    {"Ins leaves the name alone", 5, "Sysop", 2, true, 0, S_INS, 5, 2, "Sysop", false},
    {"Right", 5, "Sysop", 2, true, 0, S_RIGHT, 5, 3, "Sysop", false},
    {"Right at position 29 goes to the next flag", 5, FULL, 29, true, 0, S_RIGHT, 6, 0, FULL, false},
    {"Right at position 29 of D8 stays on D8 at position 0", 31, FULL, 29, true, 0, S_RIGHT, 31, 0, FULL,
     false},
    {"Left", 5, "Sysop", 2, true, 0, S_LEFT, 5, 1, "Sysop", false},
    {"Left at position 0 goes to the previous flag at 29", 5, "Sysop", 0, true, 0, S_LEFT, 4, 29, "Sysop",
     false},
    {"Left at position 0 of A1 stays on A1 at 29", 0, "Sysop", 0, true, 0, S_LEFT, 0, 29, "Sysop", false},
    {"Home", 5, "Sysop", 4, true, 0, S_HOME, 5, 0, "Sysop", false},
    {"End", 5, "Sysop", 1, true, 0, S_END, 5, 29, "Sysop", false},
    {"Enter goes to the next flag at position 0", 5, "Sysop", 3, true, 0, S_ENTER, 6, 0, "Sysop", false},
    {"Enter on D8 stays on D8 at position 0", 31, "Sysop", 3, true, 0, S_ENTER, 31, 0, "Sysop", false},
};

// Names for flags 0 to 8; the cases lean on their lengths. "Sysop Access" has 12 characters and
// "Dl" has 2, so moving down from the first cuts the cursor position; flag 2 is empty, and
// "Message Areas" has 13.
const std::vector<std::string> BOARD_NAMES = {
    "Sysop Access", "Dl", "", "Message Areas", "New Users", "Upload", "Download", "Chat", "Doors"};

// Calls edit_flag_key directly, without the editor's loop, so the raw cursor position can be
// checked before any cut to the name's length.
class FlagEditorKey : public testing::Test {
protected:
    // A member, so that it exists before SetUp calls start_board and lasts until the test body is
    // over.
    BoardDir dir;
    void SetUp() override { ASSERT_TRUE(start_board(plain_users(3), BOARD_NAMES)); }
};

// All rows run on one board, so each pass has to put back whatever the row before may have
// changed: names, dirty flag, insert mode, current flag and view.
TEST_F(FlagEditorKey, PositionNameAndFlagForEachKey)
{
    // Whole slots, not just the text, so that restoring and comparing also cover the bytes after a
    // name's end.
    char original[FLAG_COUNT][FLAG_NAME_SIZE];
    std::memcpy(original, flags.flag_names, sizeof original);
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.what);
        // Goes before set_name: this wipes the previous row's edit, and then only the slot of
        // c.flag differs from `original`. The check of the other flags below depends on that.
        std::memcpy(flags.flag_names, original, sizeof original);
        set_name(c.flag, c.name);
        // Without this, one editing row would leave the flag at 1 and the rows that expect 0 after
        // it would fail.
        flags.flags_dirty = 0;
        // Set for each row, because the Ins row flips it and the mode outlives the call.
        flag_editor.insert_mode = c.insert;
        // Flag 5 gets a view that starts at flag 4, so both neighbours are visible and a step to 4
        // or 6 stays on the screen. For flag 0 the clamp holds the top at 0.
        place_flag(c.flag, top_for(c.flag));
        activate_flag_list(0);
        draw_flag_list();

        // A copy, since edit_flag_key changes the position in place and the table is const.
        int pos = c.pos;
        edit_flag_key(c.character, c.scan, pos);

        // The flag the cursor ends on comes back through the shared list state, while the position
        // comes back through the argument.
        EXPECT_EQ(lists.current_flag, c.flag_after);
        EXPECT_EQ(pos, c.pos_after);
        EXPECT_EQ(name_of(c.flag), c.name_after);
        EXPECT_EQ(flags.flags_dirty, c.dirty ? 1 : 0);
        // Ins is the one key in the table that may flip the mode; after any other key it must be
        // as the row set it.
        EXPECT_EQ(flag_editor.insert_mode, c.scan == S_INS ? !c.insert : c.insert);
        // Catches an edit that runs over into a neighbouring slot, as a character pushed out of a
        // full name could.
        for (int f = 0; f < FLAG_COUNT; ++f)
            if (f != c.flag) {
                EXPECT_EQ(std::memcmp(flags.flag_names[f], original[f], FLAG_NAME_SIZE), 0) << f;
            }
        // Only a visible flag has a row to read, so the screen check is skipped if the key
        // scrolled this flag away.
        if (c.flag >= lists.flag_top && c.flag <= lists.flag_bottom) {
            EXPECT_EQ(shown_flag_name(c.flag), c.name_after);
        }
        // Comparing the whole list demands exactly one highlighted row, so a row left lit after a
        // move fails too. Rows count from the top of the view: flag 6 under top 4 is row 2.
        EXPECT_EQ(highlighted_flag_rows(), std::vector<int>{c.flag_after - lists.flag_top});
        EXPECT_EQ(screen_row(FLAG_ROW0 + c.flag_after - lists.flag_top, FLAG_LABEL_COLUMN, 2),
                  flag_labels[c.flag_after]);
    }
}

// A slot can arrive with all 31 bytes in use, or with old text after its zero byte. Any edit must
// leave at most 30 characters and zeros up to the end. Del at 0 on the 31-byte slot gives the 29
// characters "B" to "3": the extra "4" is cut off, not pulled in. Overwriting at 0 gives 30
// characters, again without the "4".
TEST_F(FlagEditorKey, AnEditedSlotHoldsTheNameAndZeroBytesOnly)
{
    struct Case {
        const char* what;
        // The rows with a zero byte inside pass the length 14, because a string built from the
        // literal alone would end after "Chat".
        std::string slot;  // 31 bytes as read from a file
        int pos;
        bool insert;
        int character, scan;
        std::string name_after;
    } cases[] = {
        {"a slot without a zero byte, Del", FULL + "4", 0, true, 0, S_DEL, FULL.substr(1)},
        {"a slot without a zero byte, overwrite", FULL + "4", 0, false, 'z', 0, "z" + FULL.substr(1)},
        {"a slot without a zero byte, insert", FULL + "4", 0, true, 'z', 0, "z" + FULL_29},
        {"bytes after the zero byte, Ctrl+Y", std::string("Chat\0old name!", 14), 2, true, 0, CTRL_Y, ""},
        {"bytes after the zero byte, Backspace", std::string("Chat\0old name!", 14), 4, true, 0, BKSP, "Cha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 14-byte slots are shorter than the 31-byte ones before them; without clearing, the
        // tail of the earlier slot would remain behind the new bytes.
        std::memset(flags.flag_names[2], 0, FLAG_NAME_SIZE);
        std::memcpy(flags.flag_names[2], c.slot.data(), c.slot.size());
        flag_editor.insert_mode = c.insert;
        place_flag(2, 0);
        int pos = c.pos;
        edit_flag_key(c.character, c.scan, pos);
        std::string expected = c.name_after;
        // Filled up with zeros to the size of the slot, so that the comparison also checks each
        // byte after the name.
        expected.resize(FLAG_NAME_SIZE, '\0');
        EXPECT_EQ(std::string(flags.flag_names[2], FLAG_NAME_SIZE), expected);
    }
}

// The loop: entry, key sorting, the cursor and the single highlighted row.
class FlagEditor : public testing::Test {
protected:
    // Used by the tests that run once. The table tests open a board of their own for each row on
    // top of this one.
    BoardDir dir;
    void SetUp() override { ASSERT_TRUE(start_board(plain_users(3), BOARD_NAMES)); }
};

TEST_F(FlagEditor, EntryPutsTheFlagListInFrontWithItsHelpAndEscLeavesItThere)
{
    // Esc as the only key shows the screen just as entry leaves it, before any key has moved the
    // cursor or changed a name.
    ASSERT_TRUE(run_with_keys({ESC}, edit_flag_names));
    EXPECT_EQ(layout.active_list, layout.flag_window);
    // 201 and 218 are the upper left corners of a double and a single frame in code page 437, so
    // one cell tells which list is in front.
    EXPECT_EQ(screen.cells[17][0].ch, 201) << "the flag list has the double border";
    EXPECT_EQ(screen.cells[1][0].ch, 218) << "the user list has the single border";
    EXPECT_EQ(screen_row(18, 45, 25), "     Set/Reset/Edit Flags");
    EXPECT_EQ(screen_row(21, 45, 28), "  <^Y>   -  Delete Flag Name");
    EXPECT_EQ(highlighted_flag_rows(), std::vector<int>{0});
    EXPECT_TRUE(highlighted_user_rows().empty());
    EXPECT_EQ(screen.cursor_row, FLAG_ROW0);
    EXPECT_EQ(screen.cursor_col, FLAG_NAME_COLUMN);
    EXPECT_EQ(flags.flags_dirty, 0);
}

// Runs the loop, which turns key words into calls and places the cursor. The name starts at column
// 9, so after End on the 12 characters of "Sysop Access" the cursor is at 9 + 12 = 21, although
// the single-key table has End at position 29: the loop cuts the position to the name's length.
// The cut lasts: ten times Right, then Down to "Dl" gives column 11, and Up again stays at 11
// instead of returning to 19.
TEST_F(FlagEditor, KeysOnTheNames)
{
    struct Case {
        const char* what;
        Keys keys;
        int flag, row, col;  // current flag, cursor's screen place
        std::string a1;      // name of flag A1 afterwards
        bool dirty;
    } cases[] = {
        // clang-format off
        {"typing inserts at the start", typed("Hi "), 0, 19, 12, "Hi Sysop Access", true},
        {"End goes to the end of a short name", {END}, 0, 19, 21, "Sysop Access", false},
        {"Right past the end shows no move", repeat(RIGHT, 20), 0, 19, 21, "Sysop Access", false},
        {"Ctrl+Y empties the name", {key_word(SCAN_Y, 0x19)}, 0, 19, 9, "", true},
        {"Alt+Y empties the name", {RIGHT, key_word(SCAN_Y, 0)}, 0, 19, 9, "", true},
        {"y and Y are typed", {key_word(SCAN_Y, 'y'), key_word(SCAN_Y, 'Y')}, 0, 19, 11, "yYSysop Access", true},
        {"Ctrl+Backspace is Backspace", {RIGHT, RIGHT, key_word(SCAN_BACKSPACE, 0x7F)}, 0, 19, 10, "Ssop Access",
         true},
        {"Ctrl+H does nothing", {RIGHT, RIGHT, key_word(35, 0x08)}, 0, 19, 11, "Sysop Access", false},
        {"a character above 126 is not typed", {key_word(0, 0x82), key_word(0, 0xE1)}, 0, 19, 9, "Sysop Access",
         false},
        {"the keypad with Num Lock on types digits and the point",
         {key_word(SCAN_HOME, '7'), key_word(SCAN_DEL, '.'), key_word(SCAN_INS, '0')}, 0, 19, 12, "7.0Sysop Access",
         true},
        {"the keypad with Num Lock off moves and deletes", {END, key_word(SCAN_HOME, 0), key_word(SCAN_DEL, 0)}, 0,
         19, 9, "ysop Access", true},
        {"Tab, and F1 with its help closed by a q that is not typed, leave the name alone",
         {TAB, key_word(SCAN_F1, 0), key_word(0x10, 'q')}, 0, 19, 9, "Sysop Access", false},
        {"Down keeps the position, cut to the shorter name", keys({repeat(RIGHT, 10), {DOWN}}), 1, 20, 11,
         "Sysop Access", false},
        {"Down then Up keeps the cut position", keys({repeat(RIGHT, 10), {DOWN, UP}}), 0, 19, 11, "Sysop Access",
         false},
        {"Left at the start of A1 goes to its end", {LEFT}, 0, 19, 21, "Sysop Access", false},
        {"Enter goes to the next flag", {RIGHT, ENTER}, 1, 20, 9, "Sysop Access", false},
        {"PgDn shows A4..A7 with the cursor on A4", {PGDN}, 3, 19, 9, "Sysop Access", false},
        {"Backspace at A2's start does nothing", {DOWN, BACKSPACE}, 1, 20, 9, "Sysop Access", false},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are made anew for each row, so that typed names, the dirty flag and the current
        // flag of one row cannot reach the next.
        BoardDir case_dir;
        ASSERT_TRUE(start_board(plain_users(3), BOARD_NAMES));
        Keys list;
        for (uint16_t k : c.keys) list.push_back(k);
        // Esc is what ends the editor's loop, so it closes every script.
        list.push_back(ESC);
        ASSERT_TRUE(run_with_keys(list, edit_flag_names));
        EXPECT_EQ(lists.current_flag, c.flag);
        EXPECT_EQ(screen.cursor_row, c.row);
        EXPECT_EQ(screen.cursor_col, c.col);
        EXPECT_EQ(name_of(0), c.a1);
        EXPECT_EQ(flags.flags_dirty, c.dirty ? 1 : 0);
        EXPECT_EQ(highlighted_flag_rows(), std::vector<int>{c.row - FLAG_ROW0});
        EXPECT_EQ(screen_row(c.row, FLAG_LABEL_COLUMN, 2), flag_labels[c.flag]);
        // After PgDn the view starts at A4, and A1 then has no row on the screen to compare.
        if (lists.flag_top == 0) {
            EXPECT_EQ(shown_flag_name(0), c.a1);
        }
    }
}

// A paste may fill the name it began on but not spill into the next. The full name plus "more"
// fills A1, the cursor goes on to A2, and the four characters left over are dropped with a single
// beep. A full name that fits exactly gives no beep, and a second paste then starts on A2. The
// literal with \x19 is split in two because a "b" straight after it would be read as part of the
// hex number.
TEST_F(FlagEditor, APasteIsTypedIntoTheNameItBeganOnOnly)
{
    struct Case {
        const char* what;
        Keys keys;
        std::string a1, a2;
        int flag, beeps;
    } cases[] = {
        {"typed in at the cursor", keys({{RIGHT}, pasted("x-x 1")}), "Sx-x 1ysop Access", "Dl", 0, 0},
        {"a new line, Tab and Ctrl+Y in it are no keys",
         pasted("a\r\t\x19"
                "b"),
         "abSysop Access", "Dl", 0, 1},
        {"what runs past the name's end stays out of the next one", pasted((FULL + "more").c_str()), FULL,
         "Dl", 1, 1},
        {"in overwrite mode too", keys({{INS}, pasted("Mega-Sysop-Access-And-Everything-Else")}),
         "Mega-Sysop-Access-And-Everythi", "Dl", 1, 1},
        {"a second paste on the next flag goes in there", keys({pasted(FULL.c_str()), pasted("D")}), FULL,
         "DDl", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir case_dir;
        // The overwrite row leaves insert mode off, and the row after it expects an insertion,
        // "DDl"; the new board has to bring the mode back on.
        ASSERT_TRUE(start_board(plain_users(3), BOARD_NAMES));
        ASSERT_TRUE(run_with_keys(keys({c.keys, {ESC}}), edit_flag_names));
        EXPECT_EQ(name_of(0), c.a1);
        EXPECT_EQ(name_of(1), c.a2);
        EXPECT_EQ(lists.current_flag, c.flag);
        EXPECT_EQ(scripted.beeps, c.beeps);
        // A blank means no choice; one Tab that got through as a key would have made it 'S'.
        EXPECT_EQ(flags.set_reset[0], ' ') << "the paste's Tab chose nothing";
    }
}

// Leaving a name at either end can also scroll the four-row view. From flag 3 under top 0, the
// bottom row, a full name moves on to flag 4 and the top becomes 1. Left from flag 4 under top 4
// goes to flag 3 with top 3, at column 9 + 13, the end of "Message Areas".
TEST_F(FlagEditor, RunningPastEitherEndOfANameKeepsOneHighlightedRow)
{
    struct Case {
        const char* what;
        int current, top;
        // A null pointer keeps the board's own name, while "" empties it. Flag 3 needs the empty
        // one, since it is loaded as "Message Areas".
        const char* name;  // of the current flag, when given
        Keys keys;
        int flag_after, top_after, col;
    } cases[] = {
        {"30 characters typed into an empty name go on to the next flag", 2, 0, nullptr,
         typed("123456789012345678901234567890"), 3, 0, 9},
        {"typing on past the last visible row scrolls", 3, 0, "", typed(FULL.c_str()), 4, 1, 9},
        {"Left at the start of the top row scrolls up", 4, 4, nullptr, {LEFT}, 3, 3, 9 + 13},
        {"Right at 29 of a full name in the bottom row scrolls", 3, 0, FULL.c_str(), {END, RIGHT}, 4, 1, 9},
        {"Enter on the last visible row scrolls", 3, 0, nullptr, {ENTER}, 4, 1, 9},
        {"Enter inside the view", 1, 0, nullptr, {ENTER}, 2, 0, 9},
        {"Enter on D8 stays on D8", 31, 28, nullptr, {ENTER}, 31, 28, 9},
        {"Left at the start of A1 stays on A1", 0, 0, nullptr, {LEFT}, 0, 0, 9 + 12},
        {"Up from A1 changes nothing", 0, 0, nullptr, {UP}, 0, 0, 9},
        {"Down on D8 changes nothing", 31, 28, nullptr, {DOWN}, 31, 28, 9},
        {"PgDn past the end shows D5..D8 with the cursor on D8", 30, 27, nullptr, {PGDN}, 31, 28, 9},
        {"PgUp past the start shows A1..A4 with the cursor on A1", 2, 1, nullptr, {PGUP}, 0, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir case_dir;
        ASSERT_TRUE(start_board(plain_users(3), BOARD_NAMES));
        // Has to follow start_board, which loads the names, and come before draw_flag_list, so
        // that the screen starts out with this name.
        if (c.name) set_name(c.current, c.name);
        place_flag(c.current, c.top);
        draw_flag_list();
        Keys list = c.keys;
        list.push_back(ESC);
        ASSERT_TRUE(run_with_keys(list, edit_flag_names));
        EXPECT_EQ(lists.current_flag, c.flag_after);
        EXPECT_EQ(lists.flag_top, c.top_after);
        EXPECT_EQ(highlighted_flag_rows(), std::vector<int>{c.flag_after - c.top_after});
        EXPECT_EQ(screen.cursor_row, FLAG_ROW0 + c.flag_after - c.top_after);
        EXPECT_EQ(screen.cursor_col, c.col);
        // After scrolling, each row must have been redrawn with its own label and name; a row
        // still showing its former flag fails here.
        for (int f = lists.flag_top; f <= lists.flag_bottom; ++f) {
            EXPECT_EQ(screen_row(FLAG_ROW0 + f - lists.flag_top, FLAG_LABEL_COLUMN, 2), flag_labels[f]);
            EXPECT_EQ(shown_flag_name(f), name_of(f)) << flag_labels[f];
        }
    }
}

// The mode belongs to flag_editor, not to a single run. Overwriting "Op" on "ASysop Access"
// replaces the "A" and the "S", which gives "Opysop Access"; had Ins been forgotten between runs,
// the result would be "OpASysop Access".
TEST_F(FlagEditor, InsertModeStartsOnAndInsHoldsAcrossRuns)
{
    EXPECT_TRUE(flag_editor.insert_mode);
    ASSERT_TRUE(run_with_keys(keys({typed("A"), {ESC}}), edit_flag_names));
    EXPECT_EQ(name_of(0), "ASysop Access");
    ASSERT_TRUE(run_with_keys({INS, ESC}, edit_flag_names));
    EXPECT_FALSE(flag_editor.insert_mode);
    ASSERT_TRUE(run_with_keys(keys({typed("Op"), {ESC}}), edit_flag_names));
    EXPECT_EQ(name_of(0), "Opysop Access") << "the next run starts at position 0 and overwrites";
    ASSERT_TRUE(run_with_keys(keys({{INS}, typed("-"), {ESC}}), edit_flag_names));
    EXPECT_TRUE(flag_editor.insert_mode);
    EXPECT_EQ(name_of(0), "-Opysop Access");
}

// The choice goes blank, 'S', 'R' and back to blank. Flag 9 is in group 9 / 8 = 1 at bit 9 % 8 =
// 1, mask 0x02. 'S' puts that bit in the set mask; 'R' takes it out of the keep mask, 0xFF to
// 0xFD. A blank leaves 0x00 and 0xFF, which change nothing.
TEST_F(FlagEditor, TabCyclesTheChoiceAndTheMasksWithoutDirtying)
{
    struct Case {
        int presses;
        char choice;
        uint8_t set_b, keep_b;
    } cases[] = {
        {1, 'S', 0x02, 0xFF},
        {2, 'R', 0x00, 0xFD},
        {3, ' ', 0x00, 0xFF},
        {4, 'S', 0x02, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        BoardDir case_dir;
        ASSERT_TRUE(start_board(plain_users(3), BOARD_NAMES));
        place_flag(9, 8);  // B2
        ASSERT_TRUE(run_with_keys(keys({repeat(TAB, c.presses), {ESC}}), edit_flag_names));
        EXPECT_EQ(flags.set_reset[9], c.choice);
        EXPECT_EQ(flags.set_masks[1], c.set_b);
        EXPECT_EQ(flags.keep_masks[1], c.keep_b);
        // The masks of the other three groups must stay neutral: nothing to set, everything to
        // keep.
        for (int g : {0, 2, 3}) {
            EXPECT_EQ(flags.set_masks[g], 0);
            EXPECT_EQ(flags.keep_masks[g], 0xFF);
        }
        EXPECT_EQ(screen.cells[FLAG_ROW0 + 1][SR_COLUMN].ch, uint8_t(c.choice));
        EXPECT_EQ(screen.cells[FLAG_ROW0 + 1][SR_COLUMN].attr, HIGHLIGHT);
        EXPECT_EQ(flags.flags_dirty, 0);
        EXPECT_EQ(highlighted_flag_rows(), std::vector<int>{1});
    }
}

TEST_F(FlagEditor, ChoicesMadeWithTabTakeEffectInTheNextUpdateFlags)
{
    // A1 set, B1 reset, on a marked user holding B1 and nothing in A.
    fixture_marks()[1] = MARK_ON;
    // Bit 0 of group 1 is B1. The user has to hold it beforehand, or the reset would have nothing
    // to show.
    set_flag_byte(1, 1, 0x01);
    // One Tab on A1 chooses 'S'. Eight times Down leads from flag 0 to flag 8, B1, where two Tabs
    // pass 'S' and stop at 'R'.
    ASSERT_TRUE(run_with_keys(keys({{TAB}, repeat(DOWN, 8), {TAB, TAB, ESC}}), edit_flag_names));
    ASSERT_EQ(lists.current_flag, 8);
    update_flags();
    EXPECT_EQ(flag_byte(1, 0), 0x01);
    EXPECT_EQ(flag_byte(1, 1), 0x00);
    EXPECT_EQ(flag_byte(0, 0), 0x00) << "an unmarked user is left alone";
}

TEST_F(FlagEditor, EditedNamesAreWhatWriteFlagNamesPutsInTheFile)
{
    // Home is needed because Down leaves the cursor at the end of "Dl", where "DL" would be
    // appended. Ins switches to overwriting, so the result is "DL" and not "DLDl".
    ASSERT_TRUE(run_with_keys(
        keys({{key_word(SCAN_Y, 0x19)}, typed("Co-Sysop"), {DOWN, HOME, INS}, typed("DL"), {ESC}}),
        edit_flag_names));
    EXPECT_EQ(flags.flags_dirty, 1);
    ASSERT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    std::vector<std::string> names = BOARD_NAMES;
    names[0] = "Co-Sysop";
    names[1] = "DL";
    // Compares the whole file, so the names that were not edited must come out unchanged as well.
    EXPECT_EQ(read_file("FLAGS.BBS"), flags_file(names));
    // A successful write clears the flag that the edits set.
    EXPECT_EQ(flags.flags_dirty, 0);
}

}  // namespace
