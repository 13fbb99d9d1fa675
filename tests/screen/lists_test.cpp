// The two list views: positions under scrolling and paging, the row layouts, the cursor
// highlight and which list is in front.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen_fixture.hpp"
#include "support/data_state.hpp"

namespace {

using namespace screentest;

// Drives the list code in three ways: the scroll functions on bare numbers, the drawing functions
// against the cells of the global screen, and the activation functions against borders, titles and
// highlights. The scroll tests pass a View through moved() and compare it with a worked result,
// mostly by way of the tables given to expect_moves(). The drawing tests first start a board, then
// set the shared lists, users and flags state, draw, and read the screen back through text_at()
// and attr_run(). That state is global, so a test that alters it without starting a board puts it
// back itself. The three parameterised fixtures repeat their tests for each colour scheme.
enum Move { UP, DOWN, PGUP, PGDN };
const char* move_name(Move m)
{
    // Indexed by the value of the enum, so this order must stay the order of Move.
    static const char* names[] = {"Up", "Down", "PgUp", "PgDn"};
    return names[m];
}

// A view and its cursor: top..bottom, current.
struct View {
    // All three are record indexes and bottom is inclusive, so a view shows bottom - top + 1 rows.
    // On a short board bottom lies past the last record: 5 records still give 0..12.
    int top, bottom, current;
    bool operator==(const View&) const = default;
};
// GoogleTest finds this operator through the namespace of View and prints readable views when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const View& v)
{
    return os << v.top << ".." << v.bottom << ", " << v.current;
}

// The scroll functions change the cursor and both ends of the view through their arguments.
// Working on a by-value copy lets the caller keep the view from before for its failure message.
// The lower limit is fixed at 0 here, and max is the index of the last record.
View moved(View v, Move m, int max, int span)
{
    int direction = (m == DOWN || m == PGDN) ? 1 : 0;
    if (m == UP || m == DOWN) scroll_step(direction, max, 0, v.current, v.top, v.bottom, span);
    else scroll_page(direction, max, 0, v.current, v.top, v.bottom, span);
    return v;
}

// One move and its result; max is the last valid index, not the count, so 100 stands for 101
// records and 0 for a single one.
struct ScrollCase {
    int max;
    View before;
    Move move;
    View after;
};

// Uses the non-fatal check, so one wrong row of a table doesn't hide the rows after it.
void expect_moves(const std::vector<ScrollCase>& cases, int span)
{
    for (const ScrollCase& c : cases) {
        EXPECT_EQ(moved(c.before, c.move, c.max, span), c.after)
            << "max " << c.max << ", " << c.before << " then " << move_name(c.move);
    }
}

TEST(UserScroll, WorkedTableFor101Users)
{
    // With a span of 12 a page moves both view and cursor by 12, then each is clamped separately.
    // From 84..96 with the cursor on 90, PgDn would give 96..108 and 102; the view stops at
    // 88..100 and the cursor at 100. From 5..17 with the cursor on 16, PgUp stops the view at 0
    // while the cursor still moves the full 12, to 4.
    expect_moves(
        {
            {100, {0, 12, 3}, PGDN, {12, 24, 15}},
            {100, {12, 24, 15}, PGUP, {0, 12, 3}},
            {100, {84, 96, 90}, PGDN, {88, 100, 100}},
            {100, {88, 100, 100}, PGDN, {88, 100, 100}},
            {100, {5, 17, 10}, PGUP, {0, 12, 0}},
            {100, {5, 17, 16}, PGUP, {0, 12, 4}},
            {100, {0, 12, 12}, DOWN, {1, 13, 13}},
            {100, {1, 13, 1}, UP, {0, 12, 0}},
            {100, {0, 12, 0}, UP, {0, 12, 0}},
            // The same walls from the other side.
            {100, {88, 100, 100}, DOWN, {88, 100, 100}},
            {100, {88, 100, 88}, UP, {87, 99, 87}},
            {100, {0, 12, 0}, PGUP, {0, 12, 0}},
            {100, {0, 12, 5}, DOWN, {0, 12, 6}},
            {100, {76, 88, 80}, PGDN, {88, 100, 92}},
        },
        USER_SPAN);
}

TEST(UserScroll, BoardsOf5And13And1Records)
{
    // When max is below or equal to the span the view can't move, but a page still carries the
    // cursor to the end: with 13 records, 3 + 12 = 15 is clamped to 12. With 14 records the same
    // key moves the view by its one spare row, to 1..13, and the cursor to 13.
    expect_moves(
        {
            // 5 records: the view stays 0..12, the cursor between 0 and 4.
            {4, {0, 12, 4}, DOWN, {0, 12, 4}},
            {4, {0, 12, 3}, DOWN, {0, 12, 4}},
            {4, {0, 12, 0}, PGDN, {0, 12, 4}},
            {4, {0, 12, 2}, PGDN, {0, 12, 4}},
            {4, {0, 12, 4}, PGUP, {0, 12, 0}},
            {4, {0, 12, 0}, UP, {0, 12, 0}},
            // 13 records: no empty rows, and no page to move to.
            {12, {0, 12, 3}, PGDN, {0, 12, 12}},
            {12, {0, 12, 12}, DOWN, {0, 12, 12}},
            {12, {0, 12, 12}, PGUP, {0, 12, 0}},
            {12, {0, 12, 11}, DOWN, {0, 12, 12}},
            // 14 records: one row to scroll.
            {13, {0, 12, 12}, DOWN, {1, 13, 13}},
            {13, {0, 12, 3}, PGDN, {1, 13, 13}},
            // A single record.
            {0, {0, 12, 0}, DOWN, {0, 12, 0}},
            {0, {0, 12, 0}, PGDN, {0, 12, 0}},
            {0, {0, 12, 0}, PGUP, {0, 12, 0}},
        },
        USER_SPAN);
}

// A list of 28 users (a terminal of 40 rows): Up and Down as before, PgUp and PgDn a page of 28.
TEST(UserScroll, ATallerListPagesByTheUsersItShows)
{
    // Both ends of a view are inclusive, so a span of 27 is 28 rows. A step of 28 makes pages that
    // share no user: 0..27 is followed by 28..55.
    constexpr int SPAN = 27, STEP = 28;
    struct Case {
        int max;
        View before;
        Move move;
        View after;
    };
    // View and cursor are clamped separately here too: from 60..87 with the cursor on 70, PgDn
    // would put the top on 88, which is held at 100 - 27 = 73, while the cursor reaches 70 + 28 =
    // 98 without being clamped.
    const Case cases[] = {
        {100, {0, 27, 3}, PGDN, {28, 55, 31}},
        {100, {28, 55, 31}, PGUP, {0, 27, 3}},
        {100, {60, 87, 70}, PGDN, {73, 100, 98}},
        {100, {73, 100, 100}, PGDN, {73, 100, 100}},
        {100, {10, 37, 20}, PGUP, {0, 27, 0}},
        {100, {10, 37, 37}, PGUP, {0, 27, 9}},
        {100, {0, 27, 27}, DOWN, {1, 28, 28}},
        {100, {1, 28, 1}, UP, {0, 27, 0}},
        // Fewer users than rows: the view stays 0..27.
        {20, {0, 27, 0}, PGDN, {0, 27, 20}},
        {20, {0, 27, 20}, PGUP, {0, 27, 0}},
        {20, {0, 27, 20}, DOWN, {0, 27, 20}},
    };
    for (const Case& c : cases) {
        View v = c.before;
        const int direction = (c.move == DOWN || c.move == PGDN) ? 1 : 0;
        if (c.move == UP || c.move == DOWN)
            scroll_step(direction, c.max, 0, v.current, v.top, v.bottom, SPAN);
        else scroll_page_by(direction, c.max, 0, v.current, v.top, v.bottom, SPAN, STEP);
        EXPECT_EQ(v, c.after) << "max " << c.max << ", " << c.before << " then " << move_name(c.move);
    }
    // A step of the span is the paging of the 25-row screen.
    for (const ScrollCase& c : {ScrollCase{100, {0, 12, 3}, PGDN, {12, 24, 15}},
                                {100, {5, 17, 16}, PGUP, {0, 12, 4}},
                                {100, {84, 96, 90}, PGDN, {88, 100, 100}}}) {
        View v = c.before;
        // The comparison becomes the direction, 1 for PgDn and 0 for PgUp. The expected views are
        // the ones scroll_page() must give in the first table, so the two functions have to agree
        // when step equals span.
        scroll_page_by(c.move == PGDN, c.max, 0, v.current, v.top, v.bottom, USER_SPAN, USER_SPAN);
        EXPECT_EQ(v, c.after);
    }
}

TEST(UserScroll, APageIsTwelveUsersAt25RowsAndEveryUserShownOnATallerScreen)
{
    reset_lists();
    // The first pair fixes the element type for the braced pairs after it. At USER_SPAN the step
    // equals the span, so one user stays in sight from page to page; at the larger spans tried it
    // is span + 1, the full number of rows.
    for (auto [span, step] : {std::pair{USER_SPAN, 12}, {13, 14}, {27, 28}, {187, 188}}) {
        lists.user_span = span;
        EXPECT_EQ(user_page_step(), step) << "span " << span;
    }
    reset_lists();
}

// A new height: the first user shown stays where it can; the cursor stays in the view, on its
// last row when the view shrinks past it; no blank rows at the end while users would fill them.
TEST(UserScroll, AViewFitsANewHeight)
{
    struct Case {
        int max;
        View before;
        int span;
        View after;
    };
    // Fitting keeps the top first and then corrects it. 0..27 with the cursor on 20 shrinks to
    // 0..12, which loses the cursor, so the view becomes 8..20. 287..299 grown to a span of 27
    // would end at 314, past 299, so the top drops to 272. With 21 users 20 - 27 is negative, and
    // the top stops at 0.
    const Case cases[] = {
        {299, {0, 27, 5}, 12, {0, 12, 5}},
        {299, {0, 27, 20}, 12, {8, 20, 20}},
        {299, {100, 127, 127}, 17, {110, 127, 127}},
        {299, {50, 62, 55}, 27, {50, 77, 55}},
        {299, {287, 299, 295}, 27, {272, 299, 295}},
        {299, {8, 20, 20}, 27, {8, 35, 20}},
        {20, {8, 20, 20}, 27, {0, 27, 20}},
        {20, {0, 27, 20}, 12, {8, 20, 20}},
        {4, {0, 12, 4}, 27, {0, 27, 4}},
        {4, {0, 27, 4}, 12, {0, 12, 4}},
    };
    // users is shared with the other tests, so the real last index is kept here and put back after
    // the loop. The checks inside are non-fatal, which means a failing case doesn't skip that
    // restore.
    const int last_user = users.last_user;
    for (const Case& c : cases) {
        // Each case starts from reset lists, so nothing left by the case before can affect the
        // fit.
        reset_lists();
        users.last_user = c.max;
        lists.user_top = c.before.top;
        lists.user_bottom = c.before.bottom;
        lists.current_user = c.before.current;
        lists.user_span = c.span;
        fit_user_view();
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((View{lists.user_top, lists.user_bottom, lists.current_user}), c.after)
            << "max " << c.max << ", " << c.before << " at a span of " << c.span;
    }
    users.last_user = last_user;
    reset_lists();
}

TEST(FlagScroll, PagingAndClamping)
{
    // Same rules with a span of 3, four flags to a view and 31 as the last index. From 26..29 with
    // the cursor on 27, PgDn aims at 29..32 and is held at 28..31, while the cursor moves its full
    // 3 to 30.
    expect_moves(
        {
            {31, {0, 3, 0}, PGDN, {3, 6, 3}},
            {31, {3, 6, 3}, PGUP, {0, 3, 0}},
            {31, {28, 31, 31}, DOWN, {28, 31, 31}},
            {31, {28, 31, 31}, PGDN, {28, 31, 31}},
            {31, {28, 31, 30}, PGDN, {28, 31, 31}},
            {31, {26, 29, 27}, PGDN, {28, 31, 30}},
            {31, {2, 5, 4}, PGUP, {0, 3, 1}},
            {31, {0, 3, 3}, DOWN, {1, 4, 4}},
            {31, {1, 4, 1}, UP, {0, 3, 0}},
            {31, {0, 3, 0}, UP, {0, 3, 0}},
            {31, {0, 3, 0}, PGUP, {0, 3, 0}},
        },
        FLAG_SPAN);
}

// Long walks with every key keep the invariants of both lists.
TEST(Scroll, WalksKeepTheInvariants)
{
    // The sizes sit around the point where scrolling begins: 11 is one record short of filling a
    // span of 12, 12 fills it exactly and 13 leaves one row to scroll. The last pair is the flag
    // list.
    struct Case {
        int max, span;
    } cases[] = {{0, 12}, {4, 12}, {11, 12}, {12, 12}, {13, 12}, {100, 12}, {31, 3}};
    for (const Case& c : cases) {
        View v = {0, c.span, 0};
        // A fixed seed makes each run take the same walk, so a failure can be repeated.
        unsigned x = 7;
        for (int step = 0; step < 4000; ++step) {
            // Unsigned arithmetic wraps by definition, which this generator relies on. The move is
            // taken from bit 16 upwards because the low bits of such a generator repeat after very
            // few steps.
            x = x * 1103515245u + 12345u;
            Move m = Move((x >> 16) % 4);
            View before = v;
            v = moved(v, m, c.max, c.span);
            SCOPED_TRACE(testing::Message() << "max " << c.max << ", " << before << " then " << move_name(m));
            // These checks are fatal: the next step starts from this view, so going on from a
            // broken one would only report the same fault again.
            ASSERT_EQ(v.bottom, v.top + c.span);
            ASSERT_LE(0, v.top);
            ASSERT_LE(v.top, v.current);
            ASSERT_LE(v.current, v.bottom);
            ASSERT_LE(v.current, c.max);
            // With at least span + 1 records the view may not run past the last one. With fewer it
            // can't avoid doing so, and then it has to stay at the top instead.
            if (c.max >= c.span) ASSERT_LE(v.bottom, c.max);
            else ASSERT_EQ(v.top, 0);
            // A step moves the cursor by one unless it stands at a wall.
            int want = before.current + ((m == DOWN) ? 1 : (m == UP) ? -1 : 0);
            // A wanted index outside 0..max means the cursor stood at a wall, where the range
            // checks above already hold it. Pages are left out because their distance depends on
            // clamping.
            if ((m == UP || m == DOWN) && want >= 0 && want <= c.max) {
                ASSERT_EQ(v.current, want);
            }
        }
    }
}

// A board whose records are named after their index.
std::vector<Bytes> numbered_board(int count)
{
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "User %03d", i);
        // Name and level both follow from the index, so a row drawn from the wrong record shows up
        // in either field. Record 7 is "User 007" with level 21. The level has to fit 16 signed
        // bits; the largest board here, 500 records, reaches 1497.
        out.push_back(make_record(name, int16_t(i * 3), uint8_t(i), uint8_t(i >> 1), 0, 0, unsigned(i + 1)));
    }
    return out;
}

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded_to(std::string s, size_t width) { return s + std::string(width - s.size(), ' '); }

