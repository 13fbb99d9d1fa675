// The screen on a terminal taller than 25 rows: the user list takes the rows beyond 25, and
// everything below it, the pull-downs and every window over the lists keep to the bottom row, as
// they stand on the 25-row screen. And a resize while the program waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "editors/user_editor.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen_fixture.hpp"
#include "soundness/soundness_checks.hpp"
#include "support/program_state.hpp"

namespace {

using namespace screentest;

constexpr uint16_t F1 = key_word(SCAN_F1, 0);
const Keys EDITOR = {KEY_WORD_ENTER, KEY_WORD_DOWN, KEY_WORD_ENTER, KEY_WORD_DOWN,
                     KEY_WORD_DOWN,  KEY_WORD_DOWN, KEY_WORD_ENTER};
const Keys ESC3 = repeat(KEY_WORD_ESC, 3);

std::vector<Bytes> board_records(int count)
{
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i)
        records.push_back(make_record(("User " + std::to_string(i)).c_str(), int16_t(10 * i), uint8_t(i),
                                      uint8_t(i * 7), 0, uint8_t(255 - i), unsigned(i + 1)));
    return records;
}

// Start-up on a fresh board with the terminal `rows` rows tall.
testing::AssertionResult start_tall(int rows, int users = 300)
{
    if (!write_file_bytes("USERS.BBS", join_records(board_records(users))) ||
        !write_file_bytes("FLAGS.BBS", flag_slots(sample_flag_names())))
        return testing::AssertionFailure() << "the board's files could not be written";
    reset_all_state();
    scripted.rows = rows;
    if (const int status = start_up_as_set(); status != -1)
        return testing::AssertionFailure() << "start-up ended with status " << status;
    return testing::AssertionSuccess();
}

// What the screen showed while the program waited.
struct Shown {
    int rows = 0;
    std::vector<std::vector<Cell>> cells;
    WindowInfo front;
    bool cursor_shown = false;
    int cursor_row = 0, cursor_col = 0;
};

Shown shown_after(int rows, const Keys& keys)
{
    Shown s;
    EXPECT_TRUE(start_tall(rows));
    EXPECT_TRUE(waits_after(keys, main_menu));
    s.rows = screen.rows;
    for (int r = 0; r < screen.rows; ++r)
        s.cells.emplace_back(screen.cells[r], screen.cells[r] + SCREEN_COLS);
    s.front = wn_info(wn_front());
    s.cursor_shown = screen.cursor_shown;
    s.cursor_row = screen.cursor_row;
    s.cursor_col = screen.cursor_col;
    return s;
}

std::string row_of(const Shown& s, int row, int col, int length)
{
    std::string out;
    for (int c = col; c < col + length; ++c) out += char(s.cells[size_t(row)][size_t(c)].ch);
    return out;
}

struct Place {
    const char* name;
    Keys keys;
};
void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

const Place PLACES[] = {
    {"the menu bar", {}},
    {"the Mark/Edit pull-down", {KEY_WORD_ENTER}},
    {"the Mark Selected Users pull-down", {KEY_WORD_ENTER, KEY_WORD_DOWN, KEY_WORD_ENTER}},
    {"the Set/Reset pull-down", keys({{KEY_WORD_ENTER}, repeat(KEY_WORD_DOWN, 5), {KEY_WORD_ENTER}})},
    {"the Which Flag? prompt", {KEY_WORD_ENTER, KEY_WORD_DOWN, KEY_WORD_ENTER, KEY_WORD_ENTER, letter('A')}},
    {"the Security Level? prompt of the marks",
     {KEY_WORD_ENTER, KEY_WORD_DOWN, KEY_WORD_ENTER, KEY_WORD_DOWN, KEY_WORD_DOWN, KEY_WORD_ENTER}},
    {"the Update Security prompt", keys({{KEY_WORD_ENTER}, repeat(KEY_WORD_DOWN, 7), {KEY_WORD_ENTER}})},
    {"the quit question", keys({EDITOR, {letter('5')}, ESC3, {KEY_WORD_LEFT, KEY_WORD_ENTER}})},
    {"F1 on the menu bar", {F1}},
    {"F1 in a pull-down", {KEY_WORD_ENTER, KEY_WORD_DOWN, F1}},
    {"the user editor", keys({EDITOR, repeat(KEY_WORD_DOWN, 4), {KEY_WORD_RIGHT}})},
    {"F1 in the user editor", keys({EDITOR, {F1}})},
    {"the Find User prompt", keys({EDITOR, {letter('/')}, typed("Us")})},
    {"a Find that found nobody", keys({EDITOR, {letter('/')}, typed("nobody"), {KEY_WORD_ENTER}})},
    {"the flag editor", keys({{KEY_WORD_ENTER},
                              repeat(KEY_WORD_DOWN, 5),
                              {KEY_WORD_ENTER},
                              repeat(KEY_WORD_DOWN, 6),
                              {KEY_WORD_ENTER, KEY_WORD_DOWN}})},
    {"Write Users' report", keys({EDITOR, {letter('5')}, ESC3, {KEY_WORD_RIGHT, KEY_WORD_ENTER}})},
};

