/*
 * Builds the counts on the title bar and writes them only when their text differs from what is
 * shown.
 */
#include "screen/title_counts.hpp"

#include <cstring>

#include "data/disk/files.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"

// Returns exactly TITLE_COUNTS_WIDTH characters. When all does not fit, the users part goes first,
// then characters from the left; a short text is padded on the left.
std::string title_counts_text(long users_count, const MarkCounts& counts, bool read_only)
{
    const std::string users_part = std::to_string(users_count) + " users  ";
    std::string rest =
        std::to_string(counts.marked) + " marked  " + std::to_string(counts.unwritten) + " unwritten";
    if (read_only) rest += "  read-only";
    std::string text =
        users_part.size() + rest.size() <= size_t(TITLE_COUNTS_WIDTH) ? users_part + rest : rest;
    if (text.size() > size_t(TITLE_COUNTS_WIDTH)) text.erase(0, text.size() - size_t(TITLE_COUNTS_WIDTH));
    if (text.size() < size_t(TITLE_COUNTS_WIDTH))
        text.insert(0, size_t(TITLE_COUNTS_WIDTH) - text.size(), ' ');
    return text;
}

void refresh_title_counts()
{
    if (layout.title_bar == 0 || users.mark_table == nullptr) return;
    const std::string text = title_counts_text(long(users.last_user) + 1, count_marks(), file_mode.read_only);
    if (title_counts.shown && text == title_counts.text) return;
    // Copies a fixed number of bytes whatever the string's length, so it relies on the constant
    // width of title_counts_text.
    std::memcpy(title_counts.text, text.data(), sizeof title_counts.text - 1);
    title_counts.shown = true;
    wn_puts(layout.title_bar, 0, TITLE_COUNTS_COL, title_counts.text);
}

// A scan code without a case here answers false, the answer for keys that may change a count.
bool counts_stay_after(int scan)
{
    switch (scan) {
    case SCAN_UP:
    case SCAN_DOWN:
    case SCAN_PGUP:
    case SCAN_PGDN:
    case SCAN_LEFT:
    case SCAN_RIGHT:
    case SCAN_HOME:
    case SCAN_END:
    case SCAN_ENTER:
    case SCAN_F1: return true;
    default: return false;
    }
}
