// The word-at-a-time changes to the whole mark table give what a byte loop gives.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/table/mark_words.hpp"
#include "data/table/users.hpp"
#include "support/data_state.hpp"

namespace {

struct WordChangeCase {
    const char* name;
    std::function<void()> change;
    std::function<uint8_t(uint8_t)> byte_rule;  // what the change does to one entry
};

// Every mark byte from 0 to 7 at every place: each entry i starts as (i * 5 + seed) & 7.
std::vector<uint8_t> fill_marks(int count, int seed)
{
    std::vector<uint8_t> before;
    for (int i = 0; i < count; ++i) {
        fixture_marks()[i] = uint8_t((i * 5 + seed) & 7);
        before.push_back(fixture_marks()[i]);
    }
    return before;
}

TEST(MarkWords, EveryEntryChangesAsOneByOneAtEveryLength)
{
    const WordChangeCase cases[] = {
        {"Mark All sets on and previous", [] { set_mark_bits_everywhere(MARK_ON | MARK_PREVIOUS); },
         [](uint8_t b) { return uint8_t(b | MARK_ON | MARK_PREVIOUS); }},
        {"Clear Marks keeps changed only", [] { keep_mark_bits_everywhere(MARK_CHANGED); },
         [](uint8_t b) { return uint8_t(b & MARK_CHANGED); }},
        {"Mark Previous marks the previous", [] { add_mark_bits_where(MARK_PREVIOUS, MARK_ON); },
         [](uint8_t b) { return uint8_t(b & MARK_PREVIOUS ? b | MARK_ON : b); }},
        {"changed entries get previous", [] { add_mark_bits_where(MARK_CHANGED, MARK_PREVIOUS); },
         [](uint8_t b) { return uint8_t(b & MARK_CHANGED ? b | MARK_PREVIOUS : b); }},
    };
    // Lengths around the word size and a long odd one; the table has its exact size, so a
    // word read or written past the end is caught by the address sanitizer.
    for (int count : {1, 2, 7, 8, 9, 15, 16, 17, 24, 1003}) {
        for (int seed = 0; seed < 8; ++seed) {
            for (const WordChangeCase& c : cases) {
                reset_data_state();
                users.last_user = count - 1;
                ASSERT_TRUE(allocate_mark_table());
                const std::vector<uint8_t> before = fill_marks(count, seed);
                c.change();
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(fixture_marks()[i], c.byte_rule(before[size_t(i)]))
                        << c.name << ", entry " << i << " of " << count << ", seed " << seed;
            }
        }
    }
    reset_data_state();
}

TEST(MarkWords, NoTableIsLeftAloneAndAMultiBitConditionChangesNothing)
{
    reset_data_state();
    users.last_user = 9;
    set_mark_bits_everywhere(MARK_ON);  // no table: nothing to change, no crash
    keep_mark_bits_everywhere(0);
    add_mark_bits_where(MARK_PREVIOUS, MARK_ON);
    ASSERT_TRUE(allocate_mark_table());
    const std::vector<uint8_t> before = fill_marks(10, 3);
    add_mark_bits_where(MARK_ON | MARK_PREVIOUS, MARK_CHANGED);
    EXPECT_EQ(std::vector<uint8_t>(fixture_marks(), fixture_marks() + 10), before);
    reset_data_state();
}

}  // namespace
