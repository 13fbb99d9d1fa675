// Write Users while another program writes USERS.BBS: what the other program wrote is kept unless
// the operator changed that very flag bit or the level; a record is never written onto another
// user, past the end of the file, or into a file that is no longer USERS.BBS.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../data_dir.hpp"
#include "data/disk/journal.hpp"
#include "data/disk/write_tables.hpp"
#include "data/disk/write_users.hpp"
#include "support/data_state.hpp"

namespace {

constexpr int BOARD_USERS = 6;
constexpr std::size_t R = USER_RECORD_SIZE;

std::vector<user_record> named_board(int count, uint32_t seed)
{
    std::vector<user_record> board = make_board(count, seed);
    for (int i = 0; i < count; ++i)
        set_record_name(board[std::size_t(i)], "Caller Number " + std::to_string(i));
    return board;
}

// The second writer: its own descriptor on USERS.BBS, as a board would have.
void other_writes(const std::string& path, long offset, const Bytes& bytes)
{
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), ssize_t(bytes.size()));
    close(fd);
}

void put_level(uint8_t* record, int16_t level)
{
    record[SECURITY_OFFSET] = uint8_t(uint16_t(level) & 0xFF);
    record[SECURITY_OFFSET + 1] = uint8_t(uint16_t(level) >> 8);
}

void operator_changes(int i, int group, uint8_t flag_byte_value)
{
    set_flag_byte(i, group, flag_byte_value);
    record_user_change(i);
}

void operator_level(int i, int16_t level)
{
    set_security_level(i, level);
    record_user_change(i);
}

// What the other program does to the file, and what the operator does in memory, then the
// file expected byte by byte (built from the file as the other program left it).
struct MergeCase {
    const char* name;
    std::function<void(Bytes& file)> other;       // changes the file bytes in place
    std::function<void()> operator_keys;          // changes in memory
    std::function<void(Bytes& expected)> expect;  // from the other program's file
    // Changes in memory, and writes, before the other program writes: the base of a changed user
    // must be what the file held before the change, not memory at the time of the write.
    std::function<void()> earlier = [] {};
};

class ConcurrentWrite : public DataDirTest {
protected:
    // The board loaded, the other program's bytes written over it, the operator's changes made.
    void run_merge(const MergeCase& c)
    {
        SCOPED_TRACE(c.name);
        reset_data_state();
        reset_file_io();
        load_board(named_board(BOARD_USERS, 400));
        c.earlier();
        Bytes file = users_bytes();
        c.other(file);
        other_writes(users_bbs_path(dir), 0, file);
        c.operator_keys();
        Bytes expected = file;
        c.expect(expected);

        ASSERT_EQ(write_users(), 1);
        EXPECT_EQ(users_not_written(users_write_report), 0);
        EXPECT_EQ(users.users_dirty, 0);
        const Bytes after = users_bytes();
        ASSERT_EQ(after.size(), expected.size());
        for (std::size_t k = 0; k < after.size(); ++k)
            ASSERT_EQ(int(after[k]), int(expected[k])) << "record " << k / R << " byte " << k % R;
        // Memory shows what the file holds now, for every record written.
        for (int i = 0; i <= users.last_user; ++i)
            if (fixture_marks()[i] == 0 && (std::memcmp(fixture_record(i) + FLAG_BYTES_OFFSET,
                                                        after.data() + i * R + FLAG_BYTES_OFFSET, 4) != 0 ||
                                            std::memcmp(fixture_record(i) + SECURITY_OFFSET,
                                                        after.data() + i * R + SECURITY_OFFSET, 2) != 0)) {
                ADD_FAILURE() << "record " << i << " in memory is not the file's";
            }
    }
};

