// Every row of the command table and of the key tables against what the program does: each row
// has its help words, each key a row binds reaches its action in the real loop, and a key no row
// binds does nothing there, so F1's help and the dispatch cannot drift apart.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editors/flag_editor.hpp"
#include "editors/user_editor.hpp"
#include "kit/field.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/command_table.hpp"
#include "menu/menu_help.hpp"
#include "menu/menus.hpp"
#include "screen/key_tables.hpp"
#include "screen/layout.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"

namespace {

// One key word for each key a binding answers (a character it takes any of: none, or a letter's
// for the printable keys).
std::vector<uint16_t> words_of(const KeyBinding& b)
{
    std::vector<uint16_t> words;
    if (b.scan == PRINTABLE_SCAN && b.scan_last == 0) return {key_for_byte('q', 127), key_for_byte('%', 127)};
    for (int scan = b.scan; scan <= (b.scan_last != 0 ? b.scan_last : b.scan); ++scan)
        words.push_back(key_word(uint8_t(scan), b.ch == ANY_CHAR ? 0 : uint8_t(b.ch)));
    return words;
}

// The rows F1 shows in a place: its own, every place's, and Esc's.
std::vector<const KeyRow*> rows_of(KeyPlace place)
{
    std::vector<const KeyRow*> rows;
    for (const KeyTable* t : {&key_table(place), &everywhere_keys()})
        for (int i = 0; i < t->count; ++i) rows.push_back(&t->rows[i]);
    rows.push_back(&esc_key_row());
    return rows;
}

// Every key word the program's terminal can give: each byte it reads, and each scan code alone.
std::vector<uint16_t> every_key()
{
    std::set<uint16_t> keys;
    for (int byte = 1; byte < 127; ++byte)
        if (uint16_t k = key_for_byte(byte, 127)) keys.insert(k);
    for (int scan = 1; scan < 0x86; ++scan) keys.insert(key_word(uint8_t(scan), 0));
    return {keys.begin(), keys.end()};
}

std::string key_name(uint16_t key)
{
    return "scan " + std::to_string(key_scan(key)) + " char " + std::to_string(key_char(key));
}

TEST(CommandRows, EachRowHasItsHelpItsPlaceAndItsWork)
{
    std::set<std::string> steps;
    for (const CommandRow& row : command_rows()) {
        const std::string name = item_name(row.text);
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        ASSERT_NE(row.help, nullptr);
        EXPECT_GT(std::string(row.help).size(), 8u);
        // A row runs a command, opens a menu or leaves its own, exactly one of them.
        EXPECT_EQ(int(row.run != nullptr) + int(row.opens != NO_MENU) + int(row.after == AFTER_LEAVE), 1);
        // A step name names one command only, so "Undone: ..." tells which.
        if (row.step != nullptr) {
            EXPECT_TRUE(steps.insert(row.step).second) << row.step;
        }
        // The row's item is in its menu's table, at its place, with the help F1 shows.
        const menu_table& table = table_of(row.menu);
        bool found = false;
        for (int i = table.first; i <= table.last; ++i) {
            const menu_item& item = table.items[i];
            if (&command_row(item.code) != &row) continue;
            found = true;
            EXPECT_EQ(item.row, row.row);
            EXPECT_EQ(item.column, row.column);
            EXPECT_STREQ(item.text, row.text);
            EXPECT_STREQ(menu_item_help(table, item.code), row.help);
        }
        EXPECT_TRUE(found);
    }
    // Every item of every table is a row of its menu.
    for (MenuId id : {MENU_BAR, MARK_EDIT_MENU, MARK_SELECTED_MENU, SET_RESET_MENU}) {
        const menu_table& table = table_of(id);
        for (int i = table.first; i <= table.last; ++i) EXPECT_EQ(command_row(table.items[i].code).menu, id);
    }
}

TEST(KeyRows, EachRowHasHelpWordsAndEachOfItsKeysReachesIt)
{
    for (KeyPlace place : {KEYS_MENU_BAR, KEYS_PULL_DOWN, KEYS_USER_LIST, KEYS_FLAG_LIST}) {
        SCOPED_TRACE(key_table(place).title);
        EXPECT_GT(std::string(key_table(place).esc).size(), 3u) << "what Esc does here";
        for (const KeyRow* row : rows_of(place)) {
            SCOPED_TRACE(row->keys);
            EXPECT_FALSE(std::string(row->keys).empty());
            if (row != &esc_key_row()) {
                EXPECT_GT(std::string(row->does).size(), 3u);
            }
            ASSERT_NE(row->bindings[0].action, KEY_NONE) << "a row with no key";
            for (const KeyBinding& b : row->bindings) {
                if (b.action == KEY_NONE) continue;
                for (uint16_t key : words_of(b)) {
                    SCOPED_TRACE(key_name(key));
                    EXPECT_EQ(key_row(place, key), row) << "another row takes the key first";
                    EXPECT_EQ(key_action(place, key), b.action);
                    EXPECT_EQ(key_only_moves(place, key), row->moves);
                }
            }
        }
    }
}

// What a loop left behind after its keys: whether it returned, the screen, the cursor, the beeps
// and the editor's mode.
struct Seen {
    bool waiting = false;
    std::vector<Cell> cells;
    int cursor_row = 0, cursor_col = 0;
    bool cursor_shown = false;
    int beeps = 0;
    bool insert_mode = false;
    bool operator==(const Seen&) const = default;
};

Seen seen_after(bool waiting)
{
    Seen s;
    s.waiting = waiting;
    for (int r = 0; r < screen.rows; ++r)
        s.cells.insert(s.cells.end(), screen.cells[r], screen.cells[r] + SCREEN_COLS);
    s.cursor_row = screen.cursor_row;
    s.cursor_col = screen.cursor_col;
    s.cursor_shown = screen.cursor_shown;
    s.beeps = scripted.beeps;
    s.insert_mode = flag_editor.insert_mode;
    return s;
}

// An editor run afresh on a board of 40 users and named flags: the keys to a place, then one key.
Seen editor_after(void (*editor)(), const Keys& to_place, const std::vector<uint16_t>& key)
{
    BoardDir dir;
    std::vector<board_user> users(40, board_user{10});
    for (size_t i = 0; i < users.size(); ++i) users[i].a = uint8_t(0x5A + i);
    EXPECT_TRUE(start_board(records_of(users, 3), {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot",
                                                   "Golf", "Hotel", "India", "Juliet"}));
    Keys all = to_place;
    all.insert(all.end(), key.begin(), key.end());
    const bool waiting = run_until_waiting(all, editor);
    return seen_after(waiting);
}

// In each editor, from two places of the cursor (so that a key that does nothing at the one, such
// as Backspace at a field's start, acts at the other): every key of the place's rows acts, every
// other key leaves everything as it was.
TEST(KeyRows, EachEditorActsOnItsTableKeysAndOnNoOther)
{
    struct Place {
        const char* name;
        KeyPlace place;
        void (*editor)();
        Keys at[2];
    } places[] = {
        {"user list",
         KEYS_USER_LIST,
         edit_users,
         {keys({repeat(KEY_WORD_DOWN, 20)}),
          keys({repeat(KEY_WORD_DOWN, 20), {KEY_WORD_END, KEY_WORD_RIGHT, KEY_WORD_RIGHT}})}},
        {"flag list",
         KEYS_FLAG_LIST,
         edit_flag_names,
         {keys({repeat(KEY_WORD_DOWN, 5)}),
          keys({repeat(KEY_WORD_DOWN, 5), {KEY_WORD_RIGHT, KEY_WORD_RIGHT}})}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        const Seen before[2] = {editor_after(p.editor, p.at[0], {}), editor_after(p.editor, p.at[1], {})};
        ASSERT_TRUE(before[0].waiting && before[1].waiting);
        for (uint16_t key : every_key()) {
            const KeyAction action = key_action(p.place, key);
            if (action == KEY_BY_DRIVER) continue;
            SCOPED_TRACE(key_name(key));
            const bool acts = !(editor_after(p.editor, p.at[0], {key}) == before[0]) ||
                              !(editor_after(p.editor, p.at[1], {key}) == before[1]);
            EXPECT_EQ(acts, action != KEY_NONE)
                << (action != KEY_NONE ? "a key of the table does nothing" : "a key of no row acts");
        }
    }
}

// The menu bar and the pull-downs: each key of their rows does what its action says, from the
// third item; every other key leaves the bar where it was.
TEST(KeyRows, EachMenuActsOnItsTableKeysAndOnNoOther)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(records_of(std::vector<board_user>(5, board_user{10}), 3)));
    for (MenuId id : {MENU_BAR, MARK_EDIT_MENU}) {
        const KeyPlace place = id == MENU_BAR ? KEYS_MENU_BAR : KEYS_PULL_DOWN;
        menu_table& table = table_of(id);
        const MenuWindow& w = window_of(id);
        SCOPED_TRACE(key_table(place).title);
        // The menu run on the keys from a closed window; the code it returned, or -1 when it waits.
        auto run = [&](const Keys& list) {
            if (table.open != 0) wn_close(table.handle);
            table.open = 0;
            script_keys(list);
            try {
                return menu_select(w.page, w.row, w.col, w.width, w.height, 0x70, 0x70, table, w.anchor);
            } catch (const KeysExhausted&) {
                return -1;
            }
        };
        const int third = table.items[2].code;
        for (uint16_t key : every_key()) {
            SCOPED_TRACE(key_name(key));
            const KeyAction action = key_action(place, key);
            const Keys to_third = {KEY_WORD_DOWN, KEY_WORD_DOWN};
            switch (action) {
            case KEY_NEXT_ITEM:
                EXPECT_EQ(run(keys({to_third, {key, KEY_WORD_ENTER}})), table.items[3].code);
                break;
            case KEY_PREVIOUS_ITEM:
                EXPECT_EQ(run(keys({to_third, {key, KEY_WORD_ENTER}})), table.items[1].code);
                break;
            case KEY_CHOOSE: EXPECT_EQ(run(keys({to_third, {key}})), third); break;
            case KEY_QUIT: EXPECT_EQ(run(keys({to_third, {key}})), MENU_QUIT); break;
            case KEY_UNDO: EXPECT_EQ(run(keys({to_third, {key}})), MENU_UNDO); break;
            case KEY_REDO: EXPECT_EQ(run(keys({to_third, {key}})), MENU_REDO); break;
            case KEY_LEAVE: EXPECT_EQ(run(keys({to_third, {key}})), MENU_ESCAPE); break;
            case KEY_HELP:
                // The help stands open over the menu, and takes the next key for itself.
                EXPECT_EQ(run(keys({to_third, {key}})), -1);
                EXPECT_NE(screen_row(KEY_HELP_ROW, 0, SCREEN_COLS).find(item_name(key_table(place).title)),
                          std::string::npos);
                EXPECT_EQ(run(keys({to_third, {key, KEY_WORD_DOWN, KEY_WORD_ENTER}})), third);
                break;
            case KEY_RELOAD: {
                // USERS.BBS read again where the menu stands; the menu stays and goes on.
                wn_clr(layout.message_window);
                EXPECT_EQ(run(keys({to_third, {key, KEY_WORD_ENTER}})), third);
                std::string messages;
                for (int r = MESSAGE_ROW0; r < MESSAGE_ROW0 + MESSAGE_ROWS; ++r)
                    messages += screen_row(r, MESSAGE_COL0, MESSAGE_WIDTH);
                EXPECT_NE(messages.find("Reloaded"), std::string::npos) << messages;
                break;
            }
            case KEY_BY_DRIVER:
            case KEY_NONE: EXPECT_EQ(run(keys({to_third, {key, KEY_WORD_ENTER}})), third); break;
            default: ADD_FAILURE() << "a key of the menus bound to an action no menu has"; break;
            }
        }
    }
}

