// The menu driver on its own: the highlight rule, the keys, Enter and Esc, opening and failing
// to open, menu_show, and the five tables as they stand at program start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/window.hpp"
#include "menu/menu_driver.hpp"
#include "menu/menus.hpp"
#include "menu_fixture.hpp"
#include "support/program_state.hpp"

namespace {

using namespace menutest;

// Attribute bits 0 to 2 trade places with bits 4 to 6, while bit 3 and bit 7 stay put. So 0x1E
// (colours 1 and 6, bit 3 set) becomes 0x69, and 0xF1 (bit 7 set) becomes 0x97. Where both colours
// are equal, as in 0x00, 0x7F or 0xFF, the attribute comes back unchanged and the lit item looks
// like the others.
TEST(HighlightOf, SwapsColoursKeepsBlinkAndIntensity)
{
    struct Case {
        uint8_t attr, lit;
    } cases[] = {
        {0x71, 0x17}, {0x70, 0x07}, {0x07, 0x70}, {0x0E, 0x68}, {0x74, 0x47}, {0x7F, 0x7F},
        {0xF1, 0x97}, {0x1E, 0x69}, {0x00, 0x00}, {0xFF, 0xFF}, {0x8F, 0xF8}, {0x4A, 0x2C},
    };
    for (const Case& c : cases) EXPECT_EQ(highlight_of(c.attr), c.lit) << std::hex << int(c.attr);
    // Swapping twice gives the attribute back, for every byte.
    for (int a = 0; a < 256; ++a) EXPECT_EQ(highlight_of(highlight_of(uint8_t(a))), a) << a;
}

// The tables run in their own windows on a blank screen.
struct Menu {
    const char* name;
    // A pointer to member, not an address: it can be applied to the live menus object as well as
    // to a separate MenuTables, as the last test does.
    menu_table MenuTables::*table;
    MenuWindow window;
};
// The tests pick entries by position, MENUS[1] being Mark/Edit for instance, so a new menu belongs
// at the end.
const Menu MENUS[] = {
    {"menu bar", &MenuTables::main_menu_table, MENU_BAR_WINDOW},
    {"Mark/Edit", &MenuTables::mark_edit_table, MARK_EDIT_WINDOW},
    {"Mark Selected Users", &MenuTables::mark_selected_table, MARK_SELECTED_WINDOW},
    {"Set/Reset", &MenuTables::set_reset_table, SET_RESET_WINDOW},
};
// BAR has to equal highlight_of(TEXT). The driver is given only TEXT and derives the bar's colours
// from it, so changing one constant means changing the other.
constexpr uint8_t TEXT = 0x71, BAR = 0x17;

class Driver : public testing::Test {
protected:
    void SetUp() override { fresh(); }
    // Static and separate from SetUp so that a test can start over between the cases of a table.
    // The open word is cleared last, because the reset puts the bar's table back to its starting
    // value of 1.
    static void fresh()
    {
        reset_all_state();
        prepare_display(0);
        // The bar's table starts open because the screen set-up opens its window; here it has none.
        menus.main_menu_table.open = 0;
    }
    static menu_table& table_of(const Menu& m) { return menus.*m.table; }
    static int select(const Menu& m)
    {
        const MenuWindow& w = m.window;
        return menu_select(w.page, w.row, w.col, w.width, w.height, TEXT, TEXT, table_of(m));
    }
    // Runs the menu on keys to the end; the code it returned, or -1 when it asked for more keys.
    static int run(const Menu& m, const Keys& list)
    {
        script_keys(list);
        try {
            int code = select(m);
            EXPECT_EQ(scripted.next_key, list.size()) << "keys left unread";
            return code;
        } catch (const KeysExhausted&) {
            return -1;
        }
    }
    // For looking at a menu in mid-wait: the window and the bar stay as they were when the keys
    // ran out, so lit() can be asked afterwards. The code from select is dropped because the menu
    // is not expected to return.
    static testing::AssertionResult waits(const Menu& m, const Keys& list)
    {
        return waits_after(list, [&] { select(m); });
    }
    static int lit(const Menu& m) { return lit_item(table_of(m), m.window, TEXT, BAR); }
};

TEST_F(Driver, KeysChooseTheItem)
{
    const Menu &bar = MENUS[0], &mark_edit = MENUS[1], &selected = MENUS[2], &set_reset = MENUS[3];
    const uint16_t ctrl_m = key_word(0x32, 0x0D);        // the character of Enter, not its key
    const uint16_t keypad_2 = key_word(SCAN_DOWN, '2');  // Down with Num Lock on
    const uint16_t alt_esc = key_word(SCAN_ESC, 0);
    // Moves count items, not screen rows. In Mark/Edit the items 3 and 4 lie on interior rows 3
    // and 5, yet four Downs from the first item reach item 4.
    struct Case {
        const char* what;
        const Menu& menu;
        Keys keys;
        int item;  // the item chosen, from the menu's first (0), or MENU_ESCAPE
    } cases[] = {
        {"Enter on the first item", bar, {KEY_WORD_ENTER}, 0},
        {"Right", bar, {KEY_WORD_RIGHT, KEY_WORD_ENTER}, 1},
        {"Right on Quit wraps to Mark/Edit", bar, keys({repeat(KEY_WORD_RIGHT, 4), {KEY_WORD_ENTER}}), 0},
        {"Left wraps to Quit", bar, {KEY_WORD_LEFT, KEY_WORD_ENTER}, 3},
        {"Space", bar, {SPACE_KEY, SPACE_KEY, KEY_WORD_ENTER}, 2},
        {"Up on the first wraps to Main Menu", mark_edit, {KEY_WORD_UP, KEY_WORD_ENTER}, 9},
        {"Backspace wraps back", mark_edit, {KEY_WORD_BACKSPACE, KEY_WORD_ENTER}, 9},
        {"Del wraps back", mark_edit, {KEY_WORD_DEL, KEY_WORD_ENTER}, 9},
        {"Left wraps back", mark_edit, {KEY_WORD_LEFT, KEY_WORD_ENTER}, 9},
        {"Down past Main Menu wraps to the first", mark_edit,
         keys({repeat(KEY_WORD_DOWN, 10), {KEY_WORD_ENTER}}), 0},
        {"down three, back one", mark_edit, keys({repeat(KEY_WORD_DOWN, 3), {KEY_WORD_UP, KEY_WORD_ENTER}}),
         2},
        {"Down over the empty rows", mark_edit, keys({repeat(KEY_WORD_DOWN, 4), {KEY_WORD_ENTER}}), 4},
        {"Left on the first wraps to Mark Menu", selected, {KEY_WORD_LEFT, KEY_WORD_ENTER}, 4},
        {"Right, Right, Del", selected, {KEY_WORD_RIGHT, KEY_WORD_RIGHT, KEY_WORD_DEL, KEY_WORD_ENTER}, 1},
        {"Up on the first wraps to Mark Menu", set_reset, {KEY_WORD_UP, KEY_WORD_ENTER}, 7},
        {"Tab, letters and other keys do nothing",
         set_reset,
         {KEY_WORD_TAB, KEY_WORD_SHIFT_TAB, letter('a'), letter('Q'), letter('1'), key_word(SCAN_F1, 0),
          KEY_WORD_HOME, KEY_WORD_END, KEY_WORD_PGDN, KEY_WORD_PGUP, KEY_WORD_INS, ctrl_m, KEY_WORD_ENTER},
         0},
        {"ignored keys between moves",
         set_reset,
         {KEY_WORD_DOWN, KEY_WORD_TAB, letter('x'), KEY_WORD_DOWN, KEY_WORD_ENTER},
         2},
        {"only the scan code counts", set_reset, {keypad_2, keypad_2, KEY_WORD_ENTER}, 2},
        {"Esc", mark_edit, {KEY_WORD_ESC}, MENU_ESCAPE},
        {"Esc after moves", selected, {KEY_WORD_DOWN, KEY_WORD_ESC}, MENU_ESCAPE},
        {"Esc whatever its character", bar, {alt_esc}, MENU_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu.name) + ": " + c.what);
        // Enter leaves the window open with the bar on the chosen item, so without a reset the
        // next case on the same menu would start from there instead of from item 0.
        fresh();
        // The table gives item positions, but menu_select returns the item's code, so the position
        // is looked up in the table first. MENU_ESCAPE is no position and is compared as it is.
        EXPECT_EQ(run(c.menu, c.keys),
                  c.item == MENU_ESCAPE ? MENU_ESCAPE : table_of(c.menu).items[c.item].code);
    }
}

