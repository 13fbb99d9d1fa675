#pragma once
// The due records of one write (marked or changed), found by one pass over the marks, a word
// at a time.
#include <cstdint>

// Lists the entries with any of `bits` when they fit the list (DUE_LIST_RECORDS); beyond that
// each later walk finds them again in the marks.
void list_due(uint8_t bits);

// A walk over the listed entries in ascending order.
struct DueWalk {
    int at = 0;  // the next entry of the list to look at
};
// The first listed entry at or after `from` (last_user + 1 when there is none). `from` never goes
// back within one walk.
int due_from(DueWalk& walk, int from);
// The end of the run of consecutive entries with the listed bits that starts at `first`.
int run_end(int first);
