// The " Find User " prompt of the manual user editor, run through edit_users on scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_board.hpp"
#include "data/table/users.hpp"
#include "editor_board.hpp"
#include "editors/find_prompt.hpp"
#include "editors/user_editor.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

namespace {

using namespace edtest;

// Runs the manual user editor on scripted keys and checks its find prompt: where a found user
// lands in the list, how an empty Enter repeats the last search, and what the prompt draws.
// run_with_keys serves runs that end by Esc; run_until_waiting stops with the prompt still open,
// so that its window can be examined. The fixture keeps a copy of the user table from the start of
// the board, against which the checks show that finding changes no data. A search starts after the
// current user, goes round past the end, and takes upper and lower case as the same.
constexpr int BOARD_USERS = 60;  // "User 0" to "User 59"
constexpr int LAST = BOARD_USERS - 1;
// No character comes with F3, so its key word has a scan code and 0; the keypad's slash has a scan
// code of its own beside '/'.
constexpr uint16_t F3 = key_word(SCAN_F3, 0);
constexpr uint16_t KEYPAD_SLASH = key_word(SCAN_SLASH, '/');

// The prompt's screen places: the window covers rows 13 to 16 and columns 11 to 49.
constexpr int PROMPT_TOP = 13, PROMPT_LEFT = 11, PROMPT_BOTTOM = 16, PROMPT_RIGHT = 49;
constexpr int FIELD_ROW = 14, FIELD_COL = 13, ANSWER_ROW = 15;  // the field at interior column 1

// Opens the prompt, types the text and submits it. The editor is still running afterwards, so a
// script that should end needs one more Esc.
Keys find(const char* text) { return keys({typed("/"), typed(text), {ENTER}}); }

// Runs the editor until it waits for a key beyond the list; true when it did wait.
bool run_until_waiting(const Keys& list)
{
    script_keys(list);
    try {
        edit_users();
    } catch (const KeysExhausted&) {
        return true;
    }
    // The editor returned by itself, so it never asked for a key beyond the script.
    return false;
}

// A test that starts another board goes through start(), which also renews `table`; otherwise the
// data check would compare with the board before.
class FindPrompt : public testing::Test {
protected:
    BoardDir dir;
    Bytes table;
    void SetUp() override { start(BOARD_USERS); }
    void start(int count)
    {
        // A failed ASSERT leaves only this function, not the test that called it, and `table` then
        // keeps its old contents.
        ASSERT_TRUE(start_board(plain_users(count, 10)));
        table = cmdtest::user_table_bytes();
    }
    void place(int current, int top)
    {
        // Setting the list's position draws nothing, so the list is drawn again to match it before
        // the editor runs.
        place_user(current, top);
        draw_user_list();
    }
    // What a find must leave alone: every byte of every record, every mark, the dirty flag.
    void expect_no_data_changed()
    {
        EXPECT_EQ(cmdtest::user_table_bytes(), table);
        // last_user is an index, hence one mark byte more than its value.
        EXPECT_EQ(cmdtest::marks(), Bytes(size_t(users.last_user + 1), 0));
        EXPECT_EQ(users.users_dirty, 0);
    }
    // The list as the scroll functions keep it, each row showing its own user, one row highlighted.
    void expect_list_at(int current, int top)
    {
        EXPECT_EQ(lists.current_user, current);
        EXPECT_EQ(lists.user_top, top);
        EXPECT_EQ(lists.user_bottom, top + USER_SPAN);
        // The view's bottom may lie past the last user on a small board, so the rows are checked
        // only as far as there are users.
        for (int i = top; i <= top + USER_SPAN && i <= users.last_user; ++i)
            EXPECT_EQ(shown_name(i), "User " + std::to_string(i)) << "row of user " << i;
        // The whole list of highlighted rows is compared, so a highlight left behind on the old
        // row fails too.
        EXPECT_EQ(highlighted_user_rows(), std::vector<int>{current - top});
        EXPECT_EQ(screen.cursor_row, USER_ROW0 + current - top);
        EXPECT_EQ(wn_front(), layout.user_window) << "the prompt is closed";
    }
};

// The view moves no further than needed and spans 13 users. From the top, user 40 comes up on the
// last row, giving a top of 40 - 12 = 28; from a view starting at 40, user 3 comes up on the first
// row, giving a top of 3.
TEST_F(FindPrompt, FoundUserBecomesCurrentPlacedAsScrollingThereWould)
{
    struct Case {
        const char* what;
        int current, top;
        Keys keys;
        int user_after, top_after;
    } cases[] = {
        {"a user in view: only the cursor moves", 0, 0, find("user 5"), 5, 0},
        {"a user below the view comes up on the last row", 0, 0, find("user 40"), 40, 28},
        {"the last user: the view ends with it", 3, 0, find("user 59"), 59, 47},
        {"round past the end to a user above the view: on the first row", 50, 40, find("user 3"), 3, 3},
        {"round past the end to a user still in view", 50, 45, find("user 46"), 46, 45},
        {"the current user the only match stays", 7, 2, find("user 7"), 7, 2},
        {"F3 opens the prompt too", 0, 0, keys({{F3}, typed("USER 40"), {ENTER}}), 40, 28},
        {"the keypad's / opens it too", 0, 0, keys({{KEYPAD_SLASH}, typed("User 40"), {ENTER}}), 40, 28},
        {"a new entry after Not found", 0, 0, keys({find("nobody"), typed("user 33"), {ENTER}}), 33, 21},
        {"a corrected entry", 0, 0, keys({typed("/user 9x"), {BACKSPACE, ENTER}}), 9, 0},
        {"Tab in the field keeps the text", 0, 0, keys({typed("/user 2"), {TAB}, typed("5"), {ENTER}}), 25,
         13},
        {"Esc in the prompt: nothing moves", 10, 4, keys({typed("/user 40"), {ESC}}), 10, 4},
        {"Esc after Not found: nothing moves", 10, 4, keys({find("user 99"), {ESC}}), 10, 4},
        // Shift+/ shares the key's scan code: no prompt, so the Down after it moves the cursor.
        {"? opens nothing", 0, 0, keys({typed("?"), {KEY_WORD_DOWN}}), 1, 0},
        // A paste goes into the field as typed text, and only there.
        {"a pasted text finds as typed", 0, 0, keys({typed("/"), pasted("user 40"), {ENTER}}), 40, 28},
        {"a pasted new line submits nothing", 0, 0,
         keys({typed("/"), pasted("user 4\r"), typed("1"), {ENTER}}), 41, 29},
        {"a paste in the list opens no prompt", 0, 0, keys({pasted("/user 40\r")}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each case, so that no position or search text carries over from the one
        // before.
        BoardDir case_dir;
        start(BOARD_USERS);
        place(c.current, c.top);
        const int windows = wn_open_count();
        // An Esc inside the prompt closes only the prompt; the one added here ends the editor.
        ASSERT_TRUE(run_with_keys(keys({c.keys, {ESC}}), edit_users));
        expect_list_at(c.user_after, c.top_after);
        // As many windows as before the run: the prompt was closed, not just covered.
        EXPECT_EQ(wn_open_count(), windows);
        expect_no_data_changed();
    }
}

// The text outlives a run of the editor. With "user 1" the matches are 1, then 10 to 19, then 1
// again, since the text may match just the beginning of a longer number.
TEST_F(FindPrompt, EmptyEnterSearchesAgainForTheLastTextOfTheRun)
{
    ASSERT_TRUE(run_with_keys(keys({find("user 1"), {ESC}}), edit_users));
    EXPECT_EQ(lists.current_user, 1);
    // The field opens empty, so Enter alone asks for "user 1" again, and the search goes on after
    // user 1 to user 10.
    ASSERT_TRUE(run_with_keys({F3, ENTER, ESC}, edit_users));
    EXPECT_EQ(lists.current_user, 10);
    ASSERT_TRUE(run_with_keys(keys({typed("/"), {ENTER, ESC}}), edit_users));
    EXPECT_EQ(lists.current_user, 11);
    // Steps from match to match; past "User 19" round to "User 1" again.
    ASSERT_TRUE(
        run_with_keys(keys({repeat(F3, 1), {ENTER}, typed("/"), {ENTER}, {F3, ENTER}, {ESC}}), edit_users));
    EXPECT_EQ(lists.current_user, 14);
    // Six more: 15 to 19, then round to 1. By then the view starts at 7, so user 1 comes up on the
    // first row and the top is 1.
    ASSERT_TRUE(run_with_keys(
        keys({{F3, ENTER, F3, ENTER, F3, ENTER, F3, ENTER, F3, ENTER, F3, ENTER}, {ESC}}), edit_users));
    EXPECT_EQ(lists.current_user, 1);
    expect_list_at(1, 1);
    // A new text replaces the last one, whether it is found or not.
    ASSERT_TRUE(run_with_keys(keys({find("user 5"), {F3, ENTER, ESC}}), edit_users));
    EXPECT_EQ(lists.current_user, 50);
    // The empty Enter looks for "nobody" again and beeps a second time. Then one Esc closes the
    // prompt and the other the editor.
    ASSERT_TRUE(run_with_keys(keys({find("nobody"), {ENTER, ESC, ESC}}), edit_users));
    EXPECT_EQ(lists.current_user, 50);
    EXPECT_EQ(scripted.beeps, 2) << "the repeated text is not found either";
    expect_no_data_changed();
}

// Counts on a newly started board having no search text, even when other tests in the same process
// have searched before.
TEST_F(FindPrompt, EmptyEnterWithNoEarlierSearchBeepsAndWaits)
{
    place(10, 4);
    ASSERT_TRUE(run_until_waiting(keys({typed("/"), {ENTER}})));
    EXPECT_EQ(scripted.beeps, 1);
    EXPECT_EQ(screen_row(PROMPT_TOP, 25, 11), " Find User ") << "the prompt is still open";
    EXPECT_EQ(screen_row(FIELD_ROW, FIELD_COL, 35), std::string(35, '_'));
    // The answer row stays blank: with nothing to look for, "Not found" is not shown.
    EXPECT_EQ(screen_row(ANSWER_ROW, PROMPT_LEFT + 1, 37), std::string(37, ' '));
    EXPECT_EQ(screen.cursor_row, FIELD_ROW);
    EXPECT_EQ(screen.cursor_col, FIELD_COL);

    BoardDir again;
    start(BOARD_USERS);
    place(10, 4);
    // Two empty Enters beep twice and leave the prompt usable. User 12 lies in the view of 4 to
    // 16, so the top stays at 4.
    ASSERT_TRUE(
        run_with_keys(keys({typed("/"), {ENTER, ENTER}, typed("user 12"), {ENTER, ESC}}), edit_users));
    EXPECT_EQ(scripted.beeps, 2);
    expect_list_at(12, 4);
}

TEST_F(FindPrompt, PromptWindowAndNotFound)
{
    // The script ends before Enter, which leaves the half-filled field on the screen.
    ASSERT_TRUE(run_until_waiting(typed("/Ab")));
    // Bordered in the menu attribute, the title centred in the top border.
    EXPECT_EQ(screen.cells[PROMPT_TOP][PROMPT_LEFT].ch, 218);
    EXPECT_EQ(screen.cells[PROMPT_BOTTOM][PROMPT_RIGHT].ch, 217);
    EXPECT_EQ(screen.cells[PROMPT_TOP][PROMPT_LEFT].attr, menu_attr());
    EXPECT_EQ(screen.cells[PROMPT_BOTTOM][PROMPT_RIGHT].attr, menu_attr());
    // 39 columns in all: a corner and 13 lines, the 11 characters of the title, 13 lines and a
    // corner.
    EXPECT_EQ(screen_row(PROMPT_TOP, PROMPT_LEFT, 39),
              "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
              " Find User "
              "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    // The 35-character field in the highlight attribute, with the cursor after what is typed.
    EXPECT_EQ(screen_row(FIELD_ROW, PROMPT_LEFT, 39),
              "\xB3 "
              "Ab" +
                  std::string(33, '_') + " \xB3");
    // The field covers columns 13 to 47; column 48 is back in the menu attribute.
    for (int col = FIELD_COL; col < FIELD_COL + 35; ++col)
        EXPECT_EQ(screen.cells[FIELD_ROW][col].attr, highlight_attr()) << "column " << col;
    EXPECT_EQ(screen.cells[FIELD_ROW][FIELD_COL + 35].attr, menu_attr());
    EXPECT_EQ(screen_row(ANSWER_ROW, PROMPT_LEFT + 1, 37), std::string(37, ' '));
    EXPECT_EQ(screen.cells[ANSWER_ROW][FIELD_COL].attr, menu_attr());
    EXPECT_EQ(screen.cursor_row, FIELD_ROW);
    EXPECT_EQ(screen.cursor_col, FIELD_COL + 2);
    EXPECT_EQ(scripted.beeps, 0);

    // Not found: a beep, the answer under the field, the field empty for a new entry.
    BoardDir again;
    // The run above was cut off with its prompt open, so this part needs a fresh board.
    start(BOARD_USERS);
    ASSERT_TRUE(run_until_waiting(find("nobody")));
    EXPECT_EQ(scripted.beeps, 1);
    EXPECT_EQ(screen_row(ANSWER_ROW, PROMPT_LEFT + 1, 37), " Not found" + std::string(27, ' '));
    EXPECT_EQ(screen.cells[ANSWER_ROW][FIELD_COL].attr, menu_attr());
    EXPECT_EQ(screen_row(FIELD_ROW, FIELD_COL, 35), std::string(35, '_'));
    EXPECT_EQ(screen.cursor_col, FIELD_COL);
    EXPECT_EQ(lists.current_user, 0);
}

// Compares the whole screen after leaving the prompt by Esc from a typed text, from Not found and
// from an empty field.
TEST_F(FindPrompt, EscLeavesTheScreenAsItWas)
{
    place(10, 4);
    // The picture to compare with is taken after a run that only opens and leaves the editor, so
    // what the editor itself draws does not count as a difference.
    ASSERT_TRUE(run_with_keys({ESC}, edit_users));
    const cmdtest::ScreenShot before = cmdtest::shot();
    for (const Keys& k :
         {keys({typed("/user 40"), {ESC}}), keys({find("nobody"), {ESC}}), keys({{F3}, {ESC}})}) {
        ASSERT_TRUE(run_with_keys(keys({k, {ESC}}), edit_users));
        EXPECT_EQ(cmdtest::first_difference(before), "");
        EXPECT_EQ(lists.current_user, 10);
        EXPECT_EQ(lists.user_top, 4);
    }
    expect_no_data_changed();
}

// The found user is the one that the editor's next key acts on, not just the one shown. Tab marks
// user 40, on row 40 - 28 = 12 of the list, and a mark does not make the table dirty.
TEST_F(FindPrompt, FoundUserIsTheOneTabMarks)
{
    ASSERT_TRUE(run_with_keys(keys({find("user 40"), {TAB, ESC}}), edit_users));
    Bytes expected(BOARD_USERS, 0);
    expected[40] = MARK_ON | MARK_PREVIOUS;
    EXPECT_EQ(cmdtest::marks(), expected);
    EXPECT_EQ(screen.cells[USER_ROW0 + 12][MARK_COLUMN].ch, '*');
    EXPECT_EQ(users.users_dirty, 0);
}

// The keys in `before` put the cursor on a field, and the find must change only its row. End steps
// from group to group, so three reach C1; Left from the start goes round to D8.
TEST_F(FindPrompt, CursorFieldAndPositionStayAsTheyWere)
{
    struct Case {
        const char* what;
        Keys before;
        int col;
    } cases[] = {
        {"on A3", {END, RIGHT, RIGHT}, FLAG_COLUMN[0] + 2},
        {"on D8", {LEFT}, FLAG_COLUMN[3] + 7},
        {"on C1", {END, END, END}, FLAG_COLUMN[2]},
        {"after the last digit of the level", {RIGHT, RIGHT}, LEVEL_COLUMN + 2},
        // Found on a shorter level, the position is cut to its end, as Down does.
        {"after the fourth digit of a longer level", {DOWN, RIGHT, RIGHT, RIGHT, RIGHT}, LEVEL_COLUMN + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir case_dir;
        start(BOARD_USERS);
        // Five digits for user 1, so that four Rights have somewhere to go. User 40's level 10 has
        // two, which cuts the position to 2.
        fixture_set_level(1, 12345);
        // The level just set belongs to the starting data, so the copy is taken again; the old one
        // would make the data check fail.
        table = cmdtest::user_table_bytes();
        draw_user_list();
        ASSERT_TRUE(run_with_keys(keys({c.before, find("user 40"), {ESC}}), edit_users));
        EXPECT_EQ(lists.current_user, 40);
        EXPECT_EQ(screen.cursor_row, USER_ROW0 + 12);
        EXPECT_EQ(screen.cursor_col, c.col);
        expect_no_data_changed();
    }
}

// With five users the view still spans 13 rows and must keep its top at 0, both going down to user
// 4 and coming round to user 0.
TEST_F(FindPrompt, BoardSmallerThanTheWindowKeepsItsView)
{
    BoardDir small;
    start(5);
    ASSERT_TRUE(run_with_keys(keys({find("user 4"), {ESC}}), edit_users));
    expect_list_at(4, 0);
    // The first row after user 4, which has no user, still shows its unset flags.
    EXPECT_EQ(screen_row(USER_ROW0 + 5, FLAG_COLUMN[0], 8), "--------") << "the empty rows stay drawn";
    ASSERT_TRUE(run_with_keys(keys({find("user 0"), {ESC}}), edit_users));
    expect_list_at(0, 0);
}

}  // namespace