// Every position of the bar, both ways round: exactly one item lit, and never the end item.
TEST_F(Driver, BarWalksEveryItemAndNeverTheEndItem)
{
    for (const Menu& m : MENUS) {
        int count = item_count(table_of(m));
        // Two full rounds and one step more, so the wrap is crossed twice in each direction.
        for (int n = 0; n <= 2 * count + 1; ++n) {
            for (uint16_t key : {KEY_WORD_DOWN, KEY_WORD_UP}) {
                SCOPED_TRACE(testing::Message()
                             << m.name << ": " << n << (key == KEY_WORD_DOWN ? " Down" : " Up"));
                // Up counts back from the end. With ten items, 3 Ups give (10 - 3) % 10 = 7; 10
                // Ups give (10 - 0) % 10, where the outer remainder turns 10 into 0.
                int at = key == KEY_WORD_DOWN ? n % count : (count - n % count) % count;
                fresh();
                ASSERT_TRUE(waits(m, repeat(key, n)));
                EXPECT_EQ(lit(m), at);
                // The wait above left the menu open, so the same keys are replayed from a clean
                // start, this time with Enter, to compare the code with the lit item.
                fresh();
                int code = run(m, keys({repeat(key, n), {KEY_WORD_ENTER}}));
                EXPECT_EQ(code, table_of(m).items[at].code);
                // No item may carry the code that stands for Esc, or a caller could not tell a
                // choice from leaving.
                EXPECT_NE(code, MENU_ESCAPE);
            }
        }
    }
}

