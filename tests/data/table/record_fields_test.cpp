// The fields of a user record as the editor reads and changes them, and the flag text of the list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/table/users.hpp"
#include "support/board_fixture.hpp"
#include "support/data_state.hpp"

namespace {

TEST(FlagBitsText, EachBitIsOneColumnFlagOneLeftmost)
{
    const struct {
        uint8_t flag_byte;
        const char* text;
    } cases[] = {
        {0x01, "X-------"}, {0x80, "-------X"}, {0x05, "X-X-----"}, {0xFF, "XXXXXXXX"},
        {0x00, "--------"}, {0x5A, "-X-XX-X-"}, {0x7E, "-XXXXXX-"},
    };
    for (const auto& c : cases) {
        char text[12];
        std::memset(text, '#', sizeof text);
        flag_bits_text(c.flag_byte, text);
        EXPECT_STREQ(text, c.text) << "flag byte " << int(c.flag_byte);
        // Nine bytes are written, no more.
        EXPECT_EQ(std::string(text + 9, 3), "###") << "flag byte " << int(c.flag_byte);
    }
}

// Three records in memory, with the fields under test on the last one, so that a wrong
// record offset shows.
class RecordFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_data_state();
        ASSERT_TRUE(allocate_user_table(3L * USER_RECORD_SIZE));
        users.last_user = 2;
        ASSERT_TRUE(allocate_mark_table());
        for (int i = 0; i < 3; ++i) {
            const user_record record = make_user_record(40 + uint32_t(i));
            std::memcpy(fixture_record(i), record.bytes, USER_RECORD_SIZE);
        }
        std::memcpy(before, fixture_user_table(), sizeof before);
    }
    void TearDown() override { reset_data_state(); }

    // Offsets in the three records that differ from what SetUp put there.
    std::vector<int> changed_bytes() const
    {
        std::vector<int> changed;
        for (int k = 0; k < 3 * USER_RECORD_SIZE; ++k)
            if (fixture_user_table()[k] != before[k]) changed.push_back(k);
        return changed;
    }

    uint8_t before[3 * USER_RECORD_SIZE] = {};
};

TEST_F(RecordFields, RecordsLieOneAfterAnother)
{
    EXPECT_EQ(fixture_record(0), fixture_user_table());
    EXPECT_EQ(fixture_record(2) - fixture_record(0), 2 * USER_RECORD_SIZE);
}

TEST_F(RecordFields, SecurityLevelIsSignedLittleEndianAt132)
{
    const struct {
        uint8_t low, high;
        int16_t level;
    } cases[] = {
        {0x0A, 0x00, 10}, {0x00, 0x7D, 32000},  {0x2C, 0x01, 300}, {0xFF, 0x7F, 32767},
        {0xFF, 0xFF, -1}, {0x00, 0x80, -32768}, {0x00, 0x00, 0},   {0x38, 0xFF, -200},
    };
    constexpr int base = 2 * USER_RECORD_SIZE;
    for (const auto& c : cases) {
        fixture_user_table()[base + SECURITY_OFFSET] = c.low;
        fixture_user_table()[base + SECURITY_OFFSET + 1] = c.high;
        EXPECT_EQ(security_level(2), c.level);
    }
    for (const auto& c : cases) {
        std::memcpy(fixture_user_table(), before, sizeof before);
        set_security_level(2, c.level);
        EXPECT_EQ(fixture_user_table()[base + SECURITY_OFFSET], c.low) << "level " << c.level;
        EXPECT_EQ(fixture_user_table()[base + SECURITY_OFFSET + 1], c.high) << "level " << c.level;
        for (int k : changed_bytes()) {
            EXPECT_TRUE(k == base + SECURITY_OFFSET || k == base + SECURITY_OFFSET + 1)
                << "level " << c.level << " changed byte " << k;
        }
    }
}

TEST_F(RecordFields, FlagBytesAreTheFourBytesFrom120)
{
    for (int group = 0; group < 4; ++group) {
        std::memcpy(fixture_user_table(), before, sizeof before);
        const auto value = uint8_t(~before[USER_RECORD_SIZE + FLAG_BYTES_OFFSET + group]);
        set_flag_byte(1, group, value);
        EXPECT_EQ(flag_byte(1, group), value) << "group " << group;
        EXPECT_EQ(changed_bytes(), std::vector<int>{USER_RECORD_SIZE + FLAG_BYTES_OFFSET + group})
            << "group " << group;
    }
}

TEST_F(RecordFields, NameLengthIsTheSignedLengthByteWithinWhatIsHeld)
{
    const struct {
        uint8_t length_byte;
        int limit;
        int length;
    } cases[] = {
        {0, 35, 0},    {5, 35, 5},   {20, 27, 20}, {27, 27, 27},  {28, 27, 27},
        {35, 35, 35},  {36, 35, 35}, {36, 27, 27}, {127, 27, 27}, {127, 35, 35},
        {127, 60, 35}, {128, 35, 0}, {200, 27, 0}, {255, 35, 0},  {12, 0, 0},
    };
    for (const auto& c : cases) {
        fixture_user_table()[2 * USER_RECORD_SIZE + NAME_LENGTH_OFFSET] = c.length_byte;
        EXPECT_EQ(user_name_length(2, c.limit), c.length)
            << "length byte " << int(c.length_byte) << ", limit " << c.limit;
    }
}

