// The fixed screen after start-up, cell by cell in both schemes; the help texts; the Messages
// window as a log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen_fixture.hpp"

namespace {

using namespace screentest;

struct BoardUser {
    const char* name;
    int16_t level;
    uint8_t flags[4];
    const char* shown_level;
    const char* shown_flags[4];
};
const BoardUser BOARD[] = {
    {"Ann Arbor", 10, {0x01, 0x80, 0xFF, 0x00}, "10", {"X-------", "-------X", "XXXXXXXX", "--------"}},
    {"Bob Brown", 32000, {0x0F, 0xA5, 0x00, 0x10}, "32000", {"XXXX----", "X-X--X-X", "--------", "----X---"}},
    {"Cy Cole", 0, {0x00, 0x00, 0x00, 0x02}, "0", {"--------", "--------", "--------", "-X------"}},
};
const std::vector<std::string> FLAG_NAMES = {"Sysop access", "Download ratio waived", "", "Chat"};

std::vector<Bytes> board_records()
{
    std::vector<Bytes> out;
    unsigned seed = 3;
    for (const BoardUser& u : BOARD)
        out.push_back(make_record(u.name, u.level, u.flags[0], u.flags[1], u.flags[2], u.flags[3], seed++));
    return out;
}

// The screen start-up must leave: every window at its place, the user list in front.
ExpectedScreen start_up_screen(const Scheme& s)
{
    ExpectedScreen e;
    // Title bar.
    e.fill(0, 0, 0, 79, ' ', s.title);
    e.text(0, 3, "Halvorne User Flag Editor", s.title);
    e.text(0, 49, "3 users  0 marked  0 unwritten", s.title);
    // User list: double border, headings, three users and ten empty rows.
    e.box(1, 0, 16, 79, DOUBLE, s.list_border, s.list);
    e.text(1, 35, "User Flags", s.list_border);
    e.text(2, 4, "User", s.list);
    e.text(2, 33, "Sec.", s.list);
    e.text(2, 40, "Flag A", s.list);
    e.text(2, 50, "Flag B", s.list);
    e.text(2, 60, "Flag C", s.list);
    e.text(2, 70, "Flag D", s.list);
    for (int i = 0; i < 13; ++i) {
        int row = USER_ROW0 + i;
        if (i < 3) {
            const BoardUser& u = BOARD[i];
            e.text(row, NAME_COLUMN, u.name, s.list);
            e.text(row, LEVEL_COLUMN, u.shown_level, s.list);
            for (int g = 0; g < 4; ++g) e.text(row, FLAG_COLUMN[g], u.shown_flags[g], s.list);
        } else {
            for (int g = 0; g < 4; ++g) e.text(row, FLAG_COLUMN[g], "--------", s.list);
        }
    }
    // The first user is the highlighted cursor row: name, level and flag fields only.
    e.attr(USER_ROW0, NAME_COLUMN, 27, s.highlight);
    e.attr(USER_ROW0, LEVEL_COLUMN, 5, s.highlight);
    for (int g = 0; g < 4; ++g) e.attr(USER_ROW0, FLAG_COLUMN[g], 8, s.highlight);
    // Flag list: single border, plain rows.
    e.box(17, 0, 23, 43, SINGLE, s.list_border, s.list);
    e.text(17, 17, "Flag Names", s.list_border);
    e.text(18, 3, "Flag", s.list);
    e.text(18, 9, "Name", s.list);
    e.text(18, 39, "S/R", s.list);
    const char* labels[4] = {"A1", "A2", "A3", "A4"};
    for (int i = 0; i < 4; ++i) {
        e.text(FLAG_ROW0 + i, FLAG_LABEL_COLUMN, labels[i], s.list);
        e.text(FLAG_ROW0 + i, FLAG_NAME_COLUMN, FLAG_NAMES[size_t(i)], s.list);
    }
    // Messages window, empty: FLAGS.BBS existed.
    e.box(17, 44, 23, 79, SINGLE, s.message, s.message);
    e.text(17, 58, "Messages", s.message);
    // Menu bar, no item highlighted yet.
    e.fill(24, 0, 24, 79, ' ', s.menu);
    e.text(24, 9, " Mark/Edit ", s.menu);
    e.text(24, 26, " Write Users ", s.menu);
    e.text(24, 45, " Write Flags ", s.menu);
    e.text(24, 64, " Quit ", s.menu);
    return e;
}

class SchemeScreen : public testing::TestWithParam<Scheme> {
protected:
    BoardDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(start_board(board_records(), flag_slots(FLAG_NAMES), GetParam().video_mode));
    }
};