TEST_F(Driver, EnterKeepsTheWindowAndTheBar)
{
    const Menu& m = MENUS[1];
    menu_table& t = table_of(m);
    ASSERT_EQ(run(m, {KEY_WORD_DOWN, KEY_WORD_DOWN, KEY_WORD_ENTER}), t.items[2].code);
    int handle = t.handle;
    EXPECT_TRUE(wn_info(handle).open);
    EXPECT_EQ(t.open, 1);
    EXPECT_EQ(t.current, 2);
    EXPECT_EQ(lit(m), 2);
    // The next call comes back on the item chosen last, in the same window.
    ASSERT_TRUE(waits(m, {}));
    EXPECT_EQ(lit(m), 2);
    fresh();
    ASSERT_EQ(run(m, {KEY_WORD_DOWN, KEY_WORD_DOWN, KEY_WORD_ENTER}), t.items[2].code);
    // Each call starts where the last one ended: Enter alone gives item 2 again, one Down gives 3,
    // and two Ups from there give 1.
    EXPECT_EQ(run(m, {KEY_WORD_ENTER}), t.items[2].code);
    EXPECT_EQ(run(m, {KEY_WORD_DOWN, KEY_WORD_ENTER}), t.items[3].code);
    EXPECT_EQ(run(m, {KEY_WORD_UP, KEY_WORD_UP, KEY_WORD_ENTER}), t.items[1].code);
    // The handle was noted before fresh(), so this also relies on the window kit giving the first
    // window after a reset the same number as before.
    EXPECT_EQ(t.handle, handle);
    EXPECT_EQ(wn_open_count(), 1);
}