// What row `row` of the user list must show for record i of a numbered board.
void expect_numbered_row(int row, int i)
{
    char name[16], level[8];
    std::snprintf(name, sizeof name, "User %03d", i);
    std::snprintf(level, sizeof level, "%d", i * 3);
    // row counts from 0 at the first user row of the screen, whatever record is shown there.
    int screen_row = USER_ROW0 + row;
    // The comparison takes in the blanks after the text, so remains of a longer name or level
    // drawn earlier make it fail.
    EXPECT_EQ(text_at(screen_row, NAME_COLUMN, 27), padded_to(name, 27)) << "row " << row << " index " << i;
    EXPECT_EQ(text_at(screen_row, LEVEL_COLUMN, 5), padded_to(level, 5)) << "row " << row << " index " << i;
}

TEST(UserList, EveryRowShowsItsOwnRecordAtEveryViewOf500)
{
    BoardDir dir;
    // 992 zero bytes are 32 flag name slots of 31 bytes, each an empty name.
    ASSERT_TRUE(start_board(numbered_board(500), Bytes(992, 0)));
    auto check_view = [] {
        draw_user_list();
        for (int row = 0; row < 13; ++row) expect_numbered_row(row, lists.user_top + row);
    };
    // Down all the way, one row at a time, then back up by pages.
    for (int step = 0; step < 510; ++step) {
        scroll_step(1, users.last_user, lists.user_min, lists.current_user, lists.user_top, lists.user_bottom,
                    USER_SPAN);
        check_view();
        // The row checks don't stop the test by themselves. Leaving after the first bad view
        // avoids thousands of repeated messages.
        if (testing::Test::HasFailure()) return;
    }
    // The cursor needs 499 steps to reach the last user; the remaining ones of the 510 press
    // against the end and must change nothing. The way back starts with the top on 487 and takes
    // 41 pages of 12, so the last four of the 45 press against the start.
    EXPECT_EQ(lists.user_bottom, 499);
    EXPECT_EQ(lists.current_user, 499);
    for (int page = 0; page < 45; ++page) {
        scroll_page(0, users.last_user, lists.user_min, lists.current_user, lists.user_top, lists.user_bottom,
                    USER_SPAN);
        check_view();
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(lists.user_top, 0);
}

class UserRows : public testing::TestWithParam<Scheme> {
protected:
    BoardDir dir;
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws a board
        // that didn't start.
        ASSERT_TRUE(start_board(numbered_board(5), Bytes(992, 0), GetParam().video_mode));
    }

    // Draws record i on its row the two ways: the plain list, and as the highlighted cursor row.
    template <typename Check>
    void both_ways(int i, Check check)
    {
        {
            // The plain drawing comes first, because the cursor row is then drawn over it and the
            // next call's list drawing removes the highlight again. The check is handed the
            // attribute its fields must have in each pass.
            SCOPED_TRACE("draw_user_list");
            draw_user_list();
            check(GetParam().list);
        }
        {
            SCOPED_TRACE("draw_user_cursor");
            draw_user_cursor(i, highlight_attr());
            check(GetParam().highlight);
        }
    }
};

