// Writing due records of user_table back to USERS.BBS in place, and what it does to the marks.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "data/mark_scan.hpp"
#include "data/record_runs.hpp"
#include "data/write_tables.hpp"
#include "data/write_users.hpp"
#include "data_dir.hpp"
#include "support/data_state.hpp"

namespace {

long offset_of(int i) { return long(i) * USER_RECORD_SIZE; }

std::vector<uint8_t> marks()
{
    return std::vector<uint8_t>(fixture_marks(), fixture_marks() + users.last_user + 1);
}

void change_level(int i, int16_t level)
{
    set_security_level(i, level);
    record_user_change(i);
}

// Records of the file that differ from `before`, record by record.
std::vector<int> records_differing(const Bytes& before, const Bytes& after)
{
    std::vector<int> differing;
    for (std::size_t i = 0; i * USER_RECORD_SIZE < std::min(before.size(), after.size()); ++i)
        if (std::memcmp(before.data() + i * USER_RECORD_SIZE, after.data() + i * USER_RECORD_SIZE,
                        std::min<std::size_t>(USER_RECORD_SIZE, before.size() - i * USER_RECORD_SIZE)) != 0)
            differing.push_back(int(i));
    return differing;
}

using WriteUsers = DataDirTest;

TEST_F(WriteUsers, EachMarkByteDecidesTheWriteAndKeepsOnlyPrevious)
{
    for (uint8_t mark = 0; mark < 8; ++mark) {
        SCOPED_TRACE(testing::Message() << "mark " << int(mark));
        reset_data_state();
        load_board(make_board(3, 21));
        fixture_marks()[1] = mark;
        users.users_dirty = 1;

        EXPECT_EQ(write_users(), 1);
        const bool due = (mark & (MARK_ON | MARK_CHANGED)) != 0;
        EXPECT_EQ(user_write_positions(), due ? std::vector<long>{offset_of(1)} : std::vector<long>{});
        EXPECT_EQ(marks(), (std::vector<uint8_t>{0, uint8_t(mark & MARK_PREVIOUS), 0}));
        EXPECT_EQ(users.users_dirty, 0);
    }
}

TEST_F(WriteUsers, MarksFiveFourTwoWriteRecordsZeroAndTwo)
{
    load_board(make_board(3, 22));
    const Bytes before = users_bytes();
    fixture_marks()[0] = MARK_ON | MARK_PREVIOUS;
    fixture_marks()[1] = MARK_PREVIOUS;
    change_level(2, 300);
    fixture_marks()[2] = MARK_CHANGED;

    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(user_write_positions(), (std::vector<long>{0, 316}));
    // Two runs of one record each: one write each, of the record's changeable span only (the
    // flag bytes to the level), the rest of the record left to the file.
    std::vector<long> span_offsets;
    for (const FileOp& op : file_ops(FileOpKind::pwrite, users.users_file)) {
        EXPECT_EQ(op.count, std::size_t(SPAN_BYTES));
        span_offsets.push_back(op.offset);
    }
    EXPECT_EQ(span_offsets, (std::vector<long>{SPAN_OFFSET, 316 + SPAN_OFFSET}));
    // The change to record 2 is journaled; its span lies inside one sector, so the journal is
    // not synced (a crash of the process keeps it in the page cache) and is empty after the write.
    // The session's first write makes the file (looked for first, then made).
    EXPECT_TRUE(file_exists(dir + "/USERS.BBS.journal"));
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(file_op_count(FileOpKind::open), 2);
    EXPECT_EQ(file_op_count(FileOpKind::sync_dir), 0) << "the journal of writes that cannot tear synced";
    ASSERT_EQ(file_ops(FileOpKind::sync).size(), 1u) << "the journal of writes that cannot tear synced";
    EXPECT_EQ(file_ops(FileOpKind::sync)[0].stream, users.users_file);
    EXPECT_EQ(marks(), (std::vector<uint8_t>{4, 4, 0}));
    const Bytes after = users_bytes();
    EXPECT_EQ(records_differing(before, after), std::vector<int>{2});
    EXPECT_EQ(std::memcmp(after.data() + 316, fixture_record(2), USER_RECORD_SIZE), 0);

    // Nothing is due any more: a second write writes no record.
    reset_file_io();
    EXPECT_EQ(write_users(), 1);
    EXPECT_TRUE(user_write_positions().empty());
}

TEST_F(WriteUsers, MarkAllAndOneChangeWritesEveryRecordAtItsOffset)
{
    load_board(make_board(250, 23));
    for (int i = 0; i <= users.last_user; ++i) fixture_marks()[i] = MARK_ON | MARK_PREVIOUS;
    change_level(137, 20);

    ASSERT_EQ(write_users(), 1);
    std::vector<long> expected;
    for (int i = 0; i <= users.last_user; ++i) expected.push_back(offset_of(i));
    EXPECT_EQ(user_write_positions(), expected);
    EXPECT_EQ(users_bytes(), Bytes(fixture_user_table(), fixture_user_table() + 250 * USER_RECORD_SIZE));
    EXPECT_EQ(marks(), std::vector<uint8_t>(250, MARK_PREVIOUS));
}

// Due records one apart, as many as the write lists in one pass and one more: every one is
// journaled and written, and no other, whether the write lists them or finds them in the marks.
TEST_F(WriteUsers, DueRecordsAtAndBeyondTheListAreAllWritten)
{
    for (const int due : {DUE_LIST_RECORDS, DUE_LIST_RECORDS + 1}) {
        SCOPED_TRACE(std::to_string(due) + " due records");
        reset_data_state();
        reset_file_io();
        std::remove((dir + "/USERS.BBS.journal").c_str());
        load_board(make_board(2 * due + 1, 28));
        const Bytes before = users_bytes();
        std::vector<long> expected;
        for (int k = 0; k < due; ++k) {
            const int i = 2 * k + 1;
            if (k % 3 == 0) change_level(i, int16_t(k));
            else fixture_marks()[i] = MARK_ON;
            expected.push_back(offset_of(i));
        }
        ASSERT_EQ(write_users(), 1);
        EXPECT_EQ(user_write_positions(), expected);
        Bytes wanted = before;
        for (int k = 0; k < due; k += 3) {
            const std::size_t at = std::size_t(2 * k + 1) * USER_RECORD_SIZE + SECURITY_OFFSET;
            wanted[at] = uint8_t(uint16_t(k) & 0xFF);
            wanted[at + 1] = uint8_t(uint16_t(k) >> 8);
        }
        EXPECT_EQ(users_bytes(), wanted);
        EXPECT_EQ(next_marked(0, MARK_ON | MARK_CHANGED), users.last_user + 1) << "a due record left";
    }
}

// The locks of lone records are given back together, some runs at a time: after a write, done or
// failed half way, no byte of USERS.BBS is locked (another descriptor, as a board would have, finds
// every record free).
TEST_F(WriteUsers, EveryRecordLockIsGivenBack)
{
    struct Case {
        const char* what;
        int failing_write;  // 0: none
    };
    const Case cases[] = {{"a write of 40 lone records", 0},
                          {"the same write failing at its 20th record", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        reset_file_io();
        load_board(make_board(100, 29));
        for (int k = 0; k < 40; ++k) change_level(2 * k, int16_t(k + 1));
        if (c.failing_write > 0) fail_file_op(FileOpKind::pwrite, c.failing_write);
        EXPECT_EQ(write_users(), c.failing_write > 0 ? 0 : 1);
        const int other = open(users_bbs_path(dir).c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 100 * USER_RECORD_SIZE;
        ASSERT_EQ(fcntl(other, F_OFD_GETLK, &probe), 0);
        EXPECT_EQ(probe.l_type, F_UNLCK) << "a lock left at " << probe.l_start;
        close(other);
    }
}

// After a write, a record marked or changed anywhere is found by the next one.
TEST_F(WriteUsers, DueRecordsAreFoundAfterAWrite)
{
    load_board(make_board(300, 30));
    change_level(150, 5);
    ASSERT_EQ(write_users(), 1);
    mark_user(7);
    change_level(290, 6);
    reset_file_io();
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(user_write_positions(), (std::vector<long>{offset_of(7), offset_of(290)}));
    EXPECT_EQ(users_bytes()[std::size_t(offset_of(290)) + SECURITY_OFFSET], 6);
}

TEST_F(WriteUsers, PartialRecordAndLengthStayAsTheyAre)
{
    Bytes tail(100);
    for (std::size_t k = 0; k < tail.size(); ++k) tail[k] = uint8_t(0x30 + k);
    load_board(make_board(3, 24), tail);
    const Bytes before = users_bytes();
    for (int i = 0; i <= users.last_user; ++i) {
        set_flag_byte(i, 3, 0xFF);
        fixture_marks()[i] = MARK_CHANGED;
    }

    ASSERT_EQ(write_users(), 1);
    const Bytes after = users_bytes();
    ASSERT_EQ(after.size(), 3u * USER_RECORD_SIZE + 100);
    EXPECT_EQ(Bytes(after.end() - 100, after.end()), tail);
    for (const FileOp& op : file_ops(FileOpKind::pwrite, users.users_file)) {
        EXPECT_LE(op.offset + long(op.size * op.count), 3L * USER_RECORD_SIZE);
    }
    // The three records were written, each in its place, and the file holds the changed bytes.
    EXPECT_FALSE(std::equal(after.begin(), after.end() - 100, before.begin()))
        << "no byte of the records changed";
    EXPECT_EQ(user_write_positions(), (std::vector<long>{0, USER_RECORD_SIZE, 2 * USER_RECORD_SIZE}));
    for (int i = 0; i <= users.last_user; ++i) {
        const uint8_t* record = after.data() + std::size_t(i) * USER_RECORD_SIZE;
        EXPECT_EQ(record[FLAG_BYTES_OFFSET + 3], 0xFF) << "record " << i;
        EXPECT_EQ(std::memcmp(record, fixture_record(i), USER_RECORD_SIZE), 0) << "record " << i;
    }
}

// A realistic board, a session of changes of every kind, one write; then the file, byte by byte.
TEST_F(WriteUsers, RealisticBoardKeepsEveryByteOutsideFlagsAndLevel)
{
    std::vector<user_record> board = make_board(600, 1000);
    set_record_name(board[10], std::string(36, 'L'));   // longer than the program holds
    set_record_name(board[11], std::string(100, 'M'));  // runs into the flags: kept as it is
    board[12].bytes[NAME_LENGTH_OFFSET] = 0xC8;         // negative length
    set_record_level(board[13], -5);
    load_board(board);
    const Bytes before = users_bytes();

    std::mt19937 rng(99);
    std::set<int> due;
    // Mark the users with A1 set and update their flags: set B1 and B8, reset A2.
    for (int i = 0; i <= users.last_user; ++i)
        if (flag_byte(i, 0) & 0x01) {
            fixture_marks()[i] |= MARK_ON | MARK_PREVIOUS | MARK_CHANGED;
            set_flag_byte(i, 0, uint8_t(flag_byte(i, 0) & 0xFD));
            set_flag_byte(i, 1, uint8_t(flag_byte(i, 1) | 0x81));
            due.insert(i);
        }
    // Hand edits of levels and flags on other users, some at the extremes.
    const int16_t levels[] = {0, 32000, 1, 255, 31999};
    for (int n = 0; n < 40; ++n) {
        const int i = int(rng() % 600);
        change_level(i, levels[n % 5]);
        set_flag_byte(i, n % 4, uint8_t(rng()));
        due.insert(i);
    }
    for (int i : {10, 11, 12, 13}) {
        change_level(i, 77);
        due.insert(i);
    }
    // Marked by hand but not changed: written as they are.
    for (int i : {0, 599, 300}) {
        fixture_marks()[i] |= MARK_ON;
        due.insert(i);
    }
    // Previously marked only, and one changed in memory without any mark: neither is written.
    std::vector<int> untouched;
    for (int i = 0; i <= users.last_user && untouched.size() < 2; ++i)
        if (!due.count(i)) untouched.push_back(i);
    ASSERT_EQ(untouched.size(), 2u);
    fixture_marks()[untouched[0]] = MARK_PREVIOUS;
    fixture_set_flag_byte(untouched[1], 2, uint8_t(~flag_byte(untouched[1], 2)));
    users.users_dirty = 1;

    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users.users_dirty, 0);

    std::vector<long> expected_positions;
    for (int i : due) expected_positions.push_back(offset_of(i));
    EXPECT_EQ(user_write_positions(), expected_positions);

    const Bytes after = users_bytes();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i <= users.last_user; ++i) {
        const uint8_t* was = before.data() + offset_of(i);
        const uint8_t* now = after.data() + offset_of(i);
        for (int k = 0; k < USER_RECORD_SIZE; ++k) {
            const bool flags_or_level = (k >= FLAG_BYTES_OFFSET && k < FLAG_BYTES_OFFSET + 4) ||
                                        k == SECURITY_OFFSET || k == SECURITY_OFFSET + 1;
            if (!flags_or_level || !due.count(i)) {
                ASSERT_EQ(now[k], was[k]) << "record " << i << " byte " << k;
            } else {
                ASSERT_EQ(now[k], fixture_record(i)[k]) << "record " << i << " byte " << k;
            }
        }
    }
    for (int i = 0; i <= users.last_user; ++i) {
        ASSERT_EQ(fixture_marks()[i] & (MARK_ON | MARK_CHANGED), 0) << "record " << i;
    }
}

// A real fault: the device refuses the write (USERS.BBS names /dev/full, which reads as zeros,
// so users whose names are empty are found in place). Two neighbours, the first marked, the second
// changed: one run, stopped at its first write. The journal of the change is left for the next
// start, which finishes the write; it was synced only where the span crosses a sector boundary.
TEST_F(WriteUsers, WriteTheDeviceRefusesIsAFailure)
{
    struct Case {
        const char* what;
        int board_users;
        int first;  // the marked record; the next one is changed
        bool journal_synced;
    };
    const Case cases[] = {
        {"two lone records, each span inside a sector", 4, 2, false},
        {"the changed record's span across a sector boundary", 66, 63, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        reset_file_io();
        std::remove(users_bbs_path(dir).c_str());
        std::remove((dir + "/USERS.BBS.journal").c_str());
        std::FILE* full = fio_open("/dev/full", "r+b");
        if (full == nullptr) {
            GTEST_SKIP() << "no /dev/full here";
        }
        load_board(make_board(c.board_users, 25));
        ASSERT_EQ(span_in_one_sector(c.first + 1), !c.journal_synced);
        forget_file_stream(users.users_file);
        std::fclose(users.users_file);
        users.users_file = full;
        std::remove(users_bbs_path(dir).c_str());
        ASSERT_EQ(symlink("/dev/full", users_bbs_path(dir).c_str()), 0);
        for (int i : {c.first, c.first + 1}) fixture_record(i)[NAME_LENGTH_OFFSET] = 0;
        fixture_marks()[c.first] = MARK_ON;
        change_level(c.first + 1, 12);

        EXPECT_EQ(write_users(), 0);
        EXPECT_EQ(users.users_dirty, 1);
        const auto writes = file_ops(FileOpKind::pwrite, full);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].result, -1);
        EXPECT_FALSE(writes[0].injected);
        EXPECT_EQ(writes[0].offset, offset_of(c.first) + SPAN_OFFSET);
        EXPECT_EQ(fixture_marks()[c.first], MARK_ON);
        EXPECT_EQ(fixture_marks()[c.first + 1], MARK_CHANGED);
        EXPECT_TRUE(journal_holds_changes(dir));
        EXPECT_EQ(file_op_count(FileOpKind::sync_dir), c.journal_synced ? 1 : 0);
        EXPECT_EQ(file_op_count(FileOpKind::sync), c.journal_synced ? 1 : 0)
            << "USERS.BBS synced after a failure";
    }
}