TEST_F(Driver, EscClosesRestoresAndReopensOnTheFirstItem)
{
    for (const Menu& m : MENUS) {
        SCOPED_TRACE(m.name);
        fresh();
        menu_table& t = table_of(m);
        // Something under the menu, to see it come back.
        int under = wn_open(NO_BORDER_PAGE, 0, 0, 80, 25, 0x1E, 0x1E);
        // Each row is shifted by its own number, so no two rows are alike and a row restored in
        // the wrong place shows up. The longest reach is column 24 plus 46 characters, inside the
        // 80.
        for (int r = 0; r < 25; ++r) wn_puts(under, r, r, "under the menu, under the menu, under the menu");
        ExpectedScreen before;
        before.take_screen();
        ASSERT_EQ(run(m, {KEY_WORD_DOWN, KEY_WORD_DOWN, KEY_WORD_ENTER}), t.items[2].code);
        int handle = t.handle;
        // This call starts on item 2 and moves to item 3 before Esc. Only Enter stores a choice in
        // current, which is why it still reads 2 below.
        ASSERT_EQ(run(m, {KEY_WORD_DOWN, KEY_WORD_ESC}), MENU_ESCAPE);
        EXPECT_EQ(t.open, 0);
        EXPECT_EQ(t.current, 2) << "Esc keeps the item chosen last";
        EXPECT_FALSE(wn_info(handle).open);
        EXPECT_TRUE(screen_is(before));
        // A new window, the bar on the first item.
        ASSERT_TRUE(waits(m, {}));
        EXPECT_EQ(t.open, 1);
        // Reopening discards the stored 2: current is -1 until Enter chooses something, and the
        // bar starts on item 0.
        EXPECT_EQ(t.current, -1);
        EXPECT_EQ(lit(m), 0);
        EXPECT_EQ(wn_front(), t.handle);
    }
}

TEST_F(Driver, WindowThatCannotOpenReturnsEscape)
{
    const Menu& m = MENUS[1];
    menu_table& t = table_of(m);
    std::vector<int> fillers;
    // One-cell windows use up every slot of the kit, so the menu's own open is the one that fails.
    for (int i = 0; i < MAX_WINDOWS; ++i) fillers.push_back(wn_open(NO_BORDER_PAGE, 0, i, 1, 1, 0x07, 0x07));
    ASSERT_EQ(wn_open(NO_BORDER_PAGE, 0, 20, 1, 1, 0x07, 0x07), 0) << "the kit should be full";
    // With an empty script, a driver that went on to read a key would make run return -1, so
    // MENU_ESCAPE proves it gave up before that.
    EXPECT_EQ(run(m, {}), MENU_ESCAPE);
    EXPECT_EQ(scripted.next_key, 0u) << "no key read";
    EXPECT_EQ(t.open, 0);
    EXPECT_EQ(t.handle, 0);
    // Room again: the next call opens it.
    wn_close(fillers.back());
    EXPECT_EQ(run(m, {KEY_WORD_ENTER}), t.items[0].code);
    EXPECT_EQ(t.open, 1);
    EXPECT_NE(t.handle, 0);
}

// Each menu's window: its place, border, items and the bar, cell by cell, in both schemes.
TEST_F(Driver, EachMenuWindowCellByCell)
{
    struct Case {
        const Menu& menu;
        // The corners of the border, both included, written out as numbers so that they check the
        // MenuWindow constants instead of repeating them.
        int r0, c0, r1, c1;
        std::vector<std::string> items;  // text at its interior row, column 0 (or the bar's columns)
        std::vector<int> rows;
    } cases[] = {
        // clang-format off
        {MENUS[1], 9, 12, 22, 35,
         {" Mark All Users       ", " Mark Selected Users  ", " Mark Previous        ", " Clear Marks          ",
          " Set/Reset All Flags  ", " Set/Reset Sel. Flags ", " Clear Sets/Resets    ", " Update Security      ",
          " Update Flags         ", " Main Menu            "},
         {0, 1, 2, 3, 5, 6, 7, 9, 10, 11}},
        {MENUS[2], 10, 10, 17, 28,
         {" User Flag Set   ", " User Flag Reset ", " Security Level  ", " Manual          ", " Mark Menu       "},
         {0, 1, 2, 3, 5}},
        {MENUS[3], 10, 10, 20, 24,
         {" A Flags     ", " B Flags     ", " C Flags     ", " D Flags     ", " Set Flags   ", " ReSet Flags ",
          " Manual      ", " Mark Menu   "},
         {0, 1, 2, 3, 4, 5, 6, 8}},
        // clang-format on
    };
    for (const Scheme& s : SCHEMES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.menu.name);
            fresh();
            const MenuWindow& w = c.menu.window;
            // No keys at all: the menu draws itself, asks for its first key and is stopped there,
            // with the first item lit.
            script_keys({});
            try {
                menu_select(w.page, w.row, w.col, w.width, w.height, s.menu, s.menu, table_of(c.menu));
            } catch (const KeysExhausted&) {
            }
            ExpectedScreen e;
            e.box(c.r0, c.c0, c.r1, c.c1, SINGLE, s.menu, s.menu);
            for (size_t i = 0; i < c.items.size(); ++i)
                e.text(c.r0 + 1 + c.rows[i], c.c0 + 1, c.items[i], s.menu);
            // Laid on after the texts, since writing a text also sets its attribute and would wipe
            // out the bar.
            e.attr(c.r0 + 1, c.c0 + 1, int(c.items[0].size()), s.menu_bar);
            EXPECT_TRUE(screen_is(e));
            // Catches an item added to the table but not to the list above.
            EXPECT_EQ(item_count(table_of(c.menu)), int(c.items.size()));
        }
    }
}

