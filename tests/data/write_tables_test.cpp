// The base of each user as a write reads it: memory's own bytes until the user's first change, the
// bytes from before that change after it, memory again once take_base says so.
#include <cstring>
#include <vector>

#include "data/write_tables.hpp"
#include "data_dir.hpp"

namespace {

constexpr int BOARD_USERS = 200;  // four words of held bits, the last one partly used

std::vector<uint8_t> base_bytes(int i)
{
    std::vector<uint8_t> base(CHANGEABLE_BYTES);
    base_of(i, base.data());
    return base;
}

std::vector<uint8_t> memory_bytes(int i)
{
    std::vector<uint8_t> bytes(CHANGEABLE_BYTES);
    changeable_of(user_record_at(i), bytes.data());
    return bytes;
}

using WriteTables = DataDirTest;

TEST_F(WriteTables, ChangedUsersKeepTheBaseFromBeforeTheirFirstChangeUntilTakeBase)
{
    struct Range {
        const char* name;
        int first, count;
    } ranges[] = {
        {"the first user", 0, 1},   {"two users across a word", 63, 2},
        {"one whole word", 64, 64}, {"part, whole, part", 5, 130},
        {"the last user", 199, 1},  {"the last word's part", 192, 8},
        {"nobody", 10, 0},          {"every user", 0, BOARD_USERS},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        reset_data_state();
        load_board(make_board(BOARD_USERS, 77));
        std::vector<std::vector<uint8_t>> loaded;
        for (int i = 0; i < BOARD_USERS; ++i) {
            loaded.push_back(memory_bytes(i));
            ASSERT_EQ(base_bytes(i), loaded.back()) << "user " << i << " unchanged";
        }
        // Two changes each: the base stays what was loaded, not what the first change left.
        for (int i = 0; i < BOARD_USERS; ++i) {
            set_flag_byte(i, i % 4, uint8_t(flag_byte(i, i % 4) ^ 0x01));
            set_security_level(i, int16_t(security_level(i) ^ 0x0100));
            set_flag_byte(i, i % 4, uint8_t(flag_byte(i, i % 4) ^ 0x80));
        }
        for (int i = 0; i < BOARD_USERS; ++i) ASSERT_EQ(base_bytes(i), loaded[size_t(i)]) << "user " << i;

        take_base(r.first, r.count);
        for (int i = 0; i < BOARD_USERS; ++i) {
            const bool taken = i >= r.first && i < r.first + r.count;
            ASSERT_EQ(base_bytes(i), taken ? memory_bytes(i) : loaded[size_t(i)]) << "user " << i;
        }
        // A change after take_base holds memory as take_base found it.
        const int next = r.count > 0 ? r.first : 0;
        const std::vector<uint8_t> before = memory_bytes(next);
        set_security_level(next, int16_t(security_level(next) ^ 0x0001));
        EXPECT_EQ(base_bytes(next), r.count > 0 ? before : loaded[size_t(next)]);
    }
}

}  // namespace
