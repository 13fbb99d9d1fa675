// Opening, measuring, rewinding and closing the two data files in the current directory.
#include <fcntl.h>

#include <string>
#include <vector>

#include "../data_dir.hpp"
#include "support/data_state.hpp"

namespace {

using DataFiles = DataDirTest;

// No file is created on a failed open: one attempt is logged, and the stream pointer stays null.
TEST_F(DataFiles, MissingUsersFileCannotBeOpened)
{
    EXPECT_FALSE(open_users_file());
    EXPECT_EQ(users.users_file, nullptr);
    const auto opens = file_ops(FileOpKind::open_fd);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, "USERS.BBS");
    // The log keeps the open flags in offset. O_ACCMODE masks off all but the access mode, so
    // other flags may be added without breaking this check.
    EXPECT_EQ(opens[0].offset & O_ACCMODE, O_RDWR);
}

TEST_F(DataFiles, UsersFileThatRefusesReadingAndWritingCannotBeOpened)
{
    ASSERT_TRUE(write_users_bbs(dir, make_board(2, 41)));
    // Opening takes two steps, a descriptor and then a stream over it, and each is failed in turn.
    // When open_fd fails there is no descriptor to close, so the single close counted after the
    // loop belongs to the stream_fd pass.
    for (FileOpKind kind : {FileOpKind::open_fd, FileOpKind::stream_fd}) {
        SCOPED_TRACE(file_op_name(kind));
        fail_file_op(kind, 1);
        EXPECT_FALSE(open_users_file());
        EXPECT_EQ(users.users_file, nullptr);
    }
    // The descriptor of the stream that failed is not left open.
    EXPECT_EQ(file_op_count(FileOpKind::close_fd), 1);
}

// The length gives last_user; a file without a whole record leaves no mark table (error 104).
TEST_F(DataFiles, LengthGivesTheWholeRecords)
{
    // Partial records are dropped by the integer division below: 3 * 158 + 100 is 574 bytes, 574 /
    // 158 is 3, so the last index is 2. With 157 bytes the quotient is 0 and the index -1, the
    // same as for an empty file.
    const struct {
        std::size_t bytes;
        int last_user;
    } cases[] = {{0, -1}, {157, -1}, {158, 0}, {3 * 158 + 100, 2}, {1580, 9}, {40000 * 158, 39999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes");
        reset_data_state();
        Bytes bytes(c.bytes);
        // Only the length matters here. The filler wraps at a byte, so k = 37 gives 259, stored as
        // 3.
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 7);
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), bytes));
        ASSERT_TRUE(open_users_file());
        const long length = users_file_length();
        EXPECT_EQ(length, long(c.bytes));
        // The caller sets last_user from the length. It must be set before allocate_mark_table,
        // whose result is checked against it.
        users.last_user = int(length / USER_RECORD_SIZE) - 1;
        EXPECT_EQ(users.last_user, c.last_user);
        EXPECT_EQ(allocate_mark_table(), c.last_user >= 0);
        // The last seek logged is the one to the end: measuring does not put the position back, so
        // a read from the start needs a rewind first.
        const auto seeks = file_ops(FileOpKind::seek, users.users_file);
        ASSERT_FALSE(seeks.empty());
        EXPECT_EQ(seeks.back().whence, SEEK_END);
    }
}

TEST_F(DataFiles, LengthThatCannotBeFoundHoldsNoRecord)
{
    ASSERT_TRUE(write_users_bbs(dir, make_board(5, 42)));
    for (FileOpKind kind : {FileOpKind::seek, FileOpKind::tell}) {
        reset_data_state();
        ASSERT_TRUE(open_users_file());
        // Set after the open, so that the failure falls in the measuring.
        fail_file_op(kind, 1);
        const long length = users_file_length();
        EXPECT_EQ(length, -1) << file_op_name(kind);
        // Division truncates toward zero, so -1 / 158 is 0 and last_user becomes -1: a failed
        // measurement ends up like an empty file.
        users.last_user = int(length / USER_RECORD_SIZE) - 1;
        EXPECT_FALSE(allocate_mark_table()) << file_op_name(kind);
    }
}