TEST_F(Driver, MenuShowDrawsInTheWindowsOwnAttributeAndLeavesTheHeader)
{
    menu_table& t = menus.title_table;
    // A copy, not a reference, so that a header changed by menu_show would differ from it. The new
    // window's handle comes back only as the return value.
    const menu_table before = t;
    int handle = menu_show(NO_BORDER_PAGE, 0, 0, 80, 1, 0x1E, 0x1E, t);
    ASSERT_NE(handle, 0);
    ExpectedScreen e;
    e.fill(0, 0, 0, 79, ' ', 0x1E);
    e.text(0, 3, "Halvorne User Flag Editor", 0x1E);
    EXPECT_TRUE(screen_is(e));
    EXPECT_EQ(t.handle, before.handle);
    EXPECT_EQ(t.open, before.open);
    EXPECT_EQ(t.current, before.current);
}

// The header words and the end of every item list, as the program starts with them.
TEST(MenuTables, HeadersAndEndItems)
{
    struct Case {
        const char* name;
        menu_table MenuTables::*table;
        int16_t open, last;
        int width;  // every item text of a pull-down fills its window
    } cases[] = {
        {"main", &MenuTables::main_menu_table, 1, 3, 0},
        {"mark edit", &MenuTables::mark_edit_table, 0, 9, 22},
        {"mark selected", &MenuTables::mark_selected_table, 0, 4, 17},
        {"set reset", &MenuTables::set_reset_table, 0, 7, 13},
        {"title", &MenuTables::title_table, 1, 0, 0},
    };
    // A newly built object, because the global menus may have been changed by tests that ran
    // earlier in the same process.
    const MenuTables fresh_tables;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const menu_table& t = fresh_tables.*c.table;
        EXPECT_EQ(t.handle, 0);
        EXPECT_EQ(t.open, c.open);
        EXPECT_EQ(t.current, 0);
        EXPECT_EQ(t.first, 0);
        EXPECT_EQ(t.last, c.last);
        int end = 0;
        while (end < MENU_ITEMS_MAX && t.items[end].row != MENU_END) ++end;
        // Stops the test when no end item was found, as the lines below would then index past the
        // array.
        ASSERT_LT(end, MENU_ITEMS_MAX);
        EXPECT_EQ(t.items[end].column, 99);
        EXPECT_STREQ(t.items[end].text, "");
        EXPECT_EQ(t.items[end].code, 99);
        for (int i = end + 1; i < MENU_ITEMS_MAX; ++i) {
            EXPECT_EQ(t.items[i].row, 0);
            EXPECT_EQ(t.items[i].code, 0);
        }
        // Width 0 switches the check off for the bar and the title. In a pull-down the bar covers
        // just the item's text, so each text is padded to the interior: 22 for Mark/Edit, between
        // borders at columns 12 and 35.
        for (int i = 0; i < end && c.width > 0; ++i)
            EXPECT_EQ(int(std::strlen(t.items[i].text)), c.width) << i;
        // The end item comes right after the last selectable one.
        EXPECT_EQ(end, c.last + 1);
    }
}

}  // namespace