TEST(UserTables, MarkTableOfNoEntriesIsRefused)
{
    const struct {
        int last_user;
        bool allocated;
    } cases[] = {{-1, false}, {0, true}, {2, true}, {99999, true}};
    for (const auto& c : cases) {
        reset_data_state();
        users.last_user = c.last_user;
        EXPECT_EQ(allocate_mark_table(), c.allocated) << "last user " << c.last_user;
        EXPECT_EQ(fixture_marks() != nullptr, c.allocated);
        for (int i = 0; c.allocated && i <= c.last_user; ++i) {
            ASSERT_EQ(fixture_marks()[i], 0) << "entry " << i;
        }
    }
    reset_data_state();
}

TEST(UserTables, ReadBufferIsZeroFilledAndUserTableHasOneSpareRecord)
{
    reset_data_state();
    ASSERT_TRUE(allocate_read_buffer());
    for (int k = 0; k < READ_BUFFER_RECORDS * USER_RECORD_SIZE; ++k) {
        ASSERT_EQ(users.read_buffer[k], 0) << "byte " << k;
    }
    // 3 records and a partial one of 100 bytes: the block has room for the partial record and one more.
    ASSERT_TRUE(allocate_user_table(3L * USER_RECORD_SIZE + 100));
    fixture_user_table()[4L * USER_RECORD_SIZE + 100 - 1] = 1;  // last byte of the block (ASan checks)
    EXPECT_FALSE(allocate_user_table(-1));
    EXPECT_EQ(fixture_user_table(), nullptr);
    free_user_tables();
    EXPECT_EQ(users.read_buffer, nullptr);
    EXPECT_EQ(fixture_marks(), nullptr);
    reset_data_state();
}

}  // namespace

// The setters record the operator's intent: which bits and whether the level were touched, the
// user marked changed and the table dirty, also where memory already held the value set (memory
// may be older than the file).
TEST_F(RecordFields, SettersTouchWhatTheOperatorSet)
{
    struct Case {
        const char* what;
        std::function<void()> command;
        UserTouch touch;  // of user 1 afterwards
        bool changed;
    };
    const uint8_t keep[FLAG_GROUPS] = {0xFE, 0xFF, 0x7F, 0xFF};  // reset A1 and C8
    const uint8_t set[FLAG_GROUPS] = {0x00, 0x02, 0x00, 0x00};   // set B2
    const uint8_t keep_all[FLAG_GROUPS] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t none[FLAG_GROUPS] = {};
    const Case cases[] = {
        {"a flag byte: the bits its value changes",
         [] { set_flag_byte(1, 2, uint8_t(flag_byte(1, 2) ^ 0x41)); },
         {{0, 0, 0x41, 0}, 0},
         true},
        {"a flag byte memory holds already: nothing",
         [] { set_flag_byte(1, 2, flag_byte(1, 2)); },
         {{0, 0, 0, 0}, 0},
         false},
        {"Update Flags: every bit set or reset, whatever memory held",
         [&] { apply_flag_masks(1, keep, set); },
         {{0x01, 0x02, 0x80, 0}, 0},
         true},
        {"Update Flags with no flag chosen: marked changed, nothing touched",
         [&] { apply_flag_masks(1, keep_all, none); },
         {{0, 0, 0, 0}, 0},
         true},
        {"the level, equal to memory's",
         [] { set_security_level(1, security_level(1)); },
         {{0, 0, 0, 0}, 1},
         true},
        {"the level, another value", [] { set_security_level(1, 5); }, {{0, 0, 0, 0}, 1}, true},
        {"a level held to the range by the editor: nothing",
         [] { hold_level_in_range(1, 32000); },
         {{0, 0, 0, 0}, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(fixture_user_table(), before, sizeof before);
        std::fill(fixture_marks(), fixture_marks() + 3, uint8_t(0));
        std::fill(fixture_touches(), fixture_touches() + 3, UserTouch{});
        users.users_dirty = 0;
        c.command();
        const UserTouch& t = user_touch(1);
        EXPECT_EQ(std::vector<int>(t.flags, t.flags + FLAG_GROUPS),
                  std::vector<int>(c.touch.flags, c.touch.flags + FLAG_GROUPS));
        EXPECT_EQ(t.level, c.touch.level);
        EXPECT_EQ(users.mark_table[1], c.changed ? MARK_CHANGED : 0);
        EXPECT_EQ(users.users_dirty, c.changed ? 1 : 0);
        for (int other : {0, 2}) {
            EXPECT_FALSE(touched_any(user_touch(other))) << "user " << other;
            EXPECT_EQ(users.mark_table[other], 0) << "user " << other;
        }
    }
}

// A user's whole changeable state taken and given back: bytes, mark and touches as they were.
TEST_F(RecordFields, UserStateRestoresFlagsLevelMarkAndTouches)
{
    set_flag_byte(1, 0, uint8_t(flag_byte(1, 0) ^ 0x10));
    mark_user(1);
    const UserState was = user_state(1);
    const Bytes bytes_were(user_record_at(1), user_record_at(1) + USER_RECORD_SIZE);
    set_security_level(1, 999);
    set_flag_byte(1, 3, uint8_t(flag_byte(1, 3) ^ 0xFF));
    toggle_user_mark(1);
    users.users_dirty = 0;
    restore_user_state(1, was);
    EXPECT_EQ(Bytes(user_record_at(1), user_record_at(1) + USER_RECORD_SIZE), bytes_were);
    EXPECT_EQ(users.mark_table[1], MARK_ON | MARK_PREVIOUS | MARK_CHANGED);
    EXPECT_EQ(user_touch(1).flags[0], 0x10);
    EXPECT_EQ(user_touch(1).flags[3], 0);
    EXPECT_EQ(user_touch(1).level, 0);
    EXPECT_EQ(users.users_dirty, 1);
}
