// Writing due records of user_table back to USERS.BBS in place, and what it does to the marks.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "../data_dir.hpp"
#include "data/disk/write_tables.hpp"
#include "data/disk/write_users.hpp"
#include "data/table/mark_scan.hpp"
#include "support/data_state.hpp"

namespace {

long offset_of(int i) { return long(i) * USER_RECORD_SIZE; }

int16_t level_in(const Bytes& file, int i)
{
    return int16_t(uint16_t(file[std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET] |
                            (file[std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET + 1] << 8)));
}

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
        // Nothing touched: a due record is read back, never written.
        EXPECT_EQ(user_write_positions(), std::vector<long>{});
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
    // Record 0, marked with nothing touched, holds its own bytes in the file already: only record
    // 2 is written, as its changeable span (the flag bytes to the level), the rest of the record
    // left to the file.
    const auto writes = file_ops(FileOpKind::pwrite, users.users_file);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].count, std::size_t(SPAN_BYTES));
    EXPECT_EQ(writes[0].offset, 316 + SPAN_OFFSET);
    // The change is journaled: the file made (looked for first, then made O_EXCL), synced with
    // the folder, USERS.BBS synced, the journal emptied and synced again.
    EXPECT_TRUE(file_exists(dir + "/USERS.BBS.journal"));
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(file_op_count(FileOpKind::open_fd), 2);
    EXPECT_EQ(file_op_count(FileOpKind::sync_dir), 1);
    const auto syncs = file_ops(FileOpKind::sync);
    ASSERT_EQ(syncs.size(), 3u);
    EXPECT_EQ(syncs[1].stream, users.users_file);
    EXPECT_EQ(marks(), (std::vector<uint8_t>{4, 4, 0}));
    const Bytes after = users_bytes();
    EXPECT_EQ(records_differing(before, after), std::vector<int>{2});
    EXPECT_EQ(std::memcmp(after.data() + 316, fixture_record(2), USER_RECORD_SIZE), 0);

    // Nothing is due any more: a second write writes no record.
    reset_file_io();
    EXPECT_EQ(write_users(), 1);
    EXPECT_TRUE(user_write_positions().empty());
}

TEST_F(WriteUsers, MarkAllAndOneChangeWritesOnlyTheChangedRecord)
{
    load_board(make_board(250, 23));
    for (int i = 0; i <= users.last_user; ++i) fixture_marks()[i] = MARK_ON | MARK_PREVIOUS;
    change_level(137, 20);

    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(user_write_positions(), std::vector<long>{offset_of(137)});
    EXPECT_EQ(users_bytes(), Bytes(fixture_user_table(), fixture_user_table() + 250 * USER_RECORD_SIZE));
    EXPECT_EQ(marks(), std::vector<uint8_t>(250, MARK_PREVIOUS));
}

