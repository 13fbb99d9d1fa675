// Mark-table scan: skips 32 entries at once, then eight, while none of them carries the bits looked for.
#include "data/table/mark_scan.hpp"

#include <cstring>

#include "data/table/users.hpp"

int next_marked(int from, uint8_t bits) { return next_marked_below(from, bits, users.last_user + 1); }

int next_marked_below(int from, uint8_t bits, int end)
{
    if (end > users.last_user + 1) end = users.last_user + 1;
    if (end < 0) end = 0;
    if (users.mark_table == nullptr || from < 0 || from >= end || bits == 0) return end;
    const uint8_t* marks = users.mark_table;
    const uint64_t pattern = uint64_t{bits} * 0x0101010101010101ULL;
    int i = from;
    // The next entry first: in a table of many marks it is the one looked for.
    if (i < end && (marks[i] & bits) != 0) return i;
    // Four words a test while none has the bits: the loop, not the memory, is what a pass over
    // a million marks waits for.
    while (i + 32 <= end) {
        uint64_t words[4];
        std::memcpy(words, marks + i, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & pattern) != 0) break;
        i += 32;
    }
    while (i + 8 <= end) {
        uint64_t word;
        std::memcpy(&word, marks + i, sizeof word);
        if (word & pattern) break;
        i += 8;
    }
    for (; i < end; ++i)
        if (marks[i] & bits) return i;
    return end;
}