TEST_F(ConcurrentWrite, WhatTheOtherProgramWroteIsKeptUnlessTheOperatorChangedIt)
{
    const MergeCase cases[] = {
        {"other bytes of a marked record; the level of another",
         [](Bytes& f) {
             for (std::size_t k = 60; k <= 80; ++k) f[2 * R + k] = uint8_t(k * 3);
             put_level(f.data() + 3 * R, 321);
         },
         [] {
             // Mark All, every flag set.
             for (int i = 0; i < BOARD_USERS; ++i) {
                 fixture_marks()[i] |= MARK_ON;
                 for (int g = 0; g < 4; ++g) operator_changes(i, g, 0xFF);
             }
         },
         [](Bytes& e) {
             for (int i = 0; i < BOARD_USERS; ++i)
                 for (int g = 0; g < 4; ++g) e[i * R + FLAG_BYTES_OFFSET + g] = 0xFF;
         }},
        // Memory older than the file: the board cleared A1 of user 2 and set user 3's level to
        // 150 after start-up; Set A1 and Update Flags on the marked user 2, and a level typed
        // equal to what memory still shows for user 3, are written all the same.
        {"Update Flags setting a bit memory holds already, the board having cleared it",
         [](Bytes& f) { f[2 * R + FLAG_BYTES_OFFSET] &= 0xFE; },
         [] {
             mark_user(2);
             ASSERT_NE(flag_byte(2, 0) & 0x01, 0);
             const uint8_t keep[FLAG_GROUPS] = {0xFF, 0xFF, 0xFF, 0xFF};
             const uint8_t set[FLAG_GROUPS] = {0x01, 0, 0, 0};
             apply_flag_masks(2, keep, set);
         },
         [](Bytes& e) { e[2 * R + FLAG_BYTES_OFFSET] |= 0x01; }},
        {"a level typed equal to memory's, the board having changed it",
         [](Bytes& f) { put_level(f.data() + 3 * R, 150); }, [] { set_security_level(3, security_level(3)); },
         [](Bytes& e) { put_level(e.data() + 3 * R, security_level(3)); }},
        {"a flag bit the operator did not touch", [](Bytes& f) { f[1 * R + FLAG_BYTES_OFFSET + 1] ^= 0x10; },
         [] { operator_changes(1, 1, uint8_t(flag_byte(1, 1) ^ 0x01)); },
         [](Bytes& e) { e[1 * R + FLAG_BYTES_OFFSET + 1] ^= 0x01; }},
        {"the byte of the bit the operator changed, the other rewriting that bit as it was",
         [](Bytes& f) { f[4 * R + FLAG_BYTES_OFFSET] ^= 0x02; },
         [] { operator_changes(4, 0, uint8_t(flag_byte(4, 0) ^ 0x01)); },
         [](Bytes& e) { e[4 * R + FLAG_BYTES_OFFSET] ^= 0x01; }},
        {"the level, which the operator changed too", [](Bytes& f) { put_level(f.data() + 5 * R, 50); },
         [] { operator_level(5, 200); }, [](Bytes& e) { put_level(e.data() + 5 * R, 200); }},
        {"the level, the operator changing only a flag", [](Bytes& f) { put_level(f.data() + 0 * R, 50); },
         [] { operator_changes(0, 3, uint8_t(flag_byte(0, 3) ^ 0x80)); },
         [](Bytes& e) { e[0 * R + FLAG_BYTES_OFFSET + 3] ^= 0x80; }},
        {"a marked record the operator did not change, rewritten whole by the other",
         [](Bytes& f) {
             for (std::size_t k = 40; k < R; ++k) f[3 * R + k] = uint8_t(~f[3 * R + k]);
         },
         [] {
             fixture_marks()[3] = MARK_ON;
             users.users_dirty = 1;
         },
         [](Bytes&) {}},
        // The operator's changes come first, the other program's after them.
        {"a flag bit changed before the other changed other bits of its byte and the level",
         [](Bytes& f) {
             f[2 * R + FLAG_BYTES_OFFSET + 1] ^= 0x81;
             put_level(f.data() + 2 * R, 999);
         },
         [] {}, [](Bytes& e) { e[2 * R + FLAG_BYTES_OFFSET + 1] ^= 0x08; },
         [] { operator_changes(2, 1, uint8_t(flag_byte(2, 1) ^ 0x08)); }},
        {"the level and a flag bit changed before the other changed the level and the next bit",
         [](Bytes& f) {
             put_level(f.data() + 3 * R, 50);
             f[3 * R + FLAG_BYTES_OFFSET + 2] ^= 0x20;
         },
         [] {},
         [](Bytes& e) {
             put_level(e.data() + 3 * R, 1234);
             e[3 * R + FLAG_BYTES_OFFSET + 2] ^= 0x10;
         },
         [] {
             ASSERT_NE(security_level(3), 1234);
             operator_level(3, 1234);
             operator_changes(3, 2, uint8_t(flag_byte(3, 2) ^ 0x10));
         }},
        {"a bit written by a first write, changed back by the other after a second change",
         [](Bytes& f) { f[4 * R + FLAG_BYTES_OFFSET + 2] ^= 0x01; }, [] {},
         [](Bytes& e) { e[4 * R + FLAG_BYTES_OFFSET + 2] ^= 0x02; },
         [] {
             operator_changes(4, 2, uint8_t(flag_byte(4, 2) ^ 0x01));
             ASSERT_EQ(write_users(), 1);
             operator_changes(4, 2, uint8_t(flag_byte(4, 2) ^ 0x02));
         }},
        {"a level written by a first write, changed by the other after a flag change",
         [](Bytes& f) { put_level(f.data() + 1 * R, 7); }, [] {},
         [](Bytes& e) { e[1 * R + FLAG_BYTES_OFFSET + 3] ^= 0x40; },
         [] {
             ASSERT_NE(security_level(1), 4321);
             operator_level(1, 4321);
             ASSERT_EQ(write_users(), 1);
             operator_changes(1, 3, uint8_t(flag_byte(1, 3) ^ 0x40));
         }},
        // What the operator set last is written as the screen shows it, though it is what the
        // file held at start-up: a change and its undoing by hand are both the operator's.
        {"a flag bit and the level changed and changed back, then changed by the other",
         [](Bytes& f) {
             f[5 * R + FLAG_BYTES_OFFSET + 3] ^= 0x10;
             put_level(f.data() + 5 * R, 321);
         },
         [] {},
         [](Bytes& e) {
             e[5 * R + FLAG_BYTES_OFFSET + 3] ^= 0x10;
             put_level(e.data() + 5 * R, security_level(5));
         },
         [] {
             const uint8_t flags_were = flag_byte(5, 3);
             const int16_t level_was = security_level(5);
             operator_changes(5, 3, uint8_t(flags_were ^ 0x10));
             operator_level(5, int16_t(level_was + 1));
             operator_changes(5, 3, flags_were);
             operator_level(5, level_was);
         }},
        {"a change before the other wrote and one after, in two users",
         [](Bytes& f) {
             f[0 * R + FLAG_BYTES_OFFSET] ^= 0x06;
             f[2 * R + FLAG_BYTES_OFFSET] ^= 0x06;
         },
         [] { operator_changes(2, 0, uint8_t(flag_byte(2, 0) ^ 0x01)); },
         [](Bytes& e) {
             e[0 * R + FLAG_BYTES_OFFSET] ^= 0x01;
             e[2 * R + FLAG_BYTES_OFFSET] ^= 0x01;
         },
         [] { operator_changes(0, 0, uint8_t(flag_byte(0, 0) ^ 0x01)); }},
    };
    for (const MergeCase& c : cases) run_merge(c);
}

