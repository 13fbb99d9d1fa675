// F1 in every place that answers it: the help window over the screen with the keys of that place
// and what the item under the bar does; the key that closes it does nothing else, and the screen
// is then as it was, cell for cell.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/window.hpp"
#include "menu/menu_help.hpp"
#include "menu/menus.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/screen_fixture.hpp"
#include "support/key_steps.hpp"

namespace screentest {
namespace {

constexpr uint16_t ENTER = KEY_WORD_ENTER, ESC = KEY_WORD_ESC, DOWN = KEY_WORD_DOWN, RIGHT = KEY_WORD_RIGHT;
constexpr uint16_t F1 = key_word(SCAN_F1, 0);
constexpr int TOP = KEY_HELP_ROW, LEFT_COL = KEY_HELP_COL;
constexpr int BOTTOM = KEY_HELP_ROW + KEY_HELP_HEIGHT + 1, RIGHT_COL = KEY_HELP_COL + KEY_HELP_WIDTH + 1;

// The help's interior rows, each without its trailing blanks, joined by blanks: texts broken over
// lines read as one.
std::string help_text()
{
    std::string all;
    for (int r = TOP + 1; r < BOTTOM; ++r) {
        std::string line = text_at(r, LEFT_COL + 1, KEY_HELP_WIDTH);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        all += (all.empty() ? "" : " ") + line.substr(first);
    }
    return all;
}

// The help window stands over `under` (the screen before F1): its border and title in the menu's
// attribute, the closing line at its foot, and every cell outside it as it was.
testing::AssertionResult help_over(const ExpectedScreen& under, const std::string& title)
{
    ExpectedScreen e = under;
    e.box(TOP, LEFT_COL, BOTTOM, RIGHT_COL, SINGLE, menu_attr(), menu_attr());
    for (int r = TOP + 1; r < BOTTOM; ++r)
        for (int c = LEFT_COL + 1; c < RIGHT_COL; ++c) e.cells[r][c] = screen.cells[r][c];
    const int title_col = LEFT_COL + (KEY_HELP_WIDTH + 2) / 2 - int(title.size()) / 2;
    e.text(TOP, title_col, title, menu_attr());
    e.text(BOTTOM - 1, LEFT_COL + 2, "Any key closes this help.", menu_attr());
    if (auto r = screen_is(e); !r) return r;
    if (!attr_run(TOP + 1, LEFT_COL + 1, KEY_HELP_WIDTH, menu_attr()))
        return testing::AssertionFailure() << "the help's text is not in the menu's attribute";
    return testing::AssertionSuccess();
}

testing::AssertionResult lists_keys(const std::vector<std::string>& names)
{
    const std::string text = help_text();
    for (const std::string& name : names)
        if (text.find(name) == std::string::npos)
            return testing::AssertionFailure() << "no \"" << name << "\" in the help: " << text;
    return testing::AssertionSuccess();
}

const std::vector<std::string> EVERYWHERE = {"F1 ", "Esc ", "Ctrl+U", "Ctrl+R", "Ctrl+L", "Ctrl+Z"};
const std::vector<std::string> MENU_KEYS = {"Left, Right", "Up, Down", "Space", "Backspace, Del", "Enter"};
const std::vector<std::string> USER_KEYS = {"Up, Down",   "PgUp, PgDn", "Left, Right", "Home",
                                            "End, Enter", "Tab",        "x, X",        "Space, -",
                                            "0 to 9",     "Backspace",  "Del",         "/ or F3"};
const std::vector<std::string> FLAG_KEYS = {"typing", "Ins",      "Del",         "Backspace",
                                            "Ctrl+Y", "Tab",      "Left, Right", "Home, End",
                                            "Enter",  "Up, Down", "PgUp, PgDn"};

struct PlaceCase {
    const char* what;
    Keys to_place;  // from the menu bar on " Mark/Edit "
    const char* title;
    std::vector<std::string> keys;
    const char* about;                // the item under the bar and what it does; "" in an editor
    uint16_t closing;                 // a key that would act here
    std::function<void()> unchanged;  // the state that key would have changed
};

class KeyHelp : public testing::TestWithParam<Scheme> {};

TEST_P(KeyHelp, InEveryPlaceOverTheScreenAndGoneWithoutATrace)
{
    const uint16_t x_key = letter('x'), q_key = letter('q');
    const PlaceCase cases[] = {
        {"menu bar",
         {RIGHT},
         " Keys of the menu bar ",
         MENU_KEYS,
         "Write Users: writes the marked and the changed users back to USERS.BBS.",
         ENTER,
         [] { EXPECT_EQ(message_rows(), padded({})) << "nothing was written"; }},
        {"Mark/Edit",
         {ENTER},
         " Keys of the menu ",
         MENU_KEYS,
         "Mark All Users: marks every user.",
         ENTER,
         [] { EXPECT_EQ(users.mark_table[0], 0) << "nobody was marked"; }},
        {"Mark Selected Users",
         {ENTER, DOWN, ENTER, DOWN, DOWN},
         " Keys of the menu ",
         MENU_KEYS,
         "Security Level: marks every user whose security level is exactly the number typed.",
         ESC,
         [] { EXPECT_EQ(menus.mark_selected_table.open, 1) << "the menu stays open"; }},
        {"Set/Reset Sel. Flags", keys({{ENTER}, repeat(DOWN, 5), {ENTER}}), " Keys of the menu ", MENU_KEYS,
         "A Flags: for the eight A flags: a blank or R choice becomes S, an S becomes R.", ENTER,
         [] { EXPECT_EQ(flags.set_reset[0], ' ') << "no choice was made"; }},
        {"user editor", keys({{ENTER, DOWN, ENTER}, repeat(DOWN, 3), {ENTER, KEY_WORD_END}}),
         " Keys of the user list ", USER_KEYS, "", x_key,
         [] {
             EXPECT_EQ(flag_byte(0, 0), 0x00) << "no flag was set";
             EXPECT_EQ(users.users_dirty, 0);
         }},
        {"flag editor", keys({{ENTER}, repeat(DOWN, 5), {ENTER}, repeat(DOWN, 6), {ENTER}}),
         " Keys of the flag names ", FLAG_KEYS, "", q_key,
         [] {
             EXPECT_STREQ(flags.flag_names[0], "Sysop") << "nothing was typed";
             EXPECT_EQ(flags.flags_dirty, 0);
         }},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        ASSERT_TRUE(
            start_board(records_of({{10}, {20}, {30}}, 5), flag_slots({"Sysop"}), GetParam().video_mode));
        ExpectedScreen before;
        int cursor_row = 0, cursor_col = 0;
        bool cursor_shown = false;
        const std::vector<KeyStep> steps = {
            {"to the place", c.to_place,
             [&] {
                 before.take_screen();
                 cursor_row = screen.cursor_row;
                 cursor_col = screen.cursor_col;
                 cursor_shown = screen.cursor_shown;
             }},
            {"F1",
             {F1},
             [&] {
                 EXPECT_TRUE(help_over(before, c.title));
                 EXPECT_TRUE(lists_keys(c.keys));
                 EXPECT_TRUE(lists_keys(EVERYWHERE));
                 if (*c.about) {
                     EXPECT_TRUE(lists_keys({c.about}));
                 }
                 EXPECT_FALSE(screen.cursor_shown) << "no cursor blinks in the help";
             }},
            {"the closing key",
             {c.closing},
             [&] {
                 EXPECT_TRUE(screen_is(before));
                 EXPECT_EQ(screen.cursor_row, cursor_row);
                 EXPECT_EQ(screen.cursor_col, cursor_col);
                 EXPECT_EQ(screen.cursor_shown, cursor_shown);
                 c.unchanged();
             }},
        };
        EXPECT_TRUE(run_steps(steps, main_menu));
    }
}

// F1 on each item of every menu: the help names the item and tells what it does.
TEST_P(KeyHelp, EveryMenuItemTellsWhatItDoes)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(records_of({{10}}, 5), flag_slots({}), GetParam().video_mode));
    std::vector<KeyStep> steps;
    auto every_item = [&](const char* menu, const menu_table& table, Keys to_menu) {
        steps.push_back({std::string("to ") + menu, std::move(to_menu), nullptr});
        for (int i = table.first; i <= table.last; ++i) {
            const menu_item& item = table.items[i];
            const char* what = menu_item_help(table, item.code);
            ASSERT_NE(what, nullptr) << menu << ", item " << i;
            std::string name = item.text;
            name = name.substr(name.find_first_not_of(' '));
            name = name.substr(0, name.find_last_not_of(' ') + 1);
            const std::string about = name + ": " + what;
            steps.push_back(
                {std::string(menu) + ": " + name, {F1}, [about] { EXPECT_TRUE(lists_keys({about})); }});
            steps.push_back({"closed", {letter('q'), DOWN}, nullptr});
        }
    };
    every_item("menu bar", menus.main_menu_table, {});
    // The bar has come round to " Mark/Edit "; after Mark/Edit's last item its bar is back on the first.
    every_item("Mark/Edit", menus.mark_edit_table, {ENTER});
    every_item("Mark Selected Users", menus.mark_selected_table, {DOWN, ENTER});
    every_item("Set/Reset Sel. Flags", menus.set_reset_table, keys({{ESC}, repeat(DOWN, 4), {ENTER}}));
    ASSERT_TRUE(run_steps(steps, main_menu));
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, KeyHelp, testing::ValuesIn(SCHEMES), scheme_name);

}  // namespace
}  // namespace screentest
