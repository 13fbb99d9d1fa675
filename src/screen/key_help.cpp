/*
 * Draws the F1 help window, waits for one key and closes it again. show_key_help writes the key
 * rows of the place, then the rows that hold everywhere, then Esc and, for a menu item, its
 * wrapped explanation. While it waits, the shared key_help holds the window and the row that tells
 * the page step, so that refresh_key_help can rewrite that row if the screen's height changes. The
 * rows are fixed text except that one, whose number comes from user_page_step().
 */
#include "screen/key_help.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

namespace {

struct KeyLine {
    const char* keys;
    const char* does;
};

// The key names have columns 1 to 17; a name of 17 characters or more would touch or be
// overwritten by the text at column 18.
constexpr int KEYS_COLUMN = 1, DOES_COLUMN = 18;
// Stands for what PgUp and PgDn do in the user list, which a taller terminal makes more users.
constexpr const char* USER_PAGE = "users up, down";
// 64 - 2 * 1 = 62 characters, which leaves one column free on either side.
constexpr int TEXT_WIDTH = KEY_HELP_WIDTH - 2 * KEYS_COLUMN;

const KeyLine MENU_BAR_KEYS[] = {
    {"Left, Right", "previous, next item"},
    {"Up, Down", "previous, next item"},
    {"Space", "next item"},
    {"Backspace, Del", "previous item"},
    {"Enter", "choose the item under the bar"},
    {"F10", "Quit (asks first when changes are unwritten)"},
};
const KeyLine PULL_DOWN_KEYS[] = {
    {"Up, Down", "previous, next item"},
    {"Left, Right", "previous, next item"},
    {"Space", "next item"},
    {"Backspace, Del", "previous item"},
    {"Enter", "choose the item under the bar"},
    {"F10", "Quit (asks first when changes are unwritten)"},
};
// The longest list: 13 rows here, 5 everywhere and Esc fill rows 0 to 18, and row 19 holds the
// closing line. One more row needs a higher window.
const KeyLine USER_LIST_KEYS[] = {
    {"Up, Down", "previous, next user"},
    {"PgUp, PgDn", USER_PAGE},
    {"Left, Right", "cursor left, right along the row"},
    {"Home", "start of the previous field"},
    {"End, Enter", "start of the next field"},
    {"Tab", "mark or unmark the user"},
    {"x, X", "set the flag under the cursor"},
    {"Space, -", "clear the flag under the cursor"},
    {"0 to 9", "type a digit of the security level"},
    {"Backspace", "step left, clear that flag or digit"},
    {"Del", "delete the digit under the cursor"},
    {"/ or F3", "find a user by name"},
    {"p", "apply a preset to the user"},
};
const KeyLine FLAG_LIST_KEYS[] = {
    {"typing", "puts the character in at the cursor"},
    {"Ins", "switch between inserting and overwriting"},
    {"Del", "delete the character under the cursor"},
    {"Backspace", "step left, delete that character"},
    {"Ctrl+Y", "empty the name"},
    {"Tab", "next set/reset choice: blank, S, R"},
    {"Left, Right", "cursor left, right"},
    {"Home, End", "start, end of the name"},
    {"Enter", "next flag"},
    {"Up, Down", "previous, next flag"},
    {"PgUp, PgDn", "3 flags up, down"},
};
// The keys of every place, after its own.
const KeyLine EVERYWHERE_KEYS[] = {
    {"Ctrl+U, Ctrl+R", "undo, redo"},
    {"Ctrl+L", "repaint the whole screen"},
    {"Ctrl+Z", "suspend; fg brings the screen back"},
    {"F5", "read USERS.BBS again, as the board left it"},
    {"F1", "this help"},
};

struct Place {
    const char* title;
    const KeyLine* keys;
    int count;
    const char* esc;  // what Esc does here
};

template <int N>
constexpr Place place_of(const char* title, const KeyLine (&keys)[N], const char* esc)
{
    return {title, keys, N, esc};
}

// Indexed by KeyPlace, so the entries must stay in the enum's order.
const Place PLACES[] = {
    place_of(" Keys of the menu bar ", MENU_BAR_KEYS, "the bar closes and opens again on Mark/Edit"),
    place_of(" Keys of the menu ", PULL_DOWN_KEYS, "close this menu"),
    place_of(" Keys of the user list ", USER_LIST_KEYS, "back to the menu"),
    place_of(" Keys of the flag names ", FLAG_LIST_KEYS, "back to the menu"),
};

std::string does_text(const char* does)
{
    // Compares the pointer, not the letters: a row gets the number only if it names USER_PAGE
    // itself. With a step of 15 it reads "15 users up, down".
    return does == USER_PAGE ? std::to_string(user_page_step()) + " " + does : does;
}

// `text` broken at blanks into lines of at most `width` characters.
std::vector<std::string> wrapped(std::string_view text, int width)
{
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        // The 1 is the blank before the word. At width 10, "mark every" is 4 + 1 + 5 = 10 and
        // stays on one line, while "user" would make 15 and starts the next. A word longer than
        // the width gets a line to itself, unbroken.
        if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void show_key_help(KeyPlace place, const char* item, const char* what)
{
    const Place& p = PLACES[place];
    const int window = wn_open_anchored(ANCHOR_BOTTOM, 0, KEY_HELP_ROW, KEY_HELP_COL, KEY_HELP_WIDTH,
                                        KEY_HELP_HEIGHT, menu_attr(), menu_attr());
    // Without a window there is nothing to close, so it returns without waiting for a key.
    if (window == 0) return;
    wn_sync(window, 0);
    wn_title(window, p.title);
    int row = 0;
    // Set before the rows are written, since key_line fills in page_row when it meets the page
    // row.
    key_help = {window, -1};
    auto key_line = [&](const char* keys, const char* does) {
        wn_puts(window, row, KEYS_COLUMN, keys);
        if (does == USER_PAGE) key_help.page_row = row;
        wn_puts(window, row++, DOES_COLUMN, does_text(does).c_str());
    };
    for (int i = 0; i < p.count; ++i) key_line(p.keys[i].keys, p.keys[i].does);
    for (const KeyLine& k : EVERYWHERE_KEYS) key_line(k.keys, k.does);
    key_line("Esc", p.esc);
    if (item != nullptr) {
        ++row;
        std::string about = std::string(item) + (what != nullptr ? std::string(": ") + what : "");
        // In a menu the keys take 6 + 5 + 1 = 12 rows, 0 to 11, and row 12 stays blank. The
        // explanation has rows 13 to 17, five lines of 62; what goes beyond is dropped, which
        // keeps row 18 blank above the closing line.
        for (const std::string& line : wrapped(about, TEXT_WIDTH))
            if (row < KEY_HELP_HEIGHT - 2) wn_puts(window, row++, KEYS_COLUMN, line.c_str());
    }
    wn_puts(window, KEY_HELP_HEIGHT - 1, KEYS_COLUMN, "Any key closes this help.");
    hide_cursor();
    read_key();
    // Cleared before the window closes, so that no refresh can write to a handle that is gone.
    key_help = {};
    wn_close(window);
}

void refresh_key_help()
{
    // Negative both when no help is open and when the open one has no page row, as in the menus.
    if (key_help.page_row < 0) return;
    std::string text = does_text(USER_PAGE);
    // 62 - 18 + 1 = 45 characters, columns 18 to 62. The blanks wipe the end of the old text when
    // the number gets shorter, say from 10 to 9.
    text.resize(size_t(TEXT_WIDTH - DOES_COLUMN + KEYS_COLUMN), ' ');
    wn_puts(key_help.window, key_help.page_row, DOES_COLUMN, text.c_str());
}