// Due records one apart, as many as one block holds and more: every changed one is journaled
// and written, no byte of another record changes, and every due record is settled.
TEST_F(WriteUsers, DueRecordsAtAndBeyondTheListAreAllWritten)
{
    for (const int due : {BLOCK_RECORDS / 2, BLOCK_RECORDS / 2 + 1, BLOCK_RECORDS + 7}) {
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
        EXPECT_LE(user_write_positions().back(), expected.back());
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

// After a write, done or failed half way, no byte of USERS.BBS is locked (another descriptor, as a board would have, finds
// every record free).
TEST_F(WriteUsers, EveryRecordLockIsGivenBack)
{
    struct Case {
        const char* what;
        int failing_write;  // 0: none
    };
    const Case cases[] = {{"a write of 40 lone records", 0},
                          {"the same write failing at its first block", 3}};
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
    EXPECT_EQ(user_write_positions(), (std::vector<long>{offset_of(290)}));
    EXPECT_EQ(users_bytes()[std::size_t(offset_of(290)) + SECURITY_OFFSET], 6);
    EXPECT_EQ(fixture_marks()[7], MARK_PREVIOUS);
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

    // Only the changed ones and the records between them in a block are reached, with their
    // own bytes: the byte comparison below shows that no other record changed.
    for (long at : user_write_positions()) EXPECT_LE(at, offset_of(*due.rbegin())) << at;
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
// so users whose names are empty are found in place). Two neighbours, the first marked, the
// second changed: the journal is written, the record's write fails; the journal is left for the
// next start, which finishes the write.
TEST_F(WriteUsers, WriteTheDeviceRefusesIsAFailure)
{
    std::FILE* full = fio_open("/dev/full", "r+b");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    load_board(make_board(4, 25));
    forget_file_stream(users.users_file);
    std::fclose(users.users_file);
    users.users_file = full;
    std::remove(users_bbs_path(dir).c_str());
    ASSERT_EQ(symlink("/dev/full", users_bbs_path(dir).c_str()), 0);
    for (int i : {2, 3}) fixture_record(i)[NAME_LENGTH_OFFSET] = 0;
    fixture_marks()[2] = MARK_ON;
    change_level(3, 12);

    EXPECT_EQ(write_users(), 0);
    EXPECT_EQ(users.users_dirty, 1);
    const auto writes = file_ops(FileOpKind::pwrite, full);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].result, -1);
    EXPECT_FALSE(writes[0].injected);
    EXPECT_EQ(writes[0].offset, offset_of(3) + SPAN_OFFSET);
    EXPECT_EQ(fixture_marks()[2], MARK_ON);
    EXPECT_EQ(fixture_marks()[3], MARK_CHANGED);
    EXPECT_TRUE(journal_holds_changes(dir));
}

// Every call of a write failing in turn. Board of 6: record 1 marked with nothing touched, records
// 3 and 4 changed (one block). The calls: USERS.BBS's identity and state; the journal looked for,
// made, given USERS.BBS's owner (its state read for that) and mode, the folder synced, its state,
// its lock, its state again; the block read for the journal's old values; the journal's entries
// and head written and synced; the block locked, the identity again, the block read, written,
// unlocked; USERS.BBS synced; the identity once more; the journal's head zeroed and synced, the
// file cut to its head. A failure once records may have been touched puts back what was
// written, syncs and empties the journal: nothing of the write is left in the file.
struct WriteFault {
    const char* what;
    FileOpKind kind;
    int nth;
    long short_count;
    int result;          // of write_users: 0 for error 108
    bool journal_error;  // "USERS.BBS not written:": nothing written, the write goes on
    bool records_written;
    bool journal_left;                        // the journal keeps the write's changes for the next start
    bool partly;                              // said "partly written": the next start finishes it
    FileOpKind also_kind = FileOpKind::open;  // a second call failing (also_nth > 0)
    int also_nth = 0;
};
// The case by its name in test listings, not as bytes.
void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.what; }

class WriteFaults : public DataDirTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(WriteFaults, NothingIsLostAndTheCauseIsTold)
{
    const WriteFault& c = GetParam();
    load_board(make_board(6, 26));
    const Bytes before = users_bytes();
    fixture_marks()[1] = MARK_ON | MARK_PREVIOUS;
    change_level(3, 100);
    change_level(4, 200);
    if (c.short_count < 0) fail_file_op(c.kind, c.nth);
    else shorten_file_op(c.kind, c.nth, std::size_t(c.short_count));
    if (c.also_nth > 0) fail_file_op(c.also_kind, c.also_nth);