// The file changing shape under the program: the records that do not hold their user any more
// are not written, and the file keeps the length the other program gave it.
struct ShapeCase {
    const char* name;
    std::function<Bytes(const Bytes& file)> reshape;  // the file as the other program leaves it
    int other_user, gone;                             // users not written, by reason
};

TEST_F(ConcurrentWrite, FileReshapedUnderTheProgramIsNeverWrittenOntoAnotherUser)
{
    const ShapeCase cases[] = {
        {"packed: record 1 taken out",
         [](const Bytes& f) {
             Bytes p(f.begin(), f.begin() + R);
             p.insert(p.end(), f.begin() + 2 * R, f.end());
             return p;
         },
         4, 1},
        {"reversed",
         [](const Bytes& f) {
             Bytes p;
             for (int i = BOARD_USERS - 1; i >= 0; --i)
                 p.insert(p.end(), f.begin() + i * R, f.begin() + (i + 1) * R);
             return p;
         },
         6, 0},
        {"truncated to 2 records", [](const Bytes& f) { return Bytes(f.begin(), f.begin() + 2 * R); }, 0, 4},
        {"grown by two users and a partial record",
         [](const Bytes& f) {
             Bytes p = f;
             const Bytes more = users_file_bytes(named_board(2, 900), Bytes(37, 0x77));
             p.insert(p.end(), more.begin(), more.end());
             return p;
         },
         0, 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_data_state();
        reset_file_io();
        load_board(named_board(BOARD_USERS, 500));
        const Bytes reshaped = c.reshape(users_bytes());
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), reshaped));  // in place: the same file
        // Every user changed; the reversed file keeps none in place (six users, no middle one).
        for (int i = 0; i < BOARD_USERS; ++i) {
            fixture_marks()[i] = MARK_ON;
            operator_level(i, int16_t(1000 + i));
        }

        ASSERT_EQ(write_users(), 1);
        EXPECT_EQ(users_write_report.other_user, c.other_user);
        EXPECT_EQ(users_write_report.gone, c.gone);
        const int unwritten = c.other_user + c.gone;
        EXPECT_EQ(users.users_dirty, unwritten > 0 ? 1 : 0);
        // The file: its length as the other program left it; a record holding its own user
        // carries the new level and nothing else changed; every other byte as it was.
        Bytes expected = reshaped;
        for (int i = 0; i < BOARD_USERS; ++i) {
            const bool same_user = std::size_t(i + 1) * R <= reshaped.size() &&
                                   std::memcmp(reshaped.data() + i * R, fixture_record(i), 36) == 0;
            if (same_user) {
                put_level(expected.data() + i * R, int16_t(1000 + i));
                EXPECT_EQ(fixture_marks()[i], 0) << "user " << i;
            } else {
                EXPECT_EQ(fixture_marks()[i], MARK_ON | MARK_CHANGED) << "user " << i << " lost its marks";
            }
        }
        EXPECT_EQ(users_bytes(), expected);
    }
}

