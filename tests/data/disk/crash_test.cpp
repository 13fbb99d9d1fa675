// Write Users cut off at every point: a child process runs the write and is killed before its
// nth file call, or in the middle of its nth write, or loses power there (what was not synced
// is gone, the last such write torn at a sector boundary). The next start replays what the
// journal holds. Every record is then old or new, the file the uninterrupted write gives (or,
// cut off before the journal was whole, the file as it was), a write reported done before is
// never undone, and what the board wrote after the kill stays. A replay of a hot journal, at
// the next start or at the next write, is cut off at every point too: the write it finishes is
// whole in the end.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "../data_dir.hpp"
#include "data/disk/journal.hpp"
#include "data/disk/write_users.hpp"
#include "support/data_state.hpp"

namespace {

constexpr int R = USER_RECORD_SIZE;
constexpr int BOARD = 300;

void put_level(Bytes& file, int i, int16_t level)
{
    file[std::size_t(i) * R + SECURITY_OFFSET] = uint8_t(uint16_t(level) & 0xFF);
    file[std::size_t(i) * R + SECURITY_OFFSET + 1] = uint8_t(uint16_t(level) >> 8);
}

// The operator's commands of the write cut off: a block of close records (3, 5, 9: level, flag
// bits, both), a lone one (30, level), one far off (250, Update Flags setting A1 it has), and a
// record marked with nothing touched (100). Record 140's span crosses a sector boundary.
void operator_commands()
{
    set_security_level(3, 333);
    set_flag_byte(5, 1, uint8_t(flag_byte(5, 1) ^ 0x81));
    set_security_level(9, 999);
    set_flag_byte(9, 3, uint8_t(flag_byte(9, 3) ^ 0x0F));
    set_security_level(30, 3030);
    set_security_level(140, 1400);
    mark_user(250);
    const uint8_t keep[FLAG_GROUPS] = {0xFF, 0xFF, 0xFF, 0xFF}, set[FLAG_GROUPS] = {0x01, 0, 0, 0};
    apply_flag_masks(250, keep, set);
    mark_user(100);
}

// The board after the kill: an untouched flag byte of a changed record, another record, and the
// level of record 30, which the operator touched (a later write: it must stay).
void board_after_kill(const std::string& path, Bytes& expected)
{
    const int fd = open(path.c_str(), O_RDWR);
    const uint8_t d = 0xC3;
    const uint8_t level[2] = {150, 0};
    if (pwrite(fd, &d, 1, 3L * R + FLAG_BYTES_OFFSET + 2) != 1 || pwrite(fd, &d, 1, 200L * R + 60) != 1 ||
        pwrite(fd, level, 2, 30L * R + SECURITY_OFFSET) != 2)
        ADD_FAILURE() << "the board's write failed";
    close(fd);
    expected[3 * R + FLAG_BYTES_OFFSET + 2] = d;
    expected[200 * R + 60] = d;
    put_level(expected, 30, 150);
}

class CrashedWrite : public DataDirTest {
protected:
    Bytes before, after;  // the file before the write, and after it uninterrupted

    void SetUp() override
    {
        DataDirTest::SetUp();
        auto board = make_board(BOARD, 70);
        set_record_flags(board[250], 0x01, 0, 0, 0);
        load_board(board);
        // A write reported done before the one cut off: it must never be undone.
        set_security_level(10, 1010);
        ASSERT_EQ(write_users(), 1);
        before = users_bytes();
        // The uninterrupted write, then the board put back as it was.
        operator_commands();
        ASSERT_EQ(write_users(), 1);
        after = users_bytes();
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), before));
        reset_data_state();
        ASSERT_TRUE(load_data_state());
    }

    // Whether the journal in the folder is complete: its head whole and every entry it names on
    // the disk, as a replay reads it.
    bool journal_complete()
    {
        FioFileState users_state;
        if (fio_file_state(fio_descriptor(users.users_file), &users_state) != 0) return false;
        JournalFile file = open_journal_file(false, users_state);
        JournalHead head;
        bool complete =
            file.trust == JournalTrust::trusted &&
            read_journal_head(file, users_state.device, users_state.inode, head) == JournalRead::found;
        if (complete) {
            std::vector<JournalEntry> entries(std::size_t(head.count));
            complete = read_journal_entries(file, head, entries.data()) == JournalRead::found;
        }
        close_journal_file(file);
        return complete;
    }

    // Runs the write in a child with `cut` planned; the child's exit status.
    int cut_write(const std::function<void()>& cut)
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            reset_data_state();
            if (!load_data_state()) _exit(2);
            reset_file_io();
            file_io_log.recording = false;
            operator_commands();
            cut();
            _exit(write_users() == 1 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // After a cut: the board's write, the next start's replay, and the file checked. `board`:
    // whether the board writes after the kill (not after a power loss: the board is down too).
    void check_next_start(const std::string& what, bool board)
    {
        const bool journal_whole = journal_complete();
        Bytes expect_new = after, expect_old = before;
        if (board) {
            board_after_kill(users_bbs_path(dir), expect_new);
            board_after_kill(users_bbs_path(dir), expect_old);
        }
        reset_data_state();
        ASSERT_TRUE(load_data_state());
        JournalReplay replay;
        ASSERT_TRUE(replay_journal(replay)) << what;
        EXPECT_EQ(replay.found, journal_whole) << what;
        EXPECT_EQ(users_not_written(replay.not_written), 0) << what;
        EXPECT_FALSE(journal_holds_changes(dir)) << what;
        const Bytes now = users_bytes();
        // A journal whole means every change goes in; without one no record was touched.
        if (journal_whole) EXPECT_TRUE(now == expect_new) << what << ": not the uninterrupted write";
        else EXPECT_TRUE(now == expect_new || now == expect_old) << what << ": a record neither old nor new";
        EXPECT_EQ(now[10 * R + SECURITY_OFFSET], uint8_t(1010 & 0xFF))
            << what << ": a write reported done undone";
    }
};

