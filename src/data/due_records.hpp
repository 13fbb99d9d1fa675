#pragma once
// The due records of one write (marked or changed), found by one pass over the marks, and that
// pass kept to the blocks of entries where a mark or change may have been set since the last
// write (users.due_blocks). A pass over the marks of a large board costs about as much as the
// write of a few records.
#include <cstdint>

// Lists the entries with any of `bits` when they fit the list (DUE_LIST_RECORDS); beyond that
// each later walk finds them again in the blocks. A build with checks stops where such an entry
// lies in a block said to hold none.
void list_due(uint8_t bits);
// After the write: only the blocks of listed entries that still have `bits` (not written) may
// hold such entries.
void narrow_due_blocks(uint8_t bits);

// A walk over the listed entries in ascending order.
struct DueWalk {
    int at = 0;  // the next entry of the list to look at
};
// The first listed entry at or after `from` (last_user + 1 when there is none). `from` never goes
// back within one walk.
int due_from(DueWalk& walk, int from);
// The end of the run of consecutive entries with the listed bits that starts at `first`.
int run_end(int first);
