// Loading USERS.BBS into user_table: one request for all the records wanted, read straight into
// the table (not 200-record chunks through read_buffer: on a large board the copy through the
// buffer and the many requests cost a third of the start-up).
#include <cstring>
#include <string>
#include <vector>

#include "../data_dir.hpp"
#include "support/data_state.hpp"

namespace {

// Records asked for by each read of USERS.BBS since the log was emptied.
std::vector<std::size_t> read_requests()
{
    std::vector<std::size_t> requests;
    for (const FileOp& op : file_ops(FileOpKind::read, users.users_file)) {
        EXPECT_EQ(op.size, std::size_t(USER_RECORD_SIZE));
        requests.push_back(op.count);
    }
    return requests;
}

bool table_holds(const Bytes& file, int records)
{
    return std::memcmp(fixture_user_table(), file.data(), std::size_t(records) * USER_RECORD_SIZE) == 0;
}

struct LoadCase {
    int records;
};
// The case by its name in test listings, not as bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.records << " records"; }

class LoadWhole : public DataDirTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadWhole, OneRequestForEveryRecordStraightIntoTheTable)
{
    const LoadCase& c = GetParam();
    open_board(make_board(c.records, 7));
    const Bytes file = users_bytes();

    EXPECT_EQ(load_users(0, fixture_user_table(), users.last_user + 1), c.records);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{std::size_t(c.records)}));
    EXPECT_TRUE(table_holds(file, c.records));
    const auto seeks = file_ops(FileOpKind::seek, users.users_file);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].offset, 0);
    EXPECT_EQ(seeks[0].whence, SEEK_SET);
    EXPECT_EQ(file_io_log.ops.front().kind, FileOpKind::seek);
    // The transfer buffer is not on the way: it keeps its zero fill.
    for (int k = 0; k < READ_BUFFER_RECORDS * USER_RECORD_SIZE; ++k)
        ASSERT_EQ(users.read_buffer[k], 0) << "read_buffer byte " << k;
}

// The sizes where the old 200-record chunks had their edges, and a larger board.
INSTANTIATE_TEST_SUITE_P(Boards, LoadWhole,
                         ::testing::Values(LoadCase{1}, LoadCase{199}, LoadCase{200}, LoadCase{201},
                                           LoadCase{400}, LoadCase{450}, LoadCase{1000}, LoadCase{20000}),
                         [](const auto& info) { return std::to_string(info.param.records) + "_records"; });

using LoadUsers = DataDirTest;

TEST_F(LoadUsers, StartsAtTheFirstRecordAskedAndStopsAtTheCount)
{
    open_board(make_board(450, 11));
    const Bytes file = users_bytes();

    EXPECT_EQ(load_users(3, fixture_user_table(), 2), 2);
    EXPECT_EQ(file_ops(FileOpKind::seek, users.users_file).at(0).offset, 3 * USER_RECORD_SIZE);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{2}));
    EXPECT_EQ(std::memcmp(fixture_user_table(), file.data() + 3 * USER_RECORD_SIZE, 2 * USER_RECORD_SIZE), 0);

    reset_file_io();
    EXPECT_EQ(load_users(0, fixture_user_table(), 250), 250);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{250}));
    EXPECT_TRUE(table_holds(file, 250));

    // More records asked than the file holds past the first: the whole ones there are.
    reset_file_io();
    std::memset(fixture_user_table(), 0, 450 * USER_RECORD_SIZE);
    EXPECT_EQ(load_users(440, fixture_user_table(), 20), 10);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{20}));
    EXPECT_EQ(std::memcmp(fixture_user_table(), file.data() + 440 * USER_RECORD_SIZE, 10 * USER_RECORD_SIZE),
              0);
}

TEST_F(LoadUsers, PartialRecordAtTheEndIsNotRead)
{
    const Bytes tail(100, 0xA5);
    open_board(make_board(3, 12), tail);
    EXPECT_EQ(users.last_user, 2);

    EXPECT_EQ(load_users(0, fixture_user_table(), users.last_user + 1), 3);
    EXPECT_EQ(read_requests(), (std::vector<std::size_t>{3}));
    EXPECT_TRUE(table_holds(users_bytes(), 3));
    // The block's room past the last whole record keeps its zero fill.
    for (int k = 3 * USER_RECORD_SIZE; k < 4 * USER_RECORD_SIZE + 100; ++k) {
        ASSERT_EQ(fixture_user_table()[k], 0) << "byte " << k;
    }
}

TEST_F(LoadUsers, NoStreamLoadsNothing)
{
    ASSERT_TRUE(allocate_read_buffer());
    ASSERT_TRUE(allocate_user_table(USER_RECORD_SIZE));
    EXPECT_EQ(load_users(0, fixture_user_table(), 1), 0);
    EXPECT_TRUE(file_io_log.ops.empty());
}

// A fault while loading 450 records: the count falls short, so start-up stops (error 105).
struct LoadFault {
    const char* what;
    FileOpKind kind;
    int nth;
    long short_count;  // -1: the call fails outright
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
    if (c.short_count < 0) fail_file_op(c.kind, c.nth);
    else shorten_file_op(c.kind, c.nth, std::size_t(c.short_count));

    const int loaded = load_users(0, fixture_user_table(), users.last_user + 1);
    EXPECT_EQ(loaded, c.loaded) << c.what;
    EXPECT_LT(loaded, users.last_user + 1) << c.what;
    EXPECT_TRUE(table_holds(file, loaded)) << c.what;
    // A short request ends the loading: nothing is read after the fault.
    const auto reads = file_ops(FileOpKind::read, users.users_file);
    EXPECT_LE(reads.size(), 1u) << c.what;
    EXPECT_TRUE(reads.empty() || reads.back().injected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(EachCall, LoadFaults,
                         ::testing::Values(LoadFault{"seek fails", FileOpKind::seek, 1, -1, 0},
                                           LoadFault{"read fails", FileOpKind::read, 1, -1, 0},
                                           LoadFault{"read short by one", FileOpKind::read, 1, 449, 449},
                                           LoadFault{"read short by half", FileOpKind::read, 1, 225, 225},
                                           LoadFault{"read gives one", FileOpKind::read, 1, 1, 1}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