    EXPECT_EQ(write_users(), c.result);
    EXPECT_EQ(users_write_report.journal_error != 0, c.journal_error);
    EXPECT_EQ(users_write_report.partly_written, c.partly);
    // No change is lost: the changed users keep their marks and touches, the table stays dirty.
    EXPECT_EQ(users.users_dirty, 1);
    for (int i : {3, 4}) {
        EXPECT_EQ(fixture_marks()[i], MARK_CHANGED) << "user " << i;
        EXPECT_EQ(user_touch(i).level, 1) << "user " << i;
    }
    if (!c.records_written) {
        EXPECT_EQ(users_bytes(), before);
    }
    EXPECT_EQ(journal_holds_changes(dir), c.journal_left);
    // A retry writes the changes once.
    reset_file_io();
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(level_in(users_bytes(), 3), 100);
    EXPECT_EQ(level_in(users_bytes(), 4), 200);
    EXPECT_FALSE(journal_holds_changes(dir));
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, WriteFaults,
    ::testing::Values(
        WriteFault{"identity fails", FileOpKind::same_file, 1, -1, 0, false, false, false, false},
        WriteFault{"state of the users file fails", FileOpKind::file_state, 1, -1, 0, false, false, false,
                   false},
        WriteFault{"journal making fails", FileOpKind::open_fd, 2, -1, 1, true, false, false, false},
        WriteFault{"journal folder sync fails", FileOpKind::sync_dir, 1, -1, 1, true, false, false, false},
        WriteFault{"journal state fails", FileOpKind::file_state, 3, -1, 1, true, false, false, false},
        WriteFault{"journal lock fails", FileOpKind::lock, 1, -1, 1, true, false, false, false},
        WriteFault{"journal size fails", FileOpKind::file_state, 4, -1, 1, true, false, false, false},
        WriteFault{"read for the journal fails", FileOpKind::pread, 1, -1, 0, false, false, false, false},
        WriteFault{"journal entries fail", FileOpKind::pwrite, 1, -1, 1, true, false, false, false},
        WriteFault{"journal entries short", FileOpKind::pwrite, 1, 30, 1, true, false, false, false},
        WriteFault{"journal head fails", FileOpKind::pwrite, 2, -1, 1, true, false, false, false},
        WriteFault{"journal sync fails", FileOpKind::sync, 1, -1, 1, true, false, false, false},
        WriteFault{"block lock fails", FileOpKind::lock, 2, -1, 0, false, false, false, false},
        WriteFault{"identity under the lock fails", FileOpKind::same_file, 2, -1, 0, false, false, false,
                   false},
        WriteFault{"block read fails", FileOpKind::pread, 2, -1, 0, false, false, false, false},
        WriteFault{"block write fails", FileOpKind::pwrite, 3, -1, 0, false, false, false, false},
        WriteFault{"block write short", FileOpKind::pwrite, 3, 7, 0, false, false, false, false},
        WriteFault{"sync of the users file fails", FileOpKind::sync, 2, -1, 0, false, false, false, false},
        WriteFault{"last identity fails", FileOpKind::same_file, 3, -1, 0, false, false, false, false},
        WriteFault{"journal emptying fails", FileOpKind::pwrite, 4, -1, 0, false, true, true, true},
        WriteFault{"journal emptying short", FileOpKind::pwrite, 4, 3, 0, false, true, true, true},
        WriteFault{"journal emptying sync fails", FileOpKind::sync, 3, -1, 0, false, true, false, true},
        // The undo itself failing: the journal stays whole, and the next start finishes the write.
        WriteFault{"block write fails, its undo's read too", FileOpKind::pwrite, 3, -1, 0, false, false, true,
                   true, FileOpKind::pread, 3},
        WriteFault{"sync fails, so does its undo's", FileOpKind::sync, 2, -1, 0, false, false, true, true,
                   FileOpKind::sync, 3}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ' || ch == ',' || ch == '\'') ch = '_';
        return name;
    });

// A board folder that does not let this user make a file (USERS.BBS itself writable): the write
// goes on without a journal and says so, rather than ending the run with every change lost.
TEST_F(WriteUsers, FolderRefusingTheJournalWritesWithoutOne)
{
    for (const int users_count : {6, 66}) {
        const int run = users_count == 6 ? 3 : 64;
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
        fail_file_op(FileOpKind::open_fd, 2, EACCES);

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
