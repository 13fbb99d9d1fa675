// A board of a million users: indexes and offsets past 16 bits, loading and writing in time.
#include <chrono>
#include <cstring>
#include <vector>

#include "../data_dir.hpp"
#include "data/disk/write_tables.hpp"
#include "data/disk/write_users.hpp"
#include "support/data_state.hpp"

namespace {

constexpr int MILLION = 1000000;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using LargeBoard = DataDirTest;

TEST_F(LargeBoard, MillionUsersLoadAndWriteBackInPlace)
{
    // A thousand realistic users over and over, each copy told apart by its spare bytes.
    const std::vector<user_record> pattern = make_board(1000, 5000);
    Bytes file(std::size_t(MILLION) * USER_RECORD_SIZE);
    for (int i = 0; i < MILLION; ++i) {
        uint8_t* record = file.data() + std::size_t(i) * USER_RECORD_SIZE;
        std::memcpy(record, pattern[std::size_t(i % 1000)].bytes, USER_RECORD_SIZE);
        std::memcpy(record + 152, &i, sizeof i);
    }
    ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), file));
    ASSERT_TRUE(write_flags_bbs(dir, flags_file_bytes(sample_flag_names())));
    file_io_log.recording = false;

    const auto load_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(load_data_state());
    const double load_time = seconds_since(load_start);
    ASSERT_EQ(users.last_user, MILLION - 1);
    ASSERT_EQ(std::memcmp(fixture_user_table(), file.data(), file.size()), 0);
    // One request for the users, one for the names.
    EXPECT_EQ(file_op_count(FileOpKind::read), 1 + 1);

    // Mark All, then changes spread over the board, the last record included.
    for (int i = 0; i < MILLION; ++i) fixture_marks()[i] = MARK_ON | MARK_PREVIOUS;
    for (int i = 0; i < MILLION; i += 977) {
        set_security_level(i, int16_t(i % 32001));
        fixture_marks()[i] |= MARK_CHANGED;
    }
    set_flag_byte(MILLION - 1, 3, 0xA5);
    set_security_level(MILLION - 1, 32000);
    users.users_dirty = 1;
    reset_file_io();
    file_io_log.recording = false;

    const auto write_start = std::chrono::steady_clock::now();
    ASSERT_EQ(write_users(), 1);
    const double write_time = seconds_since(write_start);
    // Consecutive records in large blocks: each read twice (for the journal's old values, then
    // under its lock), one write per changed record (none of them adjacent); the journal's
    // entries, head and emptying.
    const int blocks = (MILLION + BLOCK_RECORDS - 1) / BLOCK_RECORDS;
    const int changed = (MILLION - 1) / 977 + 1 + 1;
    EXPECT_LE(file_op_count(FileOpKind::pwrite), changed + 1 + 1 + 1);
    EXPECT_EQ(file_op_count(FileOpKind::pread), 2 * blocks);
    EXPECT_EQ(users.users_dirty, 0);
    EXPECT_EQ(fixture_marks()[MILLION - 1], MARK_PREVIOUS);

    const Bytes after = users_bytes();
    ASSERT_EQ(after.size(), file.size());
    for (int i = 0; i < MILLION; i += 977)
        EXPECT_EQ(std::memcmp(after.data() + std::size_t(i) * USER_RECORD_SIZE, user_record_at(i),
                              USER_RECORD_SIZE),
                  0);
    EXPECT_EQ(after[std::size_t(MILLION - 1) * USER_RECORD_SIZE + FLAG_BYTES_OFFSET + 3], 0xA5);
    // Sanitizer builds are several times slower than the program; this still leaves a wide margin.
    EXPECT_LT(load_time + write_time, 4.0) << "load " << load_time << " s, write " << write_time << " s";
    std::printf("million users: load %.3f s, write %.3f s\n", load_time, write_time);
}

}  // namespace