TEST_F(ConcurrentWrite, FileReplacedByRenameIsNotWrittenAtAll)
{
    load_board(named_board(BOARD_USERS, 600));
    Bytes replacement = users_bytes();
    replacement[10] ^= 0x55;
    ASSERT_TRUE(write_file_bytes(dir + "/USERS.NEW", replacement));
    ASSERT_EQ(std::rename((dir + "/USERS.NEW").c_str(), users_bbs_path(dir).c_str()), 0);
    fixture_marks()[1] = MARK_ON;
    operator_level(2, 999);

    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_write_report.replaced, 2);
    EXPECT_EQ(users_not_written(users_write_report), 2);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(fixture_marks()[1], MARK_ON);
    EXPECT_EQ(fixture_marks()[2], MARK_CHANGED);
    EXPECT_EQ(users_bytes(), replacement);
    EXPECT_EQ(file_op_count(FileOpKind::pwrite), 0);
    EXPECT_FALSE(file_exists(dir + "/USERS.BBS.journal"));
}

// A board program holding a plain fcntl lock on record 2 for longer than the wait: records 1 and
// 3 are written, record 2 is not, and the wait is bounded.
TEST_F(ConcurrentWrite, RecordLockedByAnotherProcessIsWaitedForABoundedTime)
{
    load_board(named_board(BOARD_USERS, 700));
    const Bytes before = users_bytes();
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(users_bbs_path(dir).c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 2 * R + 100;  // part of the record is enough to be in the way
        lock.l_len = 10;
        const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        char done = 0;
        if (read(finish[0], &done, 1) != 1) _exit(3);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    for (int i : {1, 2, 3}) operator_level(i, int16_t(10 * i));

    const auto start = std::chrono::steady_clock::now();
    const int written = write_users();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const char done = 'x';
    EXPECT_EQ(write(finish[1], &done, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);

    ASSERT_EQ(written, 1);
    EXPECT_EQ(users_write_report.locked, 1);
    EXPECT_EQ(users_not_written(users_write_report), 1);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(fixture_marks()[2], MARK_CHANGED);
    EXPECT_EQ(fixture_marks()[1], 0);
    EXPECT_EQ(fixture_marks()[3], 0);
    Bytes expected = before;
    put_level(expected.data() + 1 * R, 10);
    put_level(expected.data() + 3 * R, 30);
    EXPECT_EQ(users_bytes(), expected);
    // About two seconds for the whole write, not for each record.
    EXPECT_GE(waited, 1.5);
    EXPECT_LT(waited, 30.0);

    // The lock gone, the next write writes the user left over.
    reset_file_io();
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_not_written(users_write_report), 0);
    EXPECT_EQ(users.users_dirty, 0);
    put_level(expected.data() + 2 * R, 20);
    EXPECT_EQ(users_bytes(), expected);
}

// A board program that takes no lock and writes between the read-back of record 2 and its write:
// a lone record is written as its span alone, so every byte the other program wrote outside the flags
// and the level survives even then (a whole-record write would put the bytes read back over them).
const char* unlocked_path = nullptr;
int unlocked_writes = 0;

void board_writes_unlocked(FileOpKind kind)
{
    if (kind != FileOpKind::pwrite || unlocked_path == nullptr) return;
    const int fd = open(unlocked_path, O_RDWR);
    if (fd < 0) return;
    // Bytes 60 to 79 of record 2 and 140 to 149 of record 4, and the level of record 4.
    const Bytes mark(20, 0xA5);
    const uint8_t level[2] = {0x39, 0x05};
    unlocked_writes += pwrite(fd, mark.data(), mark.size(), 2 * R + 60) == 20;
    unlocked_writes += pwrite(fd, mark.data(), 10, 4 * R + 140) == 10;
    unlocked_writes += pwrite(fd, level, 2, 4 * R + SECURITY_OFFSET) == 2;
    close(fd);
    unlocked_path = nullptr;  // once, before the first record's write
}

TEST_F(ConcurrentWrite, UnlockedWriterBetweenReadAndWriteKeepsItsBytesOutsideTheSpan)
{
    load_board(named_board(BOARD_USERS, 850));
    fixture_marks()[2] = MARK_ON;  // marked, unchanged: its span written with the file's bytes
    operator_changes(4, 1, uint8_t(flag_byte(4, 1) ^ 0x40));
    const std::string path = users_bbs_path(dir);
    unlocked_path = path.c_str();
    unlocked_writes = 0;
    file_io_log.before_op = board_writes_unlocked;
    Bytes expected = users_bytes();
    ASSERT_EQ(write_users(), 1);
    file_io_log.before_op = nullptr;
    ASSERT_EQ(unlocked_writes, 3);
    // The other program's bytes all stay: those of record 2, read back before they came, because
    // only its span is written; those of record 4, read back after, and its level, which the
    // operator did not change, by the merge.
    for (std::size_t k = 60; k < 80; ++k) expected[2 * R + k] = 0xA5;
    for (std::size_t k = 140; k < 150; ++k) expected[4 * R + k] = 0xA5;
    put_level(expected.data() + 4 * R, 0x0539);
    expected[4 * R + FLAG_BYTES_OFFSET + 1] ^= 0x40;
    EXPECT_EQ(users_bytes(), expected);
    EXPECT_EQ(fixture_marks()[2], 0);
    EXPECT_EQ(fixture_marks()[4], 0);
}

// The base follows the file: after a write, a second change of the other program to the same
// record is kept too, and the operator's earlier change is not written again over it.
TEST_F(ConcurrentWrite, SecondWriteMergesAgainstWhatTheFirstWrote)
{
    load_board(named_board(BOARD_USERS, 800));
    operator_level(1, 500);
    ASSERT_EQ(write_users(), 1);
    Bytes file = users_bytes();
    put_level(file.data() + 1 * R, 77);  // the board lowers the level afterwards
    file[1 * R + FLAG_BYTES_OFFSET] ^= 0x04;
    other_writes(users_bbs_path(dir), 0, file);
    operator_changes(1, 2, uint8_t(flag_byte(1, 2) ^ 0x02));
    ASSERT_EQ(write_users(), 1);
    Bytes expected = file;
    expected[1 * R + FLAG_BYTES_OFFSET + 2] ^= 0x02;
    EXPECT_EQ(users_bytes(), expected);
    EXPECT_EQ(security_level(1), 77);  // the list shows the board's level
}

}  // namespace

