#pragma once
// The counts on the title bar, right of the program's title: "N users  M marked  C unwritten",
// and "read-only" after them in a read-only run, ending at column 78.
#include <string>

#include "data/table/mark_counts.hpp"

constexpr int TITLE_COUNTS_COL = 29;  // one blank after the program's title (columns 3-27)
constexpr int TITLE_COUNTS_END = 78;  // the last column of the text
constexpr int TITLE_COUNTS_WIDTH = TITLE_COUNTS_END - TITLE_COUNTS_COL + 1;

struct TitleCountsState {
    bool shown = false;                      // the bar shows `text`
    char text[TITLE_COUNTS_WIDTH + 1] = "";  // columns 29-78, the counts at its right end
};
inline TitleCountsState title_counts;
inline void reset_title_counts() { title_counts = {}; }

// The text for these counts, right-aligned in the 50 columns up to column 78. When it would not
// fit (large counts in a read-only run), the user count, which never changes, is left out.
std::string title_counts_text(long users_count, const MarkCounts& counts, bool read_only);

// Counts the marks and redraws the counts when their text changed. The loops call it after every
// key that may have changed a mark (every key but the moves), so a new command is covered without
// a call of its own; code that changes marks outside a loop's key calls it itself.
void refresh_title_counts();
// The keys of the list editors that only move the cursor or show the help: no mark can have
// changed, so the editors count again after every other key.
bool counts_stay_after(int scan);