TEST_P(UserRows, MarkGlyphForEveryMarkByte)
{
    // When several bits are set the strongest one decides: MARK_ON beats MARK_CHANGED, which beats
    // MARK_PREVIOUS. CHANGED with PREVIOUS therefore shows 26, not 249. The zero entries in
    // between prove that an old glyph is blanked.
    struct Case {
        uint8_t mark;
        uint8_t glyph;
    } cases[] = {
        // Star over arrow over dot; the order of the list is the order of the checks below.
        {0, ' '},
        {MARK_ON | MARK_CHANGED | MARK_PREVIOUS, '*'},
        {MARK_PREVIOUS, 249},
        {MARK_CHANGED | MARK_PREVIOUS, 26},
        {0, ' '},
        {MARK_CHANGED, 26},
        {MARK_ON, '*'},
        {MARK_ON | MARK_PREVIOUS, '*'},
        {MARK_ON | MARK_CHANGED, '*'},
        {MARK_PREVIOUS, 249},
        {0, ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mark " << int(c.mark));
        fixture_marks()[0] = c.mark;
        // The attribute passed in goes unused, since this column is expected in the list attribute
        // in both passes.
        both_ways(0, [&](uint8_t) {
            // The mark column keeps the window's own attribute under the highlight too.
            EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN], (Cell{c.glyph, GetParam().list}));
        });
    }
}