// Each row of the seam's list is one entry of the table under its own name, and the fault driver
// wraps every entry but the write-out hint. A call that only reports a status goes through the
// one generic wrapper: counted, logged with its file, failed on demand, else passed on.
TEST_F(DataFiles, EveryRowOfTheFileCallListIsNamedAndWrapped)
{
    int rows = 0;
// Expanded once for each row of the list. The rows counter also ties the enum to the list order:
// the values must run 0, 1, 2 and so on without a gap, and end at FILE_OP_KINDS.
#define CHECK_ROW(kind, ...)                                   \
    EXPECT_STREQ(file_calls.kind.name, #kind);                 \
    EXPECT_STREQ(file_op_name(FileOpKind::kind), #kind);       \
    EXPECT_EQ(file_calls.kind.call == file_calls.kind.system,  \
              FileOpKind::kind == FileOpKind::start_writeback) \
        << #kind;                                              \
    EXPECT_EQ(int(FileOpKind::kind), rows++);
    FILE_CALL_LIST(CHECK_ROW)
#undef CHECK_ROW
    EXPECT_EQ(rows, FILE_OP_KINDS);

    // The planned failure is used up by the first call, which creates nothing. The second call
    // goes through.
    fail_file_op(FileOpKind::make_folder, 1, EACCES);
    // Cleared so that EACCES can come only from the failed call.
    errno = 0;
    EXPECT_EQ(fio_make_folder("kept", 0700), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(file_exists(dir + "/kept"));
    EXPECT_EQ(fio_make_folder("kept", 0700), 0);
    EXPECT_TRUE(file_exists(dir + "/kept"));
    const auto made = file_ops(FileOpKind::make_folder);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0].injected);
    EXPECT_EQ(made[0].path, "kept");
    EXPECT_FALSE(made[1].injected);
    EXPECT_EQ(made[1].result, 0);
    EXPECT_EQ(file_op_count(FileOpKind::make_folder), 2);
}

TEST_F(DataFiles, RewindSeeksToTheStart)
{
    ASSERT_TRUE(write_users_bbs(dir, make_board(2, 43)));
    ASSERT_TRUE(write_flags_bbs(dir, flags_file_bytes(sample_flag_names())));
    ASSERT_TRUE(open_users_file());
    ASSERT_TRUE(open_flags_file());
    // Moves the position to the end, so the final ftell proves that the rewind moved it back.
    users_file_length();
    // Empties the log, leaving just the two rewinds to count.
    reset_file_io();
    rewind_users_file();
    rewind_flags_file();
    const auto seeks = file_ops(FileOpKind::seek);
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[0].stream, users.users_file);
    EXPECT_EQ(seeks[0].path, "USERS.BBS");
    EXPECT_EQ(seeks[1].stream, flags.flags_file);
    EXPECT_EQ(seeks[1].path, "FLAGS.BBS");
    for (const FileOp& op : seeks) {
        EXPECT_EQ(op.offset, 0);
        EXPECT_EQ(op.whence, SEEK_SET);
    }
    EXPECT_EQ(std::ftell(users.users_file), 0);
}

TEST_F(DataFiles, CloseClosesUsersThenFlagsAndChangesNothing)
{
    const std::vector<user_record> board = make_board(3, 44);
    const Bytes flag_bytes = flags_file_bytes(sample_flag_names());
    ASSERT_TRUE(write_users_bbs(dir, board));
    ASSERT_TRUE(write_flags_bbs(dir, flag_bytes));
    ASSERT_TRUE(load_data_state());
    // Kept because closing sets the globals to null. After the close they serve only for
    // comparison with the log.
    std::FILE* users_stream = users.users_file;
    std::FILE* flags_stream = flags.flags_file;
    reset_file_io();

    close_data_files();
    const auto closes = file_ops(FileOpKind::close);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].stream, users_stream);
    EXPECT_EQ(closes[1].stream, flags_stream);
    EXPECT_EQ(users.users_file, nullptr);
    EXPECT_EQ(flags.flags_file, nullptr);
    EXPECT_TRUE(file_ops(FileOpKind::write).empty());
    EXPECT_EQ(users_bytes(), users_file_bytes(board));
    EXPECT_EQ(flags_bytes(), flag_bytes);

    close_data_files();  // nothing left to close
    // The log was not reset in between, so a total still at 2 means the second call closed
    // nothing.
    EXPECT_EQ(file_op_count(FileOpKind::close), 2);
}

TEST_F(DataFiles, LoadedBoardHoldsBothFiles)
{
    const std::vector<user_record> board = make_board(450, 45);
    const Bytes flag_bytes = flags_file_bytes(sample_flag_names());
    ASSERT_TRUE(write_users_bbs(dir, board));
    ASSERT_TRUE(write_flags_bbs(dir, flag_bytes));
    ASSERT_TRUE(load_data_state());
    EXPECT_EQ(users.last_user, 449);
    // The loaded table is compared as one run of bytes, so records must lie back to back in file
    // order, the last at index 449.
    EXPECT_EQ(Bytes(fixture_user_table(), fixture_user_table() + 450 * USER_RECORD_SIZE),
              users_file_bytes(board));
    EXPECT_EQ(Bytes(&flags.flag_names[0][0], &flags.flag_names[0][0] + FLAGS_FILE_SIZE), flag_bytes);
    EXPECT_EQ(record_name(board[17]),
              std::string(reinterpret_cast<const char*>(fixture_record(17) + NAME_OFFSET),
                          std::size_t(user_name_length(17, NAME_HELD_MAX))));
}

}  // namespace
