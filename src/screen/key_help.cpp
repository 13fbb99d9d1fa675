#include "screen/key_help.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "screen/key_tables.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

namespace {

constexpr int KEYS_COLUMN = 1, DOES_COLUMN = 18;
constexpr int TEXT_WIDTH = KEY_HELP_WIDTH - 2 * KEYS_COLUMN;

std::string does_text(const char* does)
{
    return does == USER_PAGE_WORDS ? std::to_string(user_page_step()) + " " + does : does;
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
    const KeyTable& t = key_table(place);
    const int window = wn_open_anchored(ANCHOR_BOTTOM, 0, KEY_HELP_ROW, KEY_HELP_COL, KEY_HELP_WIDTH,
                                        KEY_HELP_HEIGHT, menu_attr(), menu_attr());
    if (window == 0) return;
    wn_sync(window, 0);
    wn_title(window, t.title);
    int row = 0;
    key_help = {window, -1};
    auto key_line = [&](const char* keys, const char* does) {
        wn_puts(window, row, KEYS_COLUMN, keys);
        if (does == USER_PAGE_WORDS) key_help.page_row = row;
        wn_puts(window, row++, DOES_COLUMN, does_text(does).c_str());
    };
    // The rows that lead in this place, then the place's others, then every place's, then Esc.
    for (bool leading : {true, false})
        for (int i = 0; i < t.count; ++i)
            if ((t.rows[i].leads == place) == leading) key_line(t.rows[i].keys, t.rows[i].does);
    const KeyTable& all = everywhere_keys();
    for (int i = 0; i < all.count; ++i) key_line(all.rows[i].keys, all.rows[i].does);
    key_line(esc_key_row().keys, t.esc);
    if (item != nullptr) {
        ++row;
        std::string about = std::string(item) + (what != nullptr ? std::string(": ") + what : "");
        for (const std::string& line : wrapped(about, TEXT_WIDTH))
            if (row < KEY_HELP_HEIGHT - 2) wn_puts(window, row++, KEYS_COLUMN, line.c_str());
    }
    wn_puts(window, KEY_HELP_HEIGHT - 1, KEYS_COLUMN, "Any key closes this help.");
    hide_cursor();
    read_key();
    key_help = {};
    wn_close(window);
}

void refresh_key_help()
{
    if (key_help.page_row < 0) return;
    std::string text = does_text(USER_PAGE_WORDS);
    text.resize(size_t(TEXT_WIDTH - DOES_COLUMN + KEYS_COLUMN), ' ');
    wn_puts(key_help.window, key_help.page_row, DOES_COLUMN, text.c_str());
}