TEST_P(UserRows, NameByLengthByte)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi";  // 35 characters
    // The length byte counts as signed and is capped at the 27 columns of the field. 28, 35 and
    // 127 show 27 characters, while 128, 200 and 255 are negative as signed bytes and show none.
    struct Case {
        int length_byte;
        size_t shown;
    } cases[] = {
        {35, 27}, {0, 0},    {5, 5},   {27, 27}, {3, 3},   {28, 27}, {128, 0},
        {12, 12}, {127, 27}, {200, 0}, {26, 26}, {255, 0}, {1, 1},
    };
    // The first byte of a record is the length of the name and the text follows it. The text is
    // written once and stays the same, so only the length byte decides what is shown.
    uint8_t* record = fixture_record(2);
    std::memcpy(record + 1, letters.data(), letters.size());
    // Each case is drawn over the one before, so a shorter name must leave nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length byte " << c.length_byte);
        record[0] = uint8_t(c.length_byte);
        lists.current_user = 2;
        both_ways(2, [&](uint8_t attr) {
            int row = USER_ROW0 + 2;
            EXPECT_EQ(text_at(row, NAME_COLUMN, 27), padded_to(letters.substr(0, c.shown), 27));
            EXPECT_TRUE(attr_run(row, NAME_COLUMN, 27, attr));
            EXPECT_EQ(text_at(row, NAME_COLUMN + 27, 2), "  ");  // columns 30-31 of the window
            EXPECT_TRUE(attr_run(row, NAME_COLUMN + 27, 2, GetParam().list));
        });
    }
}