// A prompt's field, from the end of its text and from its start: every key of the prompts' rows
// acts (ends the field, types, beeps, edits or moves), every other key leaves it as it was.
TEST(KeyRows, EachPromptActsOnItsTableKeysAndOnNoOther)
{
    for (const KeyRow& row : field_keys()) {
        SCOPED_TRACE(row.keys);
        EXPECT_GT(std::string(row.does).size(), 3u);
    }
    auto prompt_after = [](const Keys& to_place, const std::vector<uint16_t>& key) {
        BoardDir dir;
        EXPECT_TRUE(start_board(records_of(std::vector<board_user>(3, board_user{10}), 3)));
        Keys all = to_place;
        all.insert(all.end(), key.begin(), key.end());
        const bool waiting = run_until_waiting(all, [] {
            const int window = wn_open(0, 13, 18, 20, 1, 0x70, 0x70);
            char entry[9] = "";
            field_input(window, 0, 1, "Find: ", "TTTTTTTT", '_', 0x70, entry, "");
        });
        return seen_after(waiting);
    };
    const Keys at[2] = {keys({typed("AB")}), keys({typed("AB"), {KEY_WORD_HOME}})};
    const Seen before[2] = {prompt_after(at[0], {}), prompt_after(at[1], {})};
    ASSERT_TRUE(before[0].waiting && before[1].waiting);
    for (uint16_t key : every_key()) {
        const KeyRow* row = key_row_in(field_keys().data(), int(field_keys().size()), key);
        if (row != nullptr && row->bindings[0].action == KEY_BY_DRIVER) continue;
        SCOPED_TRACE(key_name(key));
        const bool acts =
            !(prompt_after(at[0], {key}) == before[0]) || !(prompt_after(at[1], {key}) == before[1]);
        EXPECT_EQ(acts, row != nullptr)
            << (row != nullptr ? "a key of the table does nothing" : "a key of no row acts");
    }
}

}  // namespace