// Every call of a write failing in turn, on two boards, records 1 (marked), and a run of two
// changed records after it; both changes are journaled:
// - lone spans: records 3 and 4 of 6, every span inside one sector, so the journal is not synced.
//   The calls: the identity of USERS.BBS; the journal (looked for, made, its lock, its state:
//   names and length, the seek to its start, write, flush); run 1 (lock, read, its span's write);
//   run 3-4 (lock, read, two span writes); one unlock of both runs; the sync of USERS.BBS; the
//   journal's emptying (a write over its head mark) and its unlock.
// - synced journal: records 64 and 65 of 66, the span of 64 across a sector boundary. The calls
//   are the same, with the journal's sync and the folder's after its flush, and its sync after
//   the emptying.
enum class WriteBoard { lone_spans, synced_journal };

struct WriteFault {
    const char* what;
    WriteBoard board;
    FileOpKind kind;
    int nth;
    long short_count;
    int failing_record;  // the first record whose marks stay; -1: the fault came after the records
    int writes_attempted;
    bool journal_left;  // the journal keeps the write's changes: records may have been written
};
// The case by its name in test listings, not as bytes.
void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.what; }

class WriteFaults : public DataDirTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(WriteFaults, ResultZeroAndUsersStayDirty)
{
    const WriteFault& c = GetParam();
    const bool synced = c.board == WriteBoard::synced_journal;
    const int users_count = synced ? 66 : 6;
    const int run = synced ? 64 : 3;  // the run of two changed records
    load_board(make_board(users_count, 26));
    ASSERT_EQ(span_in_one_sector(run), !synced);
    const Bytes before = users_bytes();
    std::vector<uint8_t> marked(std::size_t(users_count), 0);
    marked[0] = MARK_PREVIOUS;
    marked[1] = MARK_ON | MARK_PREVIOUS;
    marked[std::size_t(run)] = MARK_CHANGED;
    marked[std::size_t(run + 1)] = MARK_ON | MARK_CHANGED | MARK_PREVIOUS;
    std::copy(marked.begin(), marked.end(), fixture_marks());
    change_level(run, 100);
    change_level(run + 1, 200);
    if (c.short_count < 0) fail_file_op(c.kind, c.nth);
    else shorten_file_op(c.kind, c.nth, std::size_t(c.short_count));

