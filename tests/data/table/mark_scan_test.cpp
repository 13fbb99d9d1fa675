// The word-at-a-time scan of the mark table finds exactly what a byte loop finds.
#include <gtest/gtest.h>

#include <vector>

#include "data/table/mark_scan.hpp"
#include "data/table/users.hpp"
#include "support/data_state.hpp"

namespace {

// Every index a byte-by-byte loop visits, in order.
std::vector<int> byte_loop(uint8_t bits)
{
    std::vector<int> found;
    for (int i = 0; i <= users.last_user; ++i)
        if (fixture_marks()[i] & bits) found.push_back(i);
    return found;
}

std::vector<int> scanned(uint8_t bits)
{
    std::vector<int> found;
    for (int i = next_marked(0, bits); i <= users.last_user; i = next_marked(i + 1, bits)) found.push_back(i);
    return found;
}

TEST(NextMarked, FindsWhatAByteLoopFindsAtEveryPlaceAndLength)
{
    // Odd lengths and marks at word edges, the first and the last entry, runs and lone marks;
    // the table is allocated at its exact size so a read past the end is caught.
    const struct {
        int users;
        std::vector<std::pair<int, uint8_t>> marks;
    } cases[] = {
        {1, {}},
        {1, {{0, MARK_ON}}},
        {7, {{6, MARK_CHANGED}}},
        {8, {{7, MARK_PREVIOUS}}},
        {9, {{8, MARK_ON}}},
        {17, {{0, MARK_ON}, {7, MARK_CHANGED}, {8, MARK_ON | MARK_PREVIOUS}, {16, MARK_PREVIOUS}}},
        {1000, {{3, MARK_ON}, {500, MARK_CHANGED}, {501, MARK_ON}, {999, MARK_ON | MARK_CHANGED}}},
        {1003, {{1002, MARK_PREVIOUS}}},
    };
    for (const auto& c : cases) {
        reset_data_state();
        users.last_user = c.users - 1;
        ASSERT_TRUE(allocate_mark_table());
        for (auto [i, bits] : c.marks) fixture_marks()[i] = bits;
        for (uint8_t bits : {MARK_ON, MARK_CHANGED, MARK_PREVIOUS, uint8_t(MARK_ON | MARK_CHANGED)})
            EXPECT_EQ(scanned(bits), byte_loop(bits)) << c.users << " users, bits " << int(bits);
        EXPECT_EQ(next_marked(c.users, MARK_ON), c.users) << "a start past the end finds nothing";
        free_user_tables();
    }
}

TEST(NextMarked, WithoutATableOrBitsFindsNothing)
{
    reset_data_state();
    users.last_user = 4;
    EXPECT_EQ(next_marked(0, MARK_ON), 5);
    ASSERT_TRUE(allocate_mark_table());
    fixture_marks()[2] = MARK_ON;
    EXPECT_EQ(next_marked(0, 0), 5);
    EXPECT_EQ(next_marked(-1, MARK_ON), 5);
    EXPECT_EQ(next_marked(0, MARK_ON), 2);
    free_user_tables();
}

}  // namespace