namespace {

int other_ready = -1, other_finish = -1;  // the pipes to the other ufedit, for its hook

// Another ufedit's write under way (its journal there, locked): a start leaves the journal to
// it, and a Write Users waits for it about two seconds, then counts its users as locked. Both
// change a lone record whose span crosses a sector boundary (64 and 77): both journals synced.
TEST_F(ConcurrentWrite, JournalOfAnotherUfeditsWriteIsLeftToIt)
{
    constexpr int OTHERS = 64, OURS = 77;
    load_board(named_board(80, 900));
    Bytes expected = users_bytes();
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other ufedit: it stops between its journal and its records until told to go on.
        other_ready = ready[1];
        other_finish = finish[0];
        file_io_log.recording = false;
        file_io_log.before_op = [](FileOpKind kind) {
            if (kind != FileOpKind::pwrite || other_ready < 0) return;
            const char ok = 'y';
            char go = 0;
            if (write(other_ready, &ok, 1) != 1 || read(other_finish, &go, 1) != 1) _exit(3);
            other_ready = -1;
        };
        operator_level(OTHERS, 42);
        _exit(write_users() == 1 && users_not_written(users_write_report) == 0 ? 0 : 4);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_TRUE(file_exists(dir + "/USERS.BBS.journal"));

    JournalReplay replay;
    EXPECT_TRUE(replay_journal(replay));
    EXPECT_FALSE(replay.found);
    EXPECT_TRUE(file_exists(dir + "/USERS.BBS.journal")) << "another run's journal was taken away";

    operator_level(OURS, 77);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_users(), 1);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(users_write_report.locked, 1);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(fixture_marks()[OURS], MARK_CHANGED);
    EXPECT_GE(waited, 1.5);

    const char go = 'g';
    EXPECT_EQ(write(finish[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(journal_holds_changes(dir));
    put_level(expected.data() + OTHERS * R, 42);
    EXPECT_EQ(users_bytes(), expected);

    // Its write done, this one's goes through, keeping the other's.
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_not_written(users_write_report), 0);
    put_level(expected.data() + OURS * R, 77);
    EXPECT_EQ(users_bytes(), expected);
}

}  // namespace
