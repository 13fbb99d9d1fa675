// Counting marks a machine word at a time: the bit of each entry masked out of all eight at once,
// then counted with one instruction.
#include "data/table/mark_counts.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "data/table/users.hpp"

MarkCounts count_marks()
{
    MarkCounts counts;
    const uint8_t* marks = users.mark_table;
    const int end = users.last_user + 1;
    if (marks == nullptr || end <= 0) return counts;
    constexpr uint64_t ON_BITS = 0x0101010101010101ULL * MARK_ON;
    constexpr uint64_t CHANGED_BITS = 0x0101010101010101ULL * MARK_CHANGED;
    int i = 0;
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, marks + i, sizeof word);
        counts.marked += std::popcount(word & ON_BITS);
        counts.unwritten += std::popcount(word & CHANGED_BITS);
    }
    for (; i < end; ++i) {
        counts.marked += (marks[i] & MARK_ON) != 0;
        counts.unwritten += (marks[i] & MARK_CHANGED) != 0;
    }
    return counts;
}
