// The counts on the title bar: their text for every size of number, their place and look, and a
// session of commands, edits and writes after which they must tell the truth at every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/disk/files.hpp"
#include "data/table/mark_counts.hpp"
#include "data/table/mark_words.hpp"
#include "data/table/users.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "screen/screen_fixture.hpp"
#include "screen/title_counts.hpp"
#include "support/data_state.hpp"
#include "support/key_steps.hpp"
#include "support/program_state.hpp"

namespace screentest {
namespace {

constexpr uint16_t ENTER = KEY_WORD_ENTER, ESC = KEY_WORD_ESC, TAB = KEY_WORD_TAB, UP = KEY_WORD_UP,
                   DOWN = KEY_WORD_DOWN, LEFT = KEY_WORD_LEFT, RIGHT = KEY_WORD_RIGHT, END = KEY_WORD_END;
constexpr uint16_t F1 = key_word(SCAN_F1, 0);

// Row 0 as it must stand: the program's title, and `counts` ending at column 78, all in the
// title's attribute and blanks everywhere else.
testing::AssertionResult title_shows(const std::string& counts)
{
    std::string row(80, ' ');
    row.replace(3, 25, "Halvorne User Flag Editor");
    row.replace(size_t(79) - counts.size(), counts.size(), counts);
    if (text_at(0, 0, 80) != row)
        return testing::AssertionFailure()
               << "row 0 is \"" << text_at(0, 0, 80) << "\"\n   not \"" << row << "\"";
    return attr_run(0, 0, 80, title_attr());
}

TEST(TitleCounts, TextOfEverySizeEndsAtColumn78)
{
    struct Case {
        long users, marked, unwritten;
        bool read_only;
        const char* text;
    } cases[] = {
        {1, 0, 0, false, "1 users  0 marked  0 unwritten"},
        {1457, 247, 3, false, "1457 users  247 marked  3 unwritten"},
        {1457, 247, 3, true, "1457 users  247 marked  3 unwritten  read-only"},
        {1'000'000, 1'000'000, 1'000'000, false, "1000000 users  1000000 marked  1000000 unwritten"},
        // One part too many for the 50 columns after the title: the user count, which never
        // changes, makes way.
        {1'000'000, 1'000'000, 1'000'000, true, "1000000 marked  1000000 unwritten  read-only"},
        {9'999, 9'999, 9'999, true, "9999 users  9999 marked  9999 unwritten  read-only"},
        {99'999, 9'999, 9'999, true, "9999 marked  9999 unwritten  read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = title_counts_text(c.users, MarkCounts{c.marked, c.unwritten}, c.read_only);
        ASSERT_EQ(text.size(), size_t(TITLE_COUNTS_END - TITLE_COUNTS_COL + 1));
        ASSERT_LE(std::strlen(c.text), text.size());
        EXPECT_EQ(text, std::string(text.size() - std::strlen(c.text), ' ') + c.text);
    }
}

// The counts of a million users, every one marked and changed, drawn on the bar: they fit
// beside the title, and the count is one of whole words.
TEST(TitleCounts, AMillionUsersFitBesideTheTitle)
{
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "read and write");
        reset_all_state();
        file_mode.read_only = read_only;
        create_windows();
        show_menu_bars();
        users.last_user = 999'999;
        ASSERT_TRUE(allocate_mark_table());
        set_mark_bits_everywhere(MARK_ON | MARK_CHANGED);
        fixture_marks()[999'999] = MARK_PREVIOUS;  // the last entry, past the last whole word
        fixture_marks()[3] = MARK_CHANGED;
        refresh_title_counts();
        EXPECT_TRUE(title_shows(read_only ? "999998 marked  999999 unwritten  read-only"
                                          : "1000000 users  999998 marked  999999 unwritten"));
        reset_all_state();
    }
}

// Marks in every position of a word and in the entries after the last whole word.
TEST(MarkCounts, CountsEachBitInEveryPlace)
{
    reset_all_state();
    for (int users_count : {1, 7, 8, 9, 63, 64, 4097}) {
        SCOPED_TRACE(users_count);
        users.last_user = users_count - 1;
        ASSERT_TRUE(allocate_mark_table());
        long marked = 0, unwritten = 0;
        for (int i = 0; i < users_count; ++i) {
            const auto mark = uint8_t((i * 5 + i / 3) % 8);
            fixture_marks()[i] = mark;
            marked += (mark & MARK_ON) != 0;
            unwritten += (mark & MARK_CHANGED) != 0;
        }
        EXPECT_EQ(count_marks(), (MarkCounts{marked, unwritten}));
        free_user_tables();
    }
    reset_all_state();
}

// 20 users; the first five have flag A1.
std::vector<Bytes> session_board()
{
    std::vector<board_user> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({int16_t(10 + i), uint8_t(i < 5 ? 0x01 : 0x00)});
    return records_of(rows, 40);
}

KeyStep step(const char* what, Keys keys, std::string counts)
{
    return {what, std::move(keys), [counts] { EXPECT_TRUE(title_shows(counts)); }};
}

class TitleCountsSession : public testing::TestWithParam<Scheme> {};

TEST_P(TitleCountsSession, TrueAfterEveryCommandEditAndWrite)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(session_board(), flag_slots({"Sysop"}), GetParam().video_mode));
    const Bytes users_file = read_file("USERS.BBS");
    const std::vector<KeyStep> steps = {
        step("start-up", {}, "20 users  0 marked  0 unwritten"),
        step("Mark All Users", {ENTER, ENTER}, "20 users  20 marked  0 unwritten"),
        step("F1 on Mark All Users, closed by Enter", {F1, ENTER}, "20 users  20 marked  0 unwritten"),
        step("Clear Marks", {DOWN, DOWN, DOWN, ENTER}, "20 users  0 marked  0 unwritten"),
        step("User Flag Set A1", keys({{UP, UP, ENTER, ENTER}, typed("A1"), {ENTER}}),
             "20 users  5 marked  0 unwritten"),
        step("User Flag Set Z9 names no flag", keys({{ENTER}, typed("Z9"), {ENTER}}),
             "20 users  5 marked  0 unwritten"),
        step("Update Flags with no choices", keys({repeat(DOWN, 4), {ENTER}, repeat(DOWN, 7), {ENTER}}),
             "20 users  5 marked  5 unwritten"),
        step("Manual: Tab unmarks the first user",
             keys({repeat(UP, 7), {ENTER}, repeat(DOWN, 3), {ENTER, TAB}}),
             "20 users  4 marked  5 unwritten"),
        step("moves change nothing", keys({repeat(DOWN, 5)}), "20 users  4 marked  5 unwritten"),
        step("x sets A1 of the sixth user", {END, letter('x')}, "20 users  4 marked  6 unwritten"),
        step("Tab marks the sixth user", {TAB}, "20 users  5 marked  6 unwritten"),
        step("back to the bar", {ESC, ESC, ESC}, "20 users  5 marked  6 unwritten"),
        step("Write Users", {RIGHT, ENTER}, "20 users  0 marked  0 unwritten"),
        step("Mark Previous", {LEFT, ENTER, DOWN, DOWN, ENTER}, "20 users  6 marked  0 unwritten"),
        step("Update Security to 100", keys({repeat(DOWN, 5), {ENTER}, typed("100"), {ENTER}}),
             "20 users  6 marked  6 unwritten"),
        step("Clear Marks keeps the changed", keys({repeat(UP, 4), {ENTER}}),
             "20 users  0 marked  6 unwritten"),
        step("Write Users again", {ESC, RIGHT, ENTER}, "20 users  0 marked  0 unwritten"),
    };
    ASSERT_TRUE(run_steps(steps, main_menu));
    EXPECT_NE(read_file("USERS.BBS"), users_file) << "the writes reached the file";
}

// The same kind of session in a read-only run: the writes write nothing, so the counts stay.
TEST_P(TitleCountsSession, ReadOnlyRunKeepsItsCountsThroughTheWrites)
{
    BoardDir dir;
    ASSERT_TRUE(write_file_bytes("USERS.BBS", join_records(session_board())));
    const Bytes users_file = read_file("USERS.BBS");
    reset_all_state();
    file_mode.read_only = true;
    scripted.mode = GetParam().video_mode;
    start_up();
    const std::vector<KeyStep> steps = {
        step("start-up", {}, "20 users  0 marked  0 unwritten  read-only"),
        step("User Flag Set A1", keys({{ENTER, DOWN, ENTER, ENTER}, typed("a1"), {ENTER}}),
             "20 users  5 marked  0 unwritten  read-only"),
        step("Update Flags", keys({repeat(DOWN, 4), {ENTER}, repeat(DOWN, 7), {ENTER}}),
             "20 users  5 marked  5 unwritten  read-only"),
        {"Write Users",
         {ESC, RIGHT, ENTER},
         [] {
             EXPECT_TRUE(title_shows("20 users  5 marked  5 unwritten  read-only"));
             EXPECT_EQ(message_rows(), padded({"", "  Read-only: not written"}));
         }},
    };
    ASSERT_TRUE(run_steps(steps, main_menu));
    EXPECT_EQ(read_file("USERS.BBS"), users_file);
    EXPECT_FALSE(file_exists("FLAGS.BBS"));
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, TitleCountsSession, testing::ValuesIn(SCHEMES), scheme_name);

}  // namespace
}  // namespace screentest
