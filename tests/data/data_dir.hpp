#pragma once
// Data tests run in a fresh temporary directory made current, with the data layer and the file
// seam at their start values before and after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/disk/files.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "support/board_fixture.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"

class DataDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("ufedit-data");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(enter_dir(dir));
        entered = true;
        reset_data_state();
        reset_file_io();
    }

    void TearDown() override
    {
        reset_data_state();
        reset_file_io();
        if (entered) leave_dir();
        remove_temp_dir(dir);
    }

    // Writes USERS.BBS (and FLAGS.BBS with sample names) and loads both as start-up does;
    // the seam's log starts empty afterwards.
    void load_board(const std::vector<user_record>& board, const Bytes& tail = {})
    {
        ASSERT_TRUE(write_users_bbs(dir, board, tail));
        ASSERT_TRUE(write_flags_bbs(dir, flags_file_bytes(sample_flag_names())));
        ASSERT_TRUE(load_data_state());
        reset_file_io();
    }

    // USERS.BBS opened and the tables allocated, nothing loaded yet; the log starts empty.
    void open_board(const std::vector<user_record>& board, const Bytes& tail = {})
    {
        ASSERT_TRUE(write_users_bbs(dir, board, tail));
        ASSERT_TRUE(open_users_file());
        const long length = users_file_length();
        users.last_user = int(length / USER_RECORD_SIZE) - 1;
        ASSERT_TRUE(allocate_read_buffer());
        ASSERT_TRUE(allocate_user_table(length));
        ASSERT_TRUE(allocate_mark_table());
        reset_file_io();
    }

    Bytes users_bytes() const { return read_file_bytes(users_bbs_path(dir)); }
    Bytes flags_bytes() const { return read_file_bytes(flags_bbs_path(dir)); }

    // File positions of the records written to USERS.BBS since the log was last emptied, one per
    // record the write reaches into (a write of a run of records gives each of its records, a
    // write of a record's span that record).
    std::vector<long> user_write_positions() const
    {
        std::vector<long> positions;
        for (const FileOp& op : file_ops(FileOpKind::pwrite, users.users_file)) {
            if (op.count == 0) continue;
            const long last = (op.offset + long(op.count) - 1) / USER_RECORD_SIZE;
            for (long i = op.offset / USER_RECORD_SIZE; i <= last; ++i)
                positions.push_back(i * USER_RECORD_SIZE);
        }
        return positions;
    }

    std::string dir;
    bool entered = false;
};