TEST_P(SchemeScreen, StartUpScreenCellByCell)
{
    EXPECT_EQ(layout.mono, GetParam().video_mode == 7 ? 1 : 0);
    EXPECT_TRUE(screen_is(start_up_screen(GetParam())));
    EXPECT_EQ(layout.active_list, layout.user_window);
}

TEST_P(SchemeScreen, FixedWindowsAndTheirAttributes)
{
    const Scheme& s = GetParam();
    struct Case {
        const char* what;
        int handle;
        WindowInfo want;
    } cases[] = {
        {"user list", layout.user_window, {true, 1, 0, 78, 14, true, s.list, s.list_border, 0, 0}},
        {"flag list", layout.flag_window, {true, 17, 0, 42, 5, true, s.list, s.list_border, 0, 0}},
        {"messages", layout.message_window, {true, 17, 44, 34, 5, true, s.message, s.message, 0, 0}},
        {"title bar", layout.title_bar, {true, 0, 0, 80, 1, false, s.title, s.title, 0, 0}},
        {"menu bar",
         menus.main_menu_table.handle,
         {true, 24, 0, 80, 1, false, s.menu, s.menu_bar_border, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowInfo got = wn_info(c.handle);
        EXPECT_TRUE(got.open);
        EXPECT_EQ(got.row, c.want.row);
        EXPECT_EQ(got.col, c.want.col);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        EXPECT_EQ(got.bordered, c.want.bordered);
        EXPECT_EQ(got.attr, c.want.attr);
        EXPECT_EQ(got.border_attr, c.want.border_attr);
    }
    // The bar's handle lives in the table, which the driver finds open.
    EXPECT_EQ(menus.main_menu_table.open, 1);
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, SchemeScreen, testing::ValuesIn(SCHEMES), scheme_name);

// The bar over a menu-bar item: 0x17 on 0x71, or 0x07 on 0x70; the rest of the screen unchanged.
TEST(MenuBar, HighlightFollowsTheKeysInBothSchemes)
{
    struct Case {
        const char* what;
        Keys keys;
        int lit;  // index of the highlighted bar item
    } cases[] = {
        {"first call", {}, 0},
        {"Right", {KEY_WORD_RIGHT}, 1},
        {"Right twice", {KEY_WORD_RIGHT, KEY_WORD_RIGHT}, 2},
        {"Left wraps to Quit", {KEY_WORD_LEFT}, 3},
        {"Right on Quit wraps to Mark/Edit", repeat(KEY_WORD_RIGHT, 4), 0},
        {"Space and Down move on too", {SPACE_KEY, KEY_WORD_DOWN}, 2},
        {"Backspace, Del and Up move back", {KEY_WORD_BACKSPACE, KEY_WORD_DEL, KEY_WORD_UP}, 1},
    };
    const int cols[4] = {9, 26, 45, 64};
    const int widths[4] = {11, 13, 13, 6};
    for (const Scheme& s : SCHEMES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.what);
            BoardDir dir;
            ASSERT_TRUE(start_board(board_records(), flag_slots(FLAG_NAMES), s.video_mode));
            ASSERT_TRUE(waits_after(c.keys, main_menu));
            ExpectedScreen e = start_up_screen(s);
            e.attr(24, cols[c.lit], widths[c.lit], s.menu_bar);
            EXPECT_TRUE(screen_is(e));
        }
    }
}