TEST_P(UserRows, SignedLevelsClearedFirst)
{
    // Long and short levels alternate so that a digit left from the case before is noticed: 7
    // after 0 proves little, but 0 after 32000 must blank four columns.
    struct Case {
        int16_t level;
        const char* shown;
    } cases[] = {
        {32000, "32000"}, {0, "0"},         {7, "7"},   {12345, "12345"}, {100, "100"},
        {-1, "-1"},       {32767, "32767"}, {45, "45"}, {-123, "-123"},   {-32768, "-32768"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        fixture_set_level(1, c.level);
        lists.current_user = 1;
        both_ways(1, [&](uint8_t attr) {
            int row = USER_ROW0 + 1;
            std::string want = c.shown;
            EXPECT_EQ(text_at(row, LEVEL_COLUMN, int(want.size())), want);
            // A level of five or more characters leaves nothing to blank. -32768 takes six, one
            // more than the field, and its last digit lies outside the attribute run checked
            // below.
            if (want.size() < 5) {
                int rest = 5 - int(want.size());
                EXPECT_EQ(text_at(row, LEVEL_COLUMN + int(want.size()), rest),
                          std::string(size_t(rest), ' '));
            }
            EXPECT_TRUE(attr_run(row, LEVEL_COLUMN, 5, attr));
            EXPECT_EQ(text_at(row, LEVEL_COLUMN - 2, 2), "  ");  // columns 30-31 of the window
        });
    }
}

TEST_P(UserRows, CursorRowLeavesNoDigitOfASixColumnLevel)
{
    // -32768 fills columns 32-37; redrawn as 32000 by the cursor row alone, column 37 must be blank.
    fixture_set_level(1, -32768);
    lists.current_user = 1;
    draw_user_list();
    int row = USER_ROW0 + 1;
    // Fatal, because without the sixth character on the screen the check after the redraw would
    // prove nothing.
    ASSERT_EQ(text_at(row, LEVEL_COLUMN, 6), "-32768");
    fixture_set_level(1, 32000);
    // The list isn't redrawn in between, so the cursor row has to clear the sixth column itself,
    // and has to do so in the list attribute.
    draw_user_cursor(1, highlight_attr());
    EXPECT_EQ(text_at(row, LEVEL_COLUMN, 6), "32000 ");
    EXPECT_TRUE(attr_run(row, LEVEL_COLUMN + 5, 1, GetParam().list));
}

TEST_P(UserRows, FlagGroupsInRecordOrder)
{
    // Bit 0 is the leftmost character. 0x5A has bits 1, 3, 4 and 6 set and shows as -X-XX-X-. The
    // second case holds the first one's patterns moved along by one group, so groups drawn in the
    // wrong order can't pass both.
    struct Case {
        uint8_t a, b, c, d;
        const char* shown[4];
    } cases[] = {
        {0x01, 0x80, 0xFF, 0x00, {"X-------", "-------X", "XXXXXXXX", "--------"}},
        {0x00, 0x01, 0x80, 0xFF, {"--------", "X-------", "-------X", "XXXXXXXX"}},
        {0x5A, 0x0F, 0xF0, 0x81, {"-X-XX-X-", "XXXX----", "----XXXX", "X------X"}},
        {0xFF, 0xFF, 0xFF, 0xFF, {"XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX"}},
        {0x02, 0x04, 0x08, 0x40, {"-X------", "--X-----", "---X----", "------X-"}},
    };
    for (const Case& c : cases) {
        fixture_set_flag_byte(3, 0, c.a);
        fixture_set_flag_byte(3, 1, c.b);
        fixture_set_flag_byte(3, 2, c.c);
        fixture_set_flag_byte(3, 3, c.d);
        lists.current_user = 3;
        both_ways(3, [&](uint8_t attr) {
            int row = USER_ROW0 + 3;
            for (int g = 0; g < 4; ++g) {
                EXPECT_EQ(text_at(row, FLAG_COLUMN[g], 8), c.shown[g]) << "group "
                                                                       << "ABCD"[g];
                EXPECT_TRUE(attr_run(row, FLAG_COLUMN[g], 8, attr));
            }
        });
    }
}

// The highlighted bar covers the fields only; the mark column and the gaps stay plain.
TEST_P(UserRows, CursorHighlightCoversTheFieldsOnly)
{
    const Scheme& s = GetParam();
    // A mark is set so that the column has a visible glyph, which must still keep the list
    // attribute beside the highlighted name.
    fixture_marks()[0] = MARK_ON;
    draw_user_list();
    draw_user_cursor(0, highlight_attr());
    for (int c = 1; c <= 78; ++c) {
        // Screen columns 4 to 30 are the 27 of the name and 33 to 37 the five of the level. Column
        // 31, 32 and 38 onwards up to the first flag group count as gaps.
        bool field = (c >= 4 && c <= 30) || (c >= 33 && c <= 37);
        for (int g = 0; g < 4; ++g) field = field || (c >= FLAG_COLUMN[g] && c < FLAG_COLUMN[g] + 8);
        EXPECT_EQ(screen.cells[USER_ROW0][c].attr, field ? s.highlight : s.list) << "column " << c;
    }
    // The rows around it are plain.
    EXPECT_TRUE(attr_run(USER_ROW0 + 1, 1, 78, s.list));
    // A redraw of the list takes the highlight away again.
    draw_user_list();
    EXPECT_TRUE(attr_run(USER_ROW0, 1, 78, s.list));
}

// A board of 5: window rows 6 to 13 are empty rows, whatever was on them before.
TEST_P(UserRows, EmptyRowsPastTheLastUser)
{
    const Scheme& s = GetParam();
    // Window rows count from 1, so row 6 is index 5, the first one past the last user. Filling the
    // rows with # beforehand shows that drawing clears them instead of skipping them.
    for (int r = 6; r <= 13; ++r)
        wn_puts(layout.user_window, r, 2, "##########################################");
    for (int r = 6; r <= 13; ++r)
        for (int c : {38, 48, 58, 68}) wn_puts(layout.user_window, r, c, "########");
    draw_user_list();
    for (int r = 6; r <= 13; ++r) {
        int row = USER_ROW0 + r - 1;
        SCOPED_TRACE(testing::Message() << "window row " << r);
        // Screen columns 3 to 38 run from the mark column through the sixth column of the level.
        // The flag groups of an empty row aren't blank: they show eight dashes, like a user with
        // no flags set.
        EXPECT_EQ(text_at(row, 3, 36), std::string(36, ' '));
        for (int g = 0; g < 4; ++g) EXPECT_EQ(text_at(row, FLAG_COLUMN[g], 8), "--------");
        EXPECT_TRUE(attr_run(row, 1, 78, s.list));
    }
    // The fifth user's row is a full row.
    expect_numbered_row(4, 4);
}

// Runs each UserRows test once per entry of SCHEMES, with the name from scheme_name in the test
// listing.
INSTANTIATE_TEST_SUITE_P(BothSchemes, UserRows, testing::ValuesIn(SCHEMES), scheme_name);

class FlagRows : public testing::TestWithParam<Scheme> {
protected:
    BoardDir dir;
    void SetUp() override
    {
        // Three slots test the limits of a name: 5 fills all 30 characters, 6 is empty, and 7 is
        // overwritten below with 31 bytes of q, so a reader that waits for the zero byte would run
        // into slot 8.
        std::vector<std::string> names;
        for (int i = 0; i < 32; ++i) names.push_back("name of flag " + std::to_string(i));
        names[5] = "123456789012345678901234567890";  // the longest a name can be
        names[6] = "";
        Bytes file = flag_slots(names);
        std::memset(file.data() + 7 * 31, 'q', 31);  // a slot without its zero byte
        ASSERT_TRUE(start_board(numbered_board(3), file, GetParam().video_mode));
    }
    // Gives all 30 columns of the name field, blanks included. Slot 7 shows 30 of its 31
    // characters because drawing has to stop at the width of the field.
    static std::string name_shown(int i)
    {
        if (i == 5) return "123456789012345678901234567890";
        if (i == 6) return std::string(30, ' ');
        if (i == 7) return std::string(30, 'q');
        return padded_to("name of flag " + std::to_string(i), 30);
    }
};

TEST_P(FlagRows, RowsOfEveryPage)
{
    const Scheme& s = GetParam();
    // Three choices against four rows: a given row gets a different choice each time the view
    // moves by one, so a choice left from the view before is noticed.
    const char choices[3] = {' ', 'S', 'R'};
    for (int i = 0; i < 32; ++i) flags.set_reset[i] = choices[i % 3];
    // 28 is the last top that keeps four flags in sight, 28..31, so the loop covers every possible
    // view.
    for (int top = 0; top <= 28; ++top) {
        lists.flag_top = top;
        lists.flag_bottom = top + 3;
        draw_flag_list();
        for (int k = 0; k < 4; ++k) {
            int i = top + k, row = FLAG_ROW0 + k;
            SCOPED_TRACE(testing::Message() << "flag " << i << " on row " << k);
            EXPECT_EQ(text_at(row, FLAG_LABEL_COLUMN, 2), flag_labels[i]);
            EXPECT_EQ(text_at(row, FLAG_NAME_COLUMN, 30), name_shown(i));
            EXPECT_EQ(screen.cells[row][SR_COLUMN].ch, uint8_t(choices[i % 3]));
            EXPECT_TRUE(attr_run(row, 1, 42, s.list));
        }
    }
}

TEST_P(FlagRows, CursorClampsIntoTheViewAndHighlightsItsFields)
{
    const Scheme& s = GetParam();
    // An index outside the view is moved to its nearest end and the view itself stays put. In
    // 28..31 an index of 40 becomes 31 and 3 becomes 28; in 4..7 an index of 9 becomes 7.
    struct Case {
        int top, index, current;
    } cases[] = {
        {28, 40, 31}, {28, 31, 31}, {28, 29, 29}, {28, 3, 28}, {0, -3, 0}, {0, 0, 0},
        {4, 0, 4},    {4, 9, 7},    {4, 6, 6},    {3, 5, 5},   {0, 32, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.top << ", index " << c.index);
        lists.flag_top = c.top;
        lists.flag_bottom = c.top + 3;
        draw_flag_list();
        // This call both draws the row and stores the clamped index in lists.current_flag, which
        // the next check reads.
        draw_flag_cursor(c.index, highlight_attr());
        EXPECT_EQ(lists.current_flag, c.current);
        for (int k = 0; k < 4; ++k) {
            int row = FLAG_ROW0 + k;
            bool lit = c.top + k == c.current;
            for (int col = 1; col <= 42; ++col) {
                // The fields are the two columns of the label, the 30 of the name and the single
                // Set/Reset column. The rest of the cursor row must stay plain.
                bool field = (col >= 4 && col <= 5) || (col >= 9 && col <= 38) || col == SR_COLUMN;
                EXPECT_EQ(screen.cells[row][col].attr, lit && field ? s.highlight : s.list)
                    << "row " << k << " column " << col;
            }
        }
        EXPECT_EQ(text_at(FLAG_ROW0 + c.current - c.top, FLAG_LABEL_COLUMN, 2), flag_labels[c.current]);
        EXPECT_EQ(text_at(FLAG_ROW0 + c.current - c.top, FLAG_NAME_COLUMN, 30), name_shown(c.current));
    }
}

TEST_P(FlagRows, ShorterNameAndChoiceReplaceTheOldOnes)
{
    draw_flag_cursor(1, highlight_attr());
    flags.set_reset[1] = 'S';
    std::memcpy(flags.flag_names[1], "ab\0", 3);
    for (bool cursor : {false, true}) {
        SCOPED_TRACE(cursor ? "cursor row" : "list");
        // 27 bytes are the 26 characters and their zero byte.
        std::memcpy(flags.flag_names[1], "a much longer name than ab", 27);
        draw_flag_list();
        if (cursor) draw_flag_cursor(1, highlight_attr());
        // Three bytes replace the start of the long name, and its tail stays in the slot after the
        // new zero byte. The drawing must stop at that zero and blank the rest of the field.
        std::memcpy(flags.flag_names[1], "ab\0", 3);
        // The list pass goes from S to blank and the cursor pass from blank to R, so both clearing
        // and setting a choice are covered.
        flags.set_reset[1] = cursor ? 'R' : ' ';
        draw_flag_list();
        if (cursor) draw_flag_cursor(1, highlight_attr());
        EXPECT_EQ(text_at(FLAG_ROW0 + 1, FLAG_NAME_COLUMN, 30), padded_to("ab", 30));
        EXPECT_EQ(screen.cells[FLAG_ROW0 + 1][SR_COLUMN].ch, cursor ? 'R' : ' ');
    }
}

// PgDn from the first page: the view 3..6 with the cursor on A4, highlighted on the top row.
TEST_P(FlagRows, PageDownShowsA4OnTheTopRow)
{
    // The list has to be in front first, since refresh_flag_list() highlights its cursor row only
    // then.
    activate_flag_list(0);
    // A page is the span of 3, so 0..3 becomes 3..6 and the cursor moves from 0 to 3. Labels start
    // at A1, which makes index 3 A4.
    scroll_page(1, lists.flag_max, lists.flag_min, lists.current_flag, lists.flag_top, lists.flag_bottom,
                FLAG_SPAN);
    refresh_flag_list();
    EXPECT_EQ(text_at(FLAG_ROW0, FLAG_LABEL_COLUMN, 2), "A4");
    EXPECT_EQ(text_at(FLAG_ROW0 + 3, FLAG_LABEL_COLUMN, 2), "A7");
    EXPECT_EQ(screen.cells[FLAG_ROW0][FLAG_LABEL_COLUMN].attr, GetParam().highlight);
    EXPECT_EQ(screen.cells[FLAG_ROW0 + 1][FLAG_LABEL_COLUMN].attr, GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, FlagRows, testing::ValuesIn(SCHEMES), scheme_name);

class Activation : public testing::TestWithParam<Scheme> {
protected:
    BoardDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(start_board(numbered_board(20), Bytes(992, 0), GetParam().video_mode));
    }

    // Which list shows itself in front: border style, title, and the cursor rows.
    void expect_in_front(bool user_list)
    {
        const Scheme& s = GetParam();
        // Chosen by reference to keep the array type. The elements are upper-left, upper-right,
        // horizontal, lower-left, lower-right and vertical, and one cell of each kind is sampled
        // per window.
        const uint8_t(&user_border)[6] = user_list ? DOUBLE : SINGLE;
        const uint8_t(&flag_border)[6] = user_list ? SINGLE : DOUBLE;
        EXPECT_EQ(screen.cells[1][0].ch, user_border[0]);
        EXPECT_EQ(screen.cells[1][79].ch, user_border[1]);
        EXPECT_EQ(screen.cells[1][10].ch, user_border[2]);
        EXPECT_EQ(screen.cells[16][0].ch, user_border[3]);
        EXPECT_EQ(screen.cells[16][79].ch, user_border[4]);
        EXPECT_EQ(screen.cells[8][79].ch, user_border[5]);
        EXPECT_EQ(screen.cells[17][0].ch, flag_border[0]);
        EXPECT_EQ(screen.cells[17][43].ch, flag_border[1]);
        EXPECT_EQ(screen.cells[17][5].ch, flag_border[2]);
        EXPECT_EQ(screen.cells[23][0].ch, flag_border[3]);
        EXPECT_EQ(screen.cells[23][43].ch, flag_border[4]);
        EXPECT_EQ(screen.cells[20][0].ch, flag_border[5]);
        EXPECT_EQ(text_at(1, 35, 10), "User Flags");
        EXPECT_EQ(text_at(17, 17, 10), "Flag Names");
        // The whole top row is checked, title included, so the title must have the border's
        // attribute in both states.
        EXPECT_TRUE(attr_run(1, 0, 80, s.list_border));
        EXPECT_TRUE(attr_run(17, 0, 44, s.list_border));
        // The cursor's screen row is its distance from the top of the view: user 9 in a view from
        // 4 is on the sixth row, USER_ROW0 + 5.
        int user_row = USER_ROW0 + lists.current_user - lists.user_top;
        int flag_row = FLAG_ROW0 + lists.current_flag - lists.flag_top;
        EXPECT_EQ(screen.cells[user_row][NAME_COLUMN].attr, user_list ? s.highlight : s.list);
        EXPECT_EQ(screen.cells[flag_row][FLAG_NAME_COLUMN].attr, user_list ? s.list : s.highlight);
        EXPECT_EQ(layout.active_list, user_list ? layout.user_window : layout.flag_window);
    }
};

TEST_P(Activation, FlagListInFrontThenUserListAgain)
{
    // Cursors away from the first rows, as an editor leaves them.
    lists.current_user = 9;
    lists.user_top = 4;
    lists.user_bottom = 16;
    lists.current_flag = 6;
    lists.flag_top = 5;
    lists.flag_bottom = 8;
    draw_user_list();
    draw_flag_list();
    // An argument of 0 changes the list in front without touching the Messages window; 1 also
    // writes the help of that list there.
    activate_user_list(0);
    expect_in_front(true);

    activate_flag_list(1);
    expect_in_front(false);
    EXPECT_EQ(text_at(MESSAGE_ROW0, MESSAGE_COL0, 25), "     Set/Reset/Edit Flags");
    // Only the cursor rows changed attribute: the old user cursor row is plain again.
    EXPECT_TRUE(attr_run(USER_ROW0 + 5, 1, 78, GetParam().list));

    activate_user_list(1);
    expect_in_front(true);
    EXPECT_EQ(text_at(MESSAGE_ROW0, MESSAGE_COL0, 25), "     Mark/Edit User Flags");
    EXPECT_TRUE(attr_run(FLAG_ROW0 + 1, 1, 42, GetParam().list));
    // Switching to and fro must leave both cursors where they were, not only draw them correctly.
    EXPECT_EQ(lists.current_flag, 6);
    EXPECT_EQ(lists.current_user, 9);
}

TEST_P(Activation, ActivatingTheListInFrontChangesNothingButTheHelp)
{
    for (bool user_list : {true, false}) {
        SCOPED_TRACE(user_list ? "user list" : "flag list");
        // Both functions have the same signature, so one variable can hold either and the steps
        // below serve both lists.
        auto activate = user_list ? activate_user_list : activate_flag_list;
        activate(0);
        show_message("kept");
        // The snapshot is taken after the message, so the repeated activate(0) is also shown to
        // leave the message in place.
        ExpectedScreen before;
        before.take_screen();
        activate(0);
        EXPECT_TRUE(screen_is(before));
        activate(1);
        std::vector<std::string> rows = message_rows();
        EXPECT_EQ(rows[0].substr(0, 25),
                  user_list ? "     Mark/Edit User Flags" : "     Set/Reset/Edit Flags");
        // Outside the Messages window nothing moved.
        for (int r = MESSAGE_ROW0; r < MESSAGE_ROW0 + MESSAGE_ROWS; ++r)
            for (int c = MESSAGE_COL0; c < MESSAGE_COL0 + MESSAGE_WIDTH; ++c)
                before.cells[r][c] = screen.cells[r][c];
        // The Messages area of the snapshot has just been overwritten with the current screen, so
        // any difference still found lies outside that window.
        EXPECT_TRUE(screen_is(before));
    }
}

// A refresh of the list behind the other leaves its cursor row plain.
TEST_P(Activation, RefreshHighlightsOnlyTheListInFront)
{
    const Scheme& s = GetParam();
    activate_flag_list(0);
    refresh_user_list();
    // The cursor is on the first user after the start of the board, so this is the row that would
    // light up if the refresh ignored which list is in front.
    EXPECT_TRUE(attr_run(USER_ROW0, 1, 78, s.list));
    refresh_flag_list();
    EXPECT_EQ(screen.cells[FLAG_ROW0][FLAG_NAME_COLUMN].attr, s.highlight);
    // The same pair of checks with the roles exchanged: now the flag row must lose its highlight
    // on refresh and the user row must get it.
    activate_user_list(0);
    refresh_flag_list();
    EXPECT_TRUE(attr_run(FLAG_ROW0, 1, 42, s.list));
    refresh_user_list();
    EXPECT_EQ(screen.cells[USER_ROW0][NAME_COLUMN].attr, s.highlight);
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, Activation, testing::ValuesIn(SCHEMES), scheme_name);

}  // namespace