TEST_F(CrashedWrite, KilledBeforeEveryCall)
{
    int n = 1;
    for (; n < 200; ++n) {
        const int status = cut_write([n] { stop_at_call(n); });
        if (status == 0) break;  // the write ends before its nth call
        ASSERT_EQ(status, CRASH_STATUS) << "call " << n;
        check_next_start("killed before call " + std::to_string(n), true);
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), before));
    }
    EXPECT_GT(n, 15) << "the write makes fewer calls than its protocol has";
}

TEST_F(CrashedWrite, KilledInTheMiddleOfEveryWrite)
{
    int n = 1;
    for (; n < 50; ++n) {
        const int status = cut_write([n] {
            file_io_log.crash_moves_sector = n % 2 == 0;
            crash_at_write(n);
        });
        if (status == 0) break;
        ASSERT_EQ(status, CRASH_STATUS) << "write " << n;
        check_next_start("killed in write " + std::to_string(n), true);
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), before));
    }
    EXPECT_GE(n, 5);
}

TEST_F(CrashedWrite, PowerLostAtEveryCall)
{
    int n = 1;
    for (; n < 200; ++n) {
        const int status = cut_write([n] { power_loss_at_call(n); });
        if (status == 0) break;
        ASSERT_EQ(status, CRASH_STATUS) << "call " << n;
        check_next_start("power lost at call " + std::to_string(n), false);
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), before));
    }
    EXPECT_GT(n, 15);
}

// The journal as a cut-off write leaves it whole, before any record: the state the replays
// below start from, with the file as it was.
class CutOffReplay : public CrashedWrite {
protected:
    Bytes hot_journal;

    void SetUp() override
    {
        CrashedWrite::SetUp();
        for (int n = 1; n < 200 && hot_journal.empty(); ++n) {
            ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), before));
            ASSERT_EQ(cut_write([n] { stop_at_call(n); }), CRASH_STATUS) << "call " << n;
            if (journal_complete()) hot_journal = read_file_bytes(dir + "/USERS.BBS.journal");
        }
        ASSERT_FALSE(hot_journal.empty());
        ASSERT_EQ(users_bytes(), before) << "a record was written before the journal was whole";
    }

    // The hot journal put back, then `replay` run in a child cut off as `cut` plans; its status.
    int cut_replay(const std::function<void()>& cut, const std::function<void()>& replay)
    {
        EXPECT_TRUE(write_file_bytes(users_bbs_path(dir), before));
        EXPECT_TRUE(write_file_bytes(dir + "/USERS.BBS.journal", hot_journal));
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            reset_data_state();
            if (!load_data_state()) _exit(2);
            reset_file_io();
            file_io_log.recording = false;
            cut();
            replay();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The next start after the cut: the write the journal holds is whole, and record 33 (the
    // cut-off write's own change, when there was one) old or new.
    void check_finished(const std::string& what)
    {
        reset_data_state();
        ASSERT_TRUE(load_data_state());
        JournalReplay replay;
        ASSERT_TRUE(replay_journal(replay)) << what;
        EXPECT_FALSE(journal_holds_changes(dir)) << what;
        Bytes now = users_bytes();
        Bytes with_33 = after;
        put_level(with_33, 33, 3333);
        EXPECT_TRUE(now == after || now == with_33) << what << ": the journal's write is not whole";
    }
};

void replay_at_start()
{
    JournalReplay replay;
    replay_journal(replay);
}

void replay_at_a_write()
{
    set_security_level(33, 3333);
    write_users();
}

TEST_F(CutOffReplay, ReplayAtStartUpCutOffAtEveryCall)
{
    for (const bool power : {false, true}) {
        int n = 1;
        for (; n < 200; ++n) {
            const int status =
                cut_replay([n, power] { power ? power_loss_at_call(n) : stop_at_call(n); }, replay_at_start);
            if (status == 0) break;
            ASSERT_EQ(status, CRASH_STATUS) << "call " << n;
            check_finished(std::string(power ? "power lost" : "killed") + " at call " + std::to_string(n));
        }
        EXPECT_GT(n, 8) << "the replay makes fewer calls than its protocol has";
    }
}

TEST_F(CutOffReplay, HotJournalAtAWriteCutOffAtEveryCall)
{
    for (const bool power : {false, true}) {
        int n = 1;
        for (; n < 300; ++n) {
            const int status = cut_replay([n, power] { power ? power_loss_at_call(n) : stop_at_call(n); },
                                          replay_at_a_write);
            if (status == 0) break;
            ASSERT_EQ(status, CRASH_STATUS) << "call " << n;
            check_finished(std::string(power ? "power lost" : "killed") + " at call " + std::to_string(n));
        }
        EXPECT_GT(n, 15) << "the write makes fewer calls than its protocol has";
    }
}

}  // namespace
