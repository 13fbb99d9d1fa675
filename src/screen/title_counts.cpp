#include "screen/title_counts.hpp"

#include <cstring>

#include "data/disk/files.hpp"
#include "data/disk/reload.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"

std::string title_counts_text(long users_count, const MarkCounts& counts, bool read_only, int names,
                              bool changed)
{
    const std::string users_part = std::to_string(users_count) + " users  ";
    std::string rest =
        std::to_string(counts.marked) + " marked  " + std::to_string(counts.unwritten) + " unwritten";
    if (names > 0) rest += "  " + std::to_string(names) + (names == 1 ? " name" : " names");
    if (read_only) rest += "  read-only";
    if (changed) rest += "  changed: F5";
    std::string text =
        users_part.size() + rest.size() <= size_t(TITLE_COUNTS_WIDTH) ? users_part + rest : rest;
    // Still too long: the leading parts make way whole, so that no count shows cut.
    while (text.size() > size_t(TITLE_COUNTS_WIDTH)) {
        const size_t gap = text.find("  ");
        if (gap == std::string::npos) {
            text.erase(0, text.size() - size_t(TITLE_COUNTS_WIDTH));
            break;
        }
        text.erase(0, gap + 2);
    }
    if (text.size() < size_t(TITLE_COUNTS_WIDTH))
        text.insert(0, size_t(TITLE_COUNTS_WIDTH) - text.size(), ' ');
    return text;
}

void refresh_title_counts()
{
    if (layout.title_bar == 0 || users.mark_table == nullptr) return;
    const std::string text = title_counts_text(long(users.last_user) + 1, count_marks(), file_mode.read_only,
                                               unwritten_flag_names(), users_watch.changed);
    if (title_counts.shown && text == title_counts.text) return;
    std::memcpy(title_counts.text, text.data(), sizeof title_counts.text - 1);
    title_counts.shown = true;
    wn_puts(layout.title_bar, 0, TITLE_COUNTS_COL, title_counts.text);
}