class TallScreen : public testing::TestWithParam<Place> {
protected:
    BoardDir dir;
};

// At each height the rows from the Flag Names down are the 25-row screen's rows 17 to 24, the
// window in front stands whole at its 25-row place moved down by the extra rows, the title bar
// is as it was, and the cursor stands where it stood (moved with the window it is in).
TEST_P(TallScreen, EveryWindowStandsWholeInItsPlaceAtEveryHeight)
{
    const Shown at25 = shown_after(25, GetParam().keys);
    ASSERT_EQ(at25.rows, 25);
    for (int rows : {26, 40, 77, MAX_SCREEN_ROWS, MAX_SCREEN_ROWS + 55}) {
        SCOPED_TRACE("a terminal of " + std::to_string(rows) + " rows");
        const Shown tall = shown_after(rows, GetParam().keys);
        const int extra = tall.rows - 25;
        ASSERT_EQ(tall.rows, rows > MAX_SCREEN_ROWS ? MAX_SCREEN_ROWS : rows);
        EXPECT_EQ(tall.cells[0], at25.cells[0]) << "the title bar";
        for (int r = 17; r < 25; ++r)
            EXPECT_EQ(tall.cells[size_t(r + extra)], at25.cells[size_t(r)]) << "row " << r;
        const WindowInfo& f25 = at25.front;
        const WindowInfo& f = tall.front;
        const bool list_in_front = f25.row == 1 && f25.height == 14;
        EXPECT_EQ(f.row, list_in_front ? 1 : f25.row + extra);
        EXPECT_EQ(f.height, list_in_front ? 14 + extra : f25.height);
        EXPECT_EQ(f.col, f25.col);
        EXPECT_EQ(f.width, f25.width);
        if (!list_in_front) {
            const int outer_rows = f25.height + (f25.bordered ? 2 : 0);
            const int outer_cols = f25.width + (f25.bordered ? 2 : 0);
            for (int r = 0; r < outer_rows; ++r) {
                const std::string want = row_of(at25, f25.row + r, f25.col, outer_cols);
                const std::string got = row_of(tall, f.row + r, f.col, outer_cols);
                // The user list's help tells the page of the height it stands on.
                const size_t page = want.find("12 users up, down");
                if (page != std::string::npos) {
                    const std::string told = std::to_string(13 + extra) + " users up, down";
                    EXPECT_EQ(got.substr(page, told.size()), told);
                    continue;
                }
                EXPECT_EQ(got, want) << "row " << r << " of the window in front";
                for (int c = 0; c < outer_cols; ++c)
                    EXPECT_EQ(tall.cells[size_t(f.row + r)][size_t(f.col + c)].attr,
                              at25.cells[size_t(f25.row + r)][size_t(f25.col + c)].attr);
            }
        }
        EXPECT_EQ(tall.cursor_shown, at25.cursor_shown);
        if (at25.cursor_shown) {
            const bool moves = at25.cursor_row >= 17 || (!list_in_front && at25.cursor_row >= f25.row);
            EXPECT_EQ(tall.cursor_row, at25.cursor_row + (moves ? extra : 0));
            EXPECT_EQ(tall.cursor_col, at25.cursor_col);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, TallScreen, testing::ValuesIn(PLACES));

class TallTerminal : public testing::Test {
protected:
    BoardDir dir;
};

// 40 rows: the user list shows 28 users on rows 3 to 30, Flag Names from row 32, the menu bar on
// row 39; in the editor PgDn moves 28 users and PgUp back.
TEST_F(TallTerminal, FortyRowsShow28UsersAndPageBy28)
{
    ASSERT_TRUE(start_tall(40));
    EXPECT_EQ(text_at(1, 35, 10), "User Flags");
    for (int k = 0; k < 28; ++k) {
        const std::string name = "User " + std::to_string(k);
        EXPECT_EQ(text_at(USER_ROW0 + k, NAME_COLUMN, int(name.size())), name);
    }
    EXPECT_EQ(screen.cells[31][0].ch, 200) << "the user list's bottom border";
    EXPECT_EQ(text_at(32, 17, 10), "Flag Names");
    EXPECT_EQ(text_at(32, 58, 8), "Messages");
    EXPECT_EQ(text_at(39, 9, 11), " Mark/Edit ");
    EXPECT_EQ(text_at(39, 64, 6), " Quit ");
    EXPECT_EQ(lists.user_bottom, 27);

    ASSERT_TRUE(waits_after(keys({EDITOR, repeat(KEY_WORD_DOWN, 3), {KEY_WORD_PGDN}}), main_menu));
    EXPECT_EQ((std::vector<int>{lists.user_top, lists.user_bottom, lists.current_user}),
              (std::vector<int>{28, 55, 31}));
    EXPECT_EQ(text_at(USER_ROW0, NAME_COLUMN, 7), "User 28");
    EXPECT_EQ(screen.cursor_row, USER_ROW0 + 3);
    ASSERT_TRUE(waits_after({KEY_WORD_PGUP}, edit_users));
    EXPECT_EQ((std::vector<int>{lists.user_top, lists.user_bottom, lists.current_user}),
              (std::vector<int>{0, 27, 3}));
}

// The editor on a terminal that grows and shrinks: the view keeps its first user where it can,
// the cursor stays on the current user, and every row shows what it must.
TEST_F(TallTerminal, AResizeInTheEditorKeepsTheCursorAndTheView)
{
    ASSERT_TRUE(start_tall(40));
    const Bytes original = read_file("USERS.BBS");
    struct Step {
        Keys keys;
        int rows, top, bottom, current;
    };
    const Step steps[] = {
        {keys({EDITOR, repeat(KEY_WORD_DOWN, 20)}), 40, 0, 27, 20},
        {{resized_to(30)}, 30, 3, 20, 20},
        {{resized_to(25)}, 25, 8, 20, 20},
        {{resized_to(40)}, 40, 8, 35, 20},
        {{resized_to(20)}, 40, 8, 35, 20},  // too small: the screen stays, the driver shows its notice
        {{resized_to(255)}, MAX_SCREEN_ROWS, 8, 195, 20},
        {{KEY_WORD_PGDN}, MAX_SCREEN_ROWS, 112, 299, 208},
        {{resized_to(40)}, 40, 181, 208, 208},
        {{resized_to(MAX_SCREEN_ROWS)}, MAX_SCREEN_ROWS, 112, 299, 208},
    };
    bool first = true;
    for (const Step& s : steps) {
        ASSERT_TRUE(waits_after(s.keys, first ? main_menu : edit_users));
        first = false;
        SCOPED_TRACE(std::to_string(s.rows) + " rows");
        EXPECT_EQ(screen.rows, s.rows);
        EXPECT_EQ((std::vector<int>{lists.user_top, lists.user_bottom, lists.current_user}),
                  (std::vector<int>{s.top, s.bottom, s.current}));
        EXPECT_EQ(check_waiting_state(original, true), "");
        EXPECT_TRUE(screen.cursor_shown);
        EXPECT_EQ(screen.cursor_row, USER_ROW0 + s.current - s.top) << "the cursor on the current user";
        EXPECT_EQ(screen.cursor_col, LEVEL_COLUMN);
        EXPECT_EQ(text_at(s.rows - 1, 64, 6), " Quit ");
    }
}

// The keys of one session, with resizes between them or not: the same files in the end.
TEST_F(TallTerminal, ResizesBetweenTheKeysWriteTheSameBytes)
{
    // No PgUp or PgDn: a page is as many users as the terminal shows.
    const Keys work = keys({EDITOR,
                            repeat(KEY_WORD_DOWN, 22),
                            typed("7"),
                            {KEY_WORD_END},
                            typed("x-x"),
                            repeat(KEY_WORD_DOWN, 15),
                            {KEY_WORD_TAB, KEY_WORD_HOME},
                            typed("15"),
                            ESC3,
                            // Mark by flag A1 with the prompt open across a resize, then Update Security.
                            {KEY_WORD_ENTER, KEY_WORD_DOWN, KEY_WORD_ENTER, KEY_WORD_ENTER},
                            typed("A"),
                            typed("1"),
                            {KEY_WORD_ENTER},
                            repeat(KEY_WORD_ESC, 1),
                            repeat(KEY_WORD_DOWN, 6),
                            {KEY_WORD_ENTER},
                            typed("+3"),
                            {KEY_WORD_ENTER},
                            repeat(KEY_WORD_ESC, 1),
                            {KEY_WORD_RIGHT, KEY_WORD_ENTER}});
    auto run = [&](int rows, const std::vector<size_t>& resize_at, const std::vector<int>& sizes) {
        EXPECT_TRUE(start_tall(rows));
        Keys ks;
        size_t next = 0;
        for (size_t i = 0; i < work.size(); ++i) {
            while (next < resize_at.size() && resize_at[next] == i) ks.push_back(resized_to(sizes[next++]));
            ks.push_back(work[i]);
        }
        EXPECT_TRUE(waits_after(ks, main_menu));
        EXPECT_EQ(last_message_line(), "  USERS.BBS Updated");
        return read_file("USERS.BBS");
    };
    const Bytes at25 = run(25, {}, {});
    EXPECT_NE(at25, join_records(board_records(300))) << "the keys change users";
    EXPECT_EQ(run(40, {}, {}), at25);
    EXPECT_EQ(run(40, {5, 10, 20, 30, 31, 40, 52, 55, 60, 61, 72, 75},
                  {30, 40, 26, 60, 30, 25, 40, 33, 45, 28, MAX_SCREEN_ROWS, 40}),
              at25);
}

// The quit question and a prompt stay in front, whole, when the terminal grows under them.
TEST_F(TallTerminal, TheQuitQuestionStaysInFrontAcrossAResize)
{
    const Keys to_question =
        keys({EDITOR, {letter('5')}, ESC3, {KEY_WORD_LEFT, KEY_WORD_ENTER}, {resized_to(40)}});
    ASSERT_TRUE(start_tall(25));
    ASSERT_TRUE(waits_after(to_question, main_menu));
    EXPECT_EQ(text_at(26, 17, 45), "Data has been modified.  Quitting now without");
    EXPECT_EQ(text_at(28, 17, 15), "Quit Now (Y/N)?");
    EXPECT_EQ(screen.cells[24][14], (Cell{218, COLOUR.confirm}));
    EXPECT_EQ(screen.cells[30][65], (Cell{217, COLOUR.confirm}));
    ASSERT_TRUE(start_tall(25));
    EXPECT_EQ(run_main_menu(keys({to_question, {resized_to(30), letter('y')}})), 0) << "Y still quits";
}

// The user list's help open across a resize tells the page of the new height.
TEST_F(TallTerminal, TheHelpTellsTheNewPageAfterAResize)
{
    ASSERT_TRUE(start_tall(25));
    ASSERT_TRUE(waits_after(keys({EDITOR, {F1}}), main_menu));
    EXPECT_EQ(text_at(KEY_HELP_ROW + 2, KEY_HELP_COL + 19, 17), "12 users up, down");
    ASSERT_TRUE(start_tall(25));
    ASSERT_TRUE(waits_after(keys({EDITOR, {F1, resized_to(40)}}), main_menu));
    const int row = KEY_HELP_ROW + 15 + 2;
    EXPECT_EQ(text_at(row, KEY_HELP_COL + 19, 19), "28 users up, down  ");
    EXPECT_EQ(text_at(row, KEY_HELP_COL + 2, 10), "PgUp, PgDn");
    EXPECT_EQ(wn_info(wn_front()).row, KEY_HELP_ROW + 15);
}

}  // namespace