    EXPECT_EQ(write_users(), 0) << c.what;
    EXPECT_EQ(users.users_dirty, 1) << c.what;
    // The write stops at the fault: no record is written after it.
    EXPECT_EQ(file_op_count(FileOpKind::pwrite), c.writes_attempted) << c.what;
    if (c.failing_record >= 0) {
        for (int i = 0; i < users_count; ++i) {
            const uint8_t m = marked[std::size_t(i)];
            const uint8_t expected = i < c.failing_record ? (m & MARK_PREVIOUS) : m;
            EXPECT_EQ(fixture_marks()[i], expected) << c.what << ", entry " << i;
        }
    }
    EXPECT_EQ(journal_holds_changes(dir), c.journal_left) << c.what;
    if (!synced) {
        // Spans that cannot tear: the journal is neither synced nor its folder.
        EXPECT_EQ(file_op_count(FileOpKind::sync_dir), 0) << c.what;
        for (const FileOp& op : file_ops(FileOpKind::sync)) {
            EXPECT_EQ(op.stream, users.users_file) << c.what << ": the journal synced";
        }
    }
    if (c.writes_attempted == 0) {
        EXPECT_EQ(users_bytes(), before) << c.what;
    }
}

constexpr WriteBoard LONE = WriteBoard::lone_spans;
constexpr WriteBoard SYNCED = WriteBoard::synced_journal;

