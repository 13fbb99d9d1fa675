/*
 * Plays queued keys into the input field of a window and checks four things: the code returned,
 * the text left in the caller's buffer, the beeps, and the cells and cursor of the shared screen.
 * A test calls script_keys first, then field_input or one of the wrappers wn_gint and wn_gtext,
 * which read the queue until a key ends the entry. The screen and the scripted terminal are
 * global, so the fixture resets them, and the table-driven tests call SetUp again for each row to
 * start from a clean beep count and key position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/field.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "support/program_state.hpp"
#include "support/scripted_terminal.hpp"

namespace {

// Lets a case read as typed text followed by named keys. The left list comes in by value, so the
// append changes only that copy.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FieldTest : public ::testing::Test {
protected:
    int window = 0;
    void SetUp() override
    {
        reset_all_state();
        // The reset has to come first, because opening draws on the state it clears. The border
        // takes one cell on each side, so with the outer corner at row 13, column 18, interior
        // cell (0,0) lies at screen row 14, column 19. The interior is 16 columns by 1 row.
        window = wn_open(0, 13, 18, 16, 1, 0x71, 0x71);
    }
};

TEST_F(FieldTest, PromptAndEmptyFieldShowFill)
{
    script_keys({KEY_WORD_ENTER});
    char buffer[3] = "";
    EXPECT_EQ(field_input(window, 0, 1, "Which Flag? ", "T#", '_', 0x17, buffer, ""), FIELD_ENTER);
    char text[17];
    screen_text(14, 20, 14, text);  // interior column 0 is screen column 19
    EXPECT_EQ(std::string(text), "Which Flag? __");
    EXPECT_EQ(screen.cells[14][20].attr, 0x71);  // prompt in the window's attribute
    EXPECT_EQ(screen.cells[14][32].attr, 0x17);  // field in the given one
    EXPECT_EQ(screen.cells[14][33].attr, 0x17);
    // The fill character is only drawn: the two untyped positions show as underscores but come
    // back as blanks.
    EXPECT_EQ(std::string(buffer), "  ");
}

// 'T' takes letters, digits and signs alike; '#' takes digits, a blank or sign ahead of them, and
// beeps at the rest. A refused key leaves the entry as it was: in "T#", "Bx3" gives 'B', a beep
// for 'x', then '3'. An entry under a mask of '#' alone is moved to the right when it ends, so
// "12" in five positions comes back as three blanks and "12", while any 'T' in the mask keeps it
// on the left.
TEST_F(FieldTest, MaskClassesAcceptAndRefuse)
{
    struct Case {
        const char* mask;
        const char* keys;
        const char* result;
        int beeps;
    } cases[] = {
        {"T#", "a1", "a1", 0},       {"T#", "B+", "B+", 0},  // a sign before the first digit is taken
        {"T#", "Bx3", "B3", 1},                              // a letter where a digit goes beeps
        {"##", "-5", "-5", 0},       {"###", "5-", "  5", 1},  // a sign after a digit is refused; all-'#' entries are right-aligned
        {"#####", "12", "   12", 0}, {"#####", " 7", "    7", 0}, {"TTTTT", "12ab!", "12ab!", 0},
        {"TT", "abc", "ab", 1},  // past the end of the field
        {"T#", "", "  ", 0},
    };
    for (const Case& c : cases) {
        SetUp();
        script_keys(typed(c.keys) + std::vector<uint16_t>{KEY_WORD_ENTER});
        // Longest mask here has five positions, and the field writes back its full width plus a
        // terminator.
        char buffer[8] = "";
        field_input(window, 0, 1, "P ", c.mask, '_', 0x17, buffer, "");
        EXPECT_EQ(std::string(buffer), c.result) << c.mask << " / " << c.keys;
        EXPECT_EQ(scripted.beeps, c.beeps) << c.mask << " / " << c.keys;
    }
}

// Pasted keys pass the same mask as typed ones, but refusals are counted per paste: "abcdef" into
// two positions refuses four characters and beeps once, while two pastes that both overflow beep
// twice. Enter and Esc lose their ending role inside a paste and count as refused characters.
TEST_F(FieldTest, PastedTextGoesInAsTypedWithOneBeepForWhatItRefuses)
{
    struct Case {
        const char* what;
        const char* mask;
        std::vector<uint16_t> keys;
        const char* result;
        int beeps;
    } cases[] = {
        {"a paste that fits", "TTTTT", pasted("x-x 1"), "x-x 1", 0},
        {"one beep for all that does not fit", "TT", pasted("abcdef"), "ab", 1},
        {"a refused letter among digits", "#####", pasted("12a45"), " 1245", 1},
        {"a new line in a paste ends nothing", "TTTTT", pasted("x\ry"), "xy   ", 1},
        {"nor does an Esc in a paste", "TTT",
         pasted("\x1b"
                "a"),
         "a  ", 1},
        {"each paste beeps once", "TT", pasted("abc") + pasted("de"), "ab", 2},
        {"typing after a paste goes on", "TTTT", pasted("ab") + typed("c"), "abc ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        script_keys(c.keys + std::vector<uint16_t>{KEY_WORD_ENTER});
        char buffer[8] = "";
        EXPECT_EQ(field_input(window, 0, 1, "P ", c.mask, '_', 0x17, buffer, ""), FIELD_ENTER);
        EXPECT_EQ(std::string(buffer), c.result);
        EXPECT_EQ(scripted.beeps, c.beeps);
        // Had a pasted Enter ended the field, keys after it would still be unread and next_key
        // would fall short of the queue's size.
        EXPECT_EQ(scripted.next_key, scripted.keys.size()) << "only the typed Enter ended the field";
    }
}

// Enter and Esc come back as codes of their own, while the arrows, Tab and Shift+Tab return their
// own key word, so a caller can move between fields by it.
TEST_F(FieldTest, EndingKeysReturnTheirCodes)
{
    struct Case {
        uint16_t key;
        int code;
    } cases[] = {
        {KEY_WORD_ENTER, FIELD_ENTER}, {KEY_WORD_ESC, FIELD_ESCAPE},
        {KEY_WORD_UP, KEY_WORD_UP},    {KEY_WORD_DOWN, KEY_WORD_DOWN},
        {KEY_WORD_TAB, KEY_WORD_TAB},  {KEY_WORD_SHIFT_TAB, KEY_WORD_SHIFT_TAB},
    };
    for (const Case& c : cases) {
        SetUp();
        script_keys(typed("B3") + std::vector<uint16_t>{c.key});
        char buffer[3] = "";
        EXPECT_EQ(field_input(window, 0, 1, "Which Flag? ", "T#", '_', 0x17, buffer, ""), c.code);
        EXPECT_EQ(std::string(buffer), "B3");  // the entry is kept whatever key ended it
    }
}

// Typing replaces the character under the cursor: after "123" and two Lefts the cursor is on '2',
// and '9' gives "193", not "1923". Del closes the gap from the right. Backspace at the start of
// the field, and Backspace, Del or Left in an empty one, change nothing.
TEST_F(FieldTest, EditingKeysInsideTheField)
{
    struct Case {
        std::vector<uint16_t> keys;
        const char* result;
    } cases[] = {
        {typed("123") + std::vector<uint16_t>{KEY_WORD_BACKSPACE}, "12"},
        {typed("123") + std::vector<uint16_t>{KEY_WORD_HOME, KEY_WORD_DEL}, "23"},
        {typed("123") + std::vector<uint16_t>{KEY_WORD_LEFT, KEY_WORD_LEFT} + typed("9"), "193"},
        {typed("123") + std::vector<uint16_t>{KEY_WORD_HOME, KEY_WORD_END} + typed("4"), "1234"},
        {typed("12") + std::vector<uint16_t>{KEY_WORD_LEFT, KEY_WORD_RIGHT} + typed("5"), "125"},
        {std::vector<uint16_t>{KEY_WORD_BACKSPACE, KEY_WORD_DEL, KEY_WORD_LEFT} + typed("ab"), "ab"},
        {typed("abcde") + std::vector<uint16_t>{KEY_WORD_HOME, KEY_WORD_BACKSPACE}, "abcde"},
    };
    for (const Case& c : cases) {
        SetUp();
        script_keys(c.keys + std::vector<uint16_t>{KEY_WORD_ENTER});
        char buffer[6] = "";
        field_input(window, 0, 1, "S ", "TTTTT", '_', 0x17, buffer, "");
        // The buffer comes back padded with blanks to the mask's five positions, so they are cut
        // off before comparing.
        std::string got(buffer);
        while (!got.empty() && got.back() == ' ') got.pop_back();
        EXPECT_EQ(got, c.result);
    }
}

// The cursor starts behind the existing text, so the first key edits the entry instead of
// replacing it: Backspace takes the '1' off "32001" and '0' makes it "32000".
TEST_F(FieldTest, FieldStartsWithWhatTheBufferHolds)
{
    script_keys({KEY_WORD_BACKSPACE, key_for_byte('0', 0x7F), KEY_WORD_ENTER});
    char buffer[6] = "32001";
    field_input(window, 0, 1, "S ", "#####", '_', 0x17, buffer, "");
    EXPECT_EQ(std::string(buffer), "32000");
}

TEST_F(FieldTest, CursorStandsInTheFieldWhileTyping)
{
    script_keys(typed("B") + std::vector<uint16_t>{KEY_WORD_ENTER});
    char buffer[3] = "";
    field_input(window, 0, 1, "Which Flag? ", "T#", '_', 0x17, buffer, "");
    // Interior column 0 is screen column 19: prompt from 20, field from 32, after 'B' at 33.
    EXPECT_EQ(screen.cursor_row, 14);
    // Enter does not move the cursor, so it still stands where typing 'B' left it.
    EXPECT_EQ(screen.cursor_col, 33);
}

// A number out of range keeps the field open with its text in place. After "32001" and Enter,
// Backspace and '0' correct the entry to 32000, and the second Enter is the ninth key: five
// digits, Enter, Backspace, '0', Enter.
TEST_F(FieldTest, GintRepeatsUntilTheNumberIsInRange)
{
    struct Case {
        std::vector<uint16_t> keys;
        int16_t value;
        // Shows at which key the loop ended; a number accepted too early would leave keys unread.
        size_t keys_used;
    } cases[] = {
        {{KEY_WORD_ENTER}, 0, 1},  // empty reads as 0
        {{KEY_WORD_ESC}, 0, 1},    // any ending key, range checked
        {typed("50") + std::vector<uint16_t>{KEY_WORD_TAB}, 50, 3},
        {typed("32001") + std::vector<uint16_t>{KEY_WORD_ENTER, KEY_WORD_BACKSPACE} + typed("0") +
             std::vector<uint16_t>{KEY_WORD_ENTER},
         32000, 9},
        {typed("-5") + std::vector<uint16_t>{KEY_WORD_ENTER, KEY_WORD_HOME, KEY_WORD_DEL, KEY_WORD_DEL} +
             typed("50") + std::vector<uint16_t>{KEY_WORD_ENTER},
         50, 9},
        {typed("-") + std::vector<uint16_t>{KEY_WORD_ENTER}, 0, 2},  // a lone sign reads as 0
    };
    for (const Case& c : cases) {
        SetUp();
        script_keys(c.keys);
        // Lies outside the accepted range of 0 to 32000, so a result that was never stored shows
        // up as a failure.
        int16_t value = -1;
        char buffer[10] = "";
        // The prompt's 16 characters and 5 digits, starting at column 1, need 22 columns, more
        // than the fixture's window has.
        int window2 = wn_open(0, 14, 11, 23, 1, 0x71, 0x71);
        wn_gint(2, 0, 0, window2, 0, 1, "Security Level? ", 0x17, '_', &value, 5, 0, 32000, buffer, "", "");
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(scripted.next_key, c.keys_used);
    }
}

TEST_F(FieldTest, GtextTakesAnyPrintableCharacterUpToItsLength)
{
    script_keys(typed(" +5x9") + std::vector<uint16_t>{KEY_WORD_ENTER});
    // Five characters and the terminator fill this exactly.
    char buffer[6] = "";
    EXPECT_EQ(wn_gtext(2, 0, 0, window, 0, 1, "L? ", 0x17, '_', 5, buffer, "", ""), FIELD_ENTER);
    EXPECT_EQ(std::string(buffer), " +5x9");
}

}  // namespace

namespace {

// The '1' goes into the 'T' position and does not count as a digit, so the '+' is still the first
// thing in the '#' part. Compare "5-" under "###", where the digit came first and the sign is
// refused.
TEST_F(FieldTest, SignAfterACharacterPositionIsStillBeforeTheFirstDigit)
{
    // In "T#" the first position is a character, not a digit of the number.
    script_keys(typed("1+") + std::vector<uint16_t>{KEY_WORD_ENTER});
    char buffer[3] = "";
    field_input(window, 0, 1, "Which Flag? ", "T#", '_', 0x17, buffer, "");
    EXPECT_EQ(std::string(buffer), "1+");
    EXPECT_EQ(scripted.beeps, 0);
}

}  // namespace