// Help texts: each mode blanks the window and writes its text from the top.
TEST(ShowHelp, TextOfEveryMode)
{
    // The menu and user-list texts have a row to spare: "F1 Help" stands on it.
    const std::vector<std::string> menu_help = {"", "  <Esc>  -  Previous Menu", "  F1 Help"};
    const std::vector<std::string> security_help = {
        "     Update User Security", "", "  #####  -  Change Security", "  +####  -  Increment Security",
        "  -####  -  Decrement Security"};
    const std::vector<std::string> user_help = {"     Mark/Edit User Flags", "",
                                                "  <Tab>  -  Toggle User Mark", "  <Esc>  -  Return to Menu",
                                                "  F1 Help"};
    const std::vector<std::string> flag_help = {"     Set/Reset/Edit Flags", "", "  <Tab>  -  Toggle Flag",
                                                "  <^Y>   -  Delete Flag Name", "  <Esc>  -  Return to Menu"};
    struct Case {
        const char* what;
        bool flag_list_in_front;
        int mode;
        const std::vector<std::string>& lines;
    } cases[] = {
        {"menu", false, HELP_MENU, menu_help},
        {"menu, flag list in front", true, HELP_MENU, menu_help},
        {"security", false, HELP_SECURITY, security_help},
        {"security, flag list in front", true, HELP_SECURITY, security_help},
        {"user list", false, HELP_LIST, user_help},
        {"flag list", true, HELP_LIST, flag_help},
        {"mode 3 as mode 2, user list", false, 3, user_help},
        {"mode 3 as mode 2, flag list", true, 3, flag_help},
        {"mode -1 as mode 2", true, -1, flag_help},
        {"mode 0x7FFF as mode 2", false, 0x7FFF, user_help},
    };
    for (const Scheme& s : SCHEMES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.what);
            BoardDir dir;
            ASSERT_TRUE(start_board(board_records(), flag_slots(FLAG_NAMES), s.video_mode));
            if (c.flag_list_in_front) activate_flag_list(0);
            // Something already in the window, which the help must blank.
            wn_printf(layout.message_window, "%s",
                      "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\nX\nX\nX\nX\nX");
            show_help(c.mode);
            EXPECT_EQ(message_rows(), padded(c.lines));
            for (int r = 0; r < MESSAGE_ROWS; ++r)
                EXPECT_TRUE(attr_run(MESSAGE_ROW0 + r, MESSAGE_COL0, MESSAGE_WIDTH, s.message));
            // Nothing scrolled: the window cursor is on the last line written.
            EXPECT_EQ(wn_info(layout.message_window).cursor_row, int(c.lines.size()) - 1);
        }
    }
}

// " Write Users " six times from a blank window: four lines fill rows 1-4, then each scrolls.
TEST(MessagesWindow, ScrollsAfterTheFourthLine)
{
    const std::string L = "  USERS.BBS Updated";
    struct Case {
        int writes;
        std::vector<std::string> rows;
    } cases[] = {
        {1, {"", L}},          {2, {"", L, L}},      {3, {"", L, L, L}},
        {4, {"", L, L, L, L}}, {5, {L, L, L, L, L}}, {6, {L, L, L, L, L}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writes);
        BoardDir dir;
        ASSERT_TRUE(start_board(board_records(), flag_slots(FLAG_NAMES)));
        ASSERT_EQ(message_rows(), padded({}));
        ASSERT_TRUE(waits_after(keys({{KEY_WORD_RIGHT}, repeat(KEY_WORD_ENTER, c.writes)}), main_menu));
        EXPECT_EQ(message_rows(), padded(c.rows));
        EXPECT_EQ(wn_info(layout.message_window).cursor_row, c.writes < 4 ? c.writes : 4);
    }
}

// The sixth line pushes the first out: a line told apart from the rest shows where each went.
TEST(MessagesWindow, SixthLinePushesTheFirstOut)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(board_records(), flag_slots(FLAG_NAMES)));
    show_message("first");
    for (int i = 2; i <= 5; ++i) show_message(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(message_rows(), padded({"  first", "  line 2", "  line 3", "  line 4", "  line 5"}));
    show_message("line 6");
    EXPECT_EQ(message_rows(), padded({"  line 2", "  line 3", "  line 4", "  line 5", "  line 6"}));
    // The window's border and title stay.
    EXPECT_EQ(text_at(17, 58, 8), "Messages");
    EXPECT_EQ(screen.cells[23][44].ch, 192);
}

}  // namespace
