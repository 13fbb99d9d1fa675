// The due records of one write: one pass over the blocks of marks that may hold them.
#include "data/due_records.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "data/mark_scan.hpp"
#include "data/users.hpp"
#include "data/write_tables.hpp"

namespace {

struct DueList {
    uint8_t bits = 0;
    int count = 0;
    bool whole = false;  // every entry with the bits is in write_tables.due
};
DueList due_list;

// The first entry with the bits at or after `from` in a block that may hold one; last_user + 1
// when none.
int next_due_entry(int from)
{
    const int entries = users.last_user + 1;
    while (from < entries) {
        const int block = from / DUE_BLOCK;
        const int block_end = std::min(entries, (block + 1) * DUE_BLOCK);
        if (block_may_be_due(block)) {
            const int i = next_marked_below(from, due_list.bits, block_end);
            if (i < block_end) return i;
        }
        from = block_end;
    }
    return entries;
}

// Where a block said to hold nothing due holds a due entry, a write would leave it unwritten:
// builds with checks look at every entry.
void check_due_blocks()
{
#ifndef NDEBUG
    const uint8_t bits = due_list.bits;
    for (int i = next_marked(0, bits); i <= users.last_user; i = next_marked(i + 1, bits))
        if (!block_may_be_due(i / DUE_BLOCK)) {
            std::fprintf(stderr, "ufedit: entry %d is due in a block marked as holding none\n", i);
            std::abort();
        }
#endif
}

}  // namespace

void list_due(uint8_t bits)
{
    due_list = {};
    due_list.bits = bits;
    check_due_blocks();
    if (write_tables.due == nullptr) return;
    int n = 0;
    for (int i = next_due_entry(0); i <= users.last_user; i = next_due_entry(i + 1)) {
        if (n == DUE_LIST_RECORDS) return;
        write_tables.due[n++] = i;
    }
    due_list.count = n;
    due_list.whole = true;
}

void narrow_due_blocks(uint8_t bits)
{
    if (!due_list.whole || users.due_blocks == nullptr) return;
    std::fill(users.due_blocks, users.due_blocks + due_block_words(), uint64_t(0));
    for (int k = 0; k < due_list.count; ++k) {
        const int i = write_tables.due[k];
        if ((users.mark_table[i] & bits) != 0) may_be_due(i);
    }
}

int due_from(DueWalk& walk, int from)
{
    if (!due_list.whole) return next_due_entry(from);
    while (walk.at < due_list.count && write_tables.due[walk.at] < from) ++walk.at;
    return walk.at < due_list.count ? write_tables.due[walk.at] : users.last_user + 1;
}

int run_end(int first)
{
    int end = first + 1;
    while (end <= users.last_user && (users.mark_table[end] & due_list.bits) != 0) ++end;
    return end;
}
