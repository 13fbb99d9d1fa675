// Loading USERS.BBS into user_table in chunks through read_buffer.
#include <cstring>
#include <string>
#include <vector>

#include "data_dir.hpp"

namespace {

// Records asked for by each read of USERS.BBS since the log was emptied.
std::vector<std::size_t> read_requests()
{
    std::vector<std::size_t> requests;
    for (const FileOp& op : file_ops(FileOpKind::read, users.users_file)) {
        // The element size of each read is one record, so the logged count is a number of records,
        // not bytes.
        EXPECT_EQ(op.size, static_cast<std::size_t>(USER_RECORD_SIZE));
        requests.push_back(op.count);
    }
    return requests;
}

// Compares the first `records` records of the table byte for byte with the start of the file
// image. What lies after them in the table is not looked at, and with 0 records it holds
// trivially.
bool table_holds(const Bytes& file, int records)
{
    return std::memcmp(users.user_table, file.data(), static_cast<std::size_t>(records) * USER_RECORD_SIZE) == 0;
}

struct ChunkCase {
    int records;
    // The record count of each read in order, including a last request for 0 records where one is
    // made.
    std::vector<std::size_t> requests;
};
// The case by its name in test listings, not as bytes.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.records << " records"; }

class LoadChunks : public DataDirTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(LoadChunks, ReadsUpTo200RecordsPerRequestUntilAShortOne)
{
    const ChunkCase& c = GetParam();
    open_board(make_board(c.records, 7));
    // The file image is taken before the load, as the reference the table is compared with.
    const Bytes file = users_bytes();

    EXPECT_EQ(load_users(0, users.user_table, users.last_user + 1), c.records);
    EXPECT_EQ(read_requests(), c.requests);
    EXPECT_TRUE(table_holds(file, c.records));
    const auto seeks = file_ops(FileOpKind::seek, users.users_file);
    // One seek serves the whole load: the later chunks carry on from where the read before them
    // stopped.
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].offset, 0);
    EXPECT_EQ(seeks[0].whence, SEEK_SET);
    EXPECT_EQ(file_io_log.ops.front().kind, FileOpKind::seek);
}

// A full chunk of 200 does not end the loading, only a shorter one does. So 450 records give 200,
// 200, 50, while 400 give 200, 200 and then a request for the 0 that remain.
INSTANTIATE_TEST_SUITE_P(Boards, LoadChunks,
                         ::testing::Values(ChunkCase{450, {200, 200, 50}}, ChunkCase{400, {200, 200, 0}},
                                           ChunkCase{1, {1}}, ChunkCase{199, {199}}, ChunkCase{200, {200, 0}},
                                           ChunkCase{201, {200, 1}}, ChunkCase{1000, {200, 200, 200, 200, 200, 0}}),
                         [](const auto& info) { return std::to_string(info.param.records) + "_records"; });

using LoadUsers = DataDirTest;

TEST_F(LoadUsers, StartsAtTheFirstRecordAskedAndStopsAtTheCount)
{
    open_board(make_board(450, 11));
    const Bytes file = users_bytes();

    // Records 3 and 4 land at the start of the table, since the destination is the pointer passed
    // in and is not shifted by the first record's number.
    EXPECT_EQ(load_users(3, users.user_table, 2), 2);
    EXPECT_EQ(file_ops(FileOpKind::seek, users.users_file).at(0).offset, 3 * USER_RECORD_SIZE);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{2}));
    EXPECT_EQ(std::memcmp(users.user_table, file.data() + 3 * USER_RECORD_SIZE, 2 * USER_RECORD_SIZE), 0);

    // Empties the log, so that the requests below are those of the second load alone.
    reset_file_io();
    // The count bounds the load, not the file: 200 and then 50 are asked for, though 450 records
    // are there.
    EXPECT_EQ(load_users(0, users.user_table, 250), 250);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{200, 50}));
    EXPECT_TRUE(table_holds(file, 250));
}

TEST_F(LoadUsers, PartialRecordAtTheEndIsNotRead)
{
    // Less than one record long, and not zero, so that a tail byte reaching the table would show
    // up against the zero fill checked below.
    const Bytes tail(100, 0xA5);
    open_board(make_board(3, 12), tail);
    EXPECT_EQ(users.last_user, 2);

    EXPECT_EQ(load_users(0, users.user_table, users.last_user + 1), 3);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{3}));
    EXPECT_TRUE(table_holds(users_bytes(), 3));
    // The block's room past the last whole record keeps its zero fill.
    for (int k = 3 * USER_RECORD_SIZE; k < 4 * USER_RECORD_SIZE + 100; ++k) {
        ASSERT_EQ(users.user_table[k], 0) << "byte " << k;
    }
}

TEST_F(LoadUsers, NoStreamLoadsNothing)
{
    // Buffer and table are both there, so the result of 0 comes from the lack of a stream and not
    // of memory.
    ASSERT_TRUE(allocate_read_buffer());
    ASSERT_TRUE(allocate_user_table(USER_RECORD_SIZE));
    EXPECT_EQ(load_users(0, users.user_table, 1), 0);
    EXPECT_TRUE(file_io_log.ops.empty());
}

// A fault while loading 450 records: the count falls short, so start-up stops (error 105).
struct LoadFault {
    const char* what;
    FileOpKind kind;
    // Counted from 1 among the calls of that kind.
    int nth;
    long short_count;  // -1: the call fails outright
    // Whole records in the table at the fault: a second read cut to 150 leaves 200 + 150 = 350.
    int loaded;
};
// The case by its name in test listings, not as bytes.
void PrintTo(const LoadFault& c, std::ostream* os) { *os << c.what; }

class LoadFaults : public DataDirTest, public ::testing::WithParamInterface<LoadFault> {};

TEST_P(LoadFaults, ShortCountAndTheWholeRecordsBeforeTheFault)
{
    const LoadFault& c = GetParam();
    open_board(make_board(450, 13));
    const Bytes file = users_bytes();
    if (c.short_count < 0)
        fail_file_op(c.kind, c.nth);
    else
        shorten_file_op(c.kind, c.nth, static_cast<std::size_t>(c.short_count));

    const int loaded = load_users(0, users.user_table, users.last_user + 1);
    EXPECT_EQ(loaded, c.loaded) << c.what;
    EXPECT_LT(loaded, users.last_user + 1) << c.what;
    EXPECT_TRUE(table_holds(file, loaded)) << c.what;
    // A short chunk ends the loading: nothing is read after the fault.
    const auto reads = file_ops(FileOpKind::read, users.users_file);
    // No read at all is right when the seek failed; otherwise the last one logged has to be the
    // faulty one.
    EXPECT_TRUE(reads.empty() || reads.back().injected) << c.what;
}

// The third read asks for the remaining 50, so 49 is short by a single record, as 199 is for the
// first.
INSTANTIATE_TEST_SUITE_P(
    EachCall, LoadFaults,
    ::testing::Values(LoadFault{"seek fails", FileOpKind::seek, 1, -1, 0},
                      LoadFault{"first read fails", FileOpKind::read, 1, -1, 0},
                      LoadFault{"second read fails", FileOpKind::read, 2, -1, 200},
                      LoadFault{"third read fails", FileOpKind::read, 3, -1, 400},
                      LoadFault{"first read short", FileOpKind::read, 1, 199, 199},
                      LoadFault{"second read short", FileOpKind::read, 2, 150, 350},
                      LoadFault{"third read short", FileOpKind::read, 3, 49, 449}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the spaces are
        // replaced.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

}  // namespace
