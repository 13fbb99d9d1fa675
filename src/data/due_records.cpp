// The due records of one write: one pass over the marks.
#include "data/due_records.hpp"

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

int next_due_entry(int from) { return next_marked(from, due_list.bits); }

}  // namespace

void list_due(uint8_t bits)
{
    // The reset leaves whole false until the pass completes, so either early return sends later
    // walks back to the marks.
    due_list = {};
    due_list.bits = bits;
    if (write_tables.due == nullptr) return;
    int n = 0;
    for (int i = next_due_entry(0); i <= users.last_user; i = next_due_entry(i + 1)) {
        // Tested only when a further entry turns up, so exactly DUE_LIST_RECORDS entries still
        // make a whole list.
        if (n == DUE_LIST_RECORDS) return;
        write_tables.due[n++] = i;
    }
    due_list.count = n;
    due_list.whole = true;
}

int due_from(DueWalk& walk, int from)
{
    if (!due_list.whole) return next_due_entry(from);
    while (walk.at < due_list.count && write_tables.due[walk.at] < from) ++walk.at;
    return walk.at < due_list.count ? write_tables.due[walk.at] : users.last_user + 1;
}

int run_end(int first)
{
    // The entry at first is taken as due untested: with 4, 5 and 6 due and 7 not, run_end(4) gives
    // 7.
    int end = first + 1;
    while (end <= users.last_user && (users.mark_table[end] & due_list.bits) != 0) ++end;
    return end;
}