INSTANTIATE_TEST_SUITE_P(
    EachCall, WriteFaults,
    ::testing::Values(
        WriteFault{"identity fails", LONE, FileOpKind::same_file, 1, -1, 1, 0, false},
        WriteFault{"unsynced journal making fails", LONE, FileOpKind::open, 2, -1, 1, 0, false},
        WriteFault{"unsynced journal lock fails", LONE, FileOpKind::lock, 1, -1, 1, 0, false},
        WriteFault{"unsynced journal state fails", LONE, FileOpKind::file_state, 1, -1, 1, 0, false},
        WriteFault{"unsynced journal seek fails", LONE, FileOpKind::seek, 1, -1, 1, 0, false},
        WriteFault{"unsynced journal write fails", LONE, FileOpKind::write, 1, -1, 1, 0, false},
        WriteFault{"unsynced journal write short", LONE, FileOpKind::write, 1, 30, 1, 0, false},
        WriteFault{"unsynced journal flush fails", LONE, FileOpKind::flush, 1, -1, 1, 0, false},
        WriteFault{"first lock fails", LONE, FileOpKind::lock, 2, -1, 1, 0, true},
        WriteFault{"first read fails", LONE, FileOpKind::pread, 1, -1, 1, 0, true},
        WriteFault{"first write fails", LONE, FileOpKind::pwrite, 1, -1, 1, 1, true},
        WriteFault{"first write short", LONE, FileOpKind::pwrite, 1, 7, 1, 1, true},
        WriteFault{"second lock fails", LONE, FileOpKind::lock, 3, -1, 3, 1, true},
        WriteFault{"second read fails", LONE, FileOpKind::pread, 2, -1, 3, 1, true},
        WriteFault{"second write fails", LONE, FileOpKind::pwrite, 2, -1, 3, 2, true},
        WriteFault{"second write short", LONE, FileOpKind::pwrite, 2, 13, 3, 2, true},
        WriteFault{"third write fails", LONE, FileOpKind::pwrite, 3, -1, 3, 3, true},
        // The two short runs' locks go together, once both are written.
        WriteFault{"unlock fails", LONE, FileOpKind::lock, 4, -1, -1, 3, true},
        WriteFault{"journal unlock fails", LONE, FileOpKind::lock, 5, -1, -1, 4, false},
        WriteFault{"sync fails", LONE, FileOpKind::sync, 1, -1, -1, 3, true},
        WriteFault{"unsynced journal emptying fails", LONE, FileOpKind::pwrite, 4, -1, -1, 4, true},
        WriteFault{"journal making fails", SYNCED, FileOpKind::open, 2, -1, 1, 0, false},
        WriteFault{"journal lock fails", SYNCED, FileOpKind::lock, 1, -1, 1, 0, false},
        WriteFault{"journal write fails", SYNCED, FileOpKind::write, 1, -1, 1, 0, false},
        WriteFault{"journal write short", SYNCED, FileOpKind::write, 1, 30, 1, 0, false},
        WriteFault{"journal flush fails", SYNCED, FileOpKind::flush, 1, -1, 1, 0, false},
        WriteFault{"journal sync fails", SYNCED, FileOpKind::sync, 1, -1, 1, 0, false},
        WriteFault{"journal folder sync fails", SYNCED, FileOpKind::sync_dir, 1, -1, 1, 0, false},
        WriteFault{"journaled first lock fails", SYNCED, FileOpKind::lock, 2, -1, 1, 0, true},
        WriteFault{"journaled first write fails", SYNCED, FileOpKind::pwrite, 1, -1, 1, 1, true},
        WriteFault{"span across a sector fails", SYNCED, FileOpKind::pwrite, 2, -1, 64, 2, true},
        WriteFault{"span across a sector short", SYNCED, FileOpKind::pwrite, 2, 5, 64, 2, true},
        WriteFault{"journaled sync fails", SYNCED, FileOpKind::sync, 2, -1, -1, 3, true},
        WriteFault{"journal emptying fails", SYNCED, FileOpKind::pwrite, 4, -1, -1, 4, true},
        WriteFault{"journal emptying short", SYNCED, FileOpKind::pwrite, 4, 3, -1, 4, true},
        // The emptying is in the page cache; only its way to the disk failed.
        WriteFault{"journal emptying sync fails", SYNCED, FileOpKind::sync, 3, -1, -1, 4, false}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A board folder that does not let this user make a file (USERS.BBS itself writable): the write
// goes on without a journal and says so, rather than ending the run with every change lost.
TEST_F(WriteUsers, FolderRefusingTheJournalWritesWithoutOne)
{
    for (const int users_count : {6, 66}) {
        const int run = users_count == 6 ? 3 : 64;  // inside one sector, or across one
        SCOPED_TRACE(std::to_string(users_count) + " users");
        reset_data_state();
        load_board(make_board(users_count, 26));
        fixture_marks()[run] = MARK_ON;
        fixture_marks()[run + 1] = MARK_ON;
        change_level(run, 100);
        change_level(run + 1, 200);
        Bytes expected = users_bytes();
        for (int i : {run, run + 1}) {
            const int16_t level = i == run ? 100 : 200;
            expected[std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET] = uint8_t(uint16_t(level) & 0xFF);
            expected[std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET + 1] = uint8_t(uint16_t(level) >> 8);
        }
        // The journal is looked for (not there), then made: the folder refuses the new file.
        fail_file_op(FileOpKind::open, 2, EACCES);

        EXPECT_EQ(write_users(), 1);
        EXPECT_TRUE(users_write_report.without_journal);
        EXPECT_EQ(users.users_dirty, 0);
        EXPECT_EQ(users_bytes(), expected);
        EXPECT_FALSE(file_exists(dir + "/USERS.BBS.journal"));
        EXPECT_EQ(file_op_count(FileOpKind::sync), 1) << "USERS.BBS synced, nothing else";
        EXPECT_EQ(fixture_marks()[run] & (MARK_ON | MARK_CHANGED), 0);
    }
}

TEST_F(WriteUsers, NoStreamIsAFailure)
{
    load_board(make_board(2, 27));
    forget_file_stream(users.users_file);
    std::fclose(users.users_file);
    users.users_file = nullptr;
    fixture_marks()[0] = MARK_ON;
    users.users_dirty = 1;
    EXPECT_EQ(write_users(), 0);
    EXPECT_EQ(users.users_dirty, 1);
}

}  // namespace
