// Write Users cut off at any point: a child process runs the write of a board of many runs and
// ends in the middle of a write call (half its bytes moved), or is killed at a random moment; the
// next start finishes the write from the journal. Every record is then old or new, never a mix,
// and the file is the one the uninterrupted write gives (or, cut off before the journal was
// whole, the file as it was).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "data/record_runs.hpp"
#include "data/write_journal.hpp"
#include "data/write_tables.hpp"
#include "data/write_users.hpp"
#include "data_dir.hpp"
#include "soundness/soundness_checks.hpp"
#include "support/data_state.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"

namespace {

constexpr std::size_t R = USER_RECORD_SIZE;

// Mark All, then a change in every record but every seventh: flags and levels both.
void operator_session()
{
    for (int i = 0; i <= users.last_user; ++i) {
        fixture_marks()[i] = MARK_ON;
        if (i % 7 == 0) continue;
        set_flag_byte(i, i % 4, uint8_t(flag_byte(i, i % 4) ^ (1u << (i % 8))));
        if (i % 3 == 0) set_security_level(i, int16_t(i % 32001));
        fixture_marks()[i] |= MARK_CHANGED;
    }
    users.users_dirty = 1;
}

// A few lone records changed on a board of 200: spans inside a sector (5, 40, 120 and 121, a short
// run), one marked only (90), and spans across a sector boundary (64, 145), which alone need the
// journal synced.
const int FEW_CHANGED[] = {5, 40, 64, 120, 121, 145};

void few_records_session()
{
    for (int i : FEW_CHANGED) {
        set_flag_byte(i, 2, uint8_t(flag_byte(i, 2) ^ 0x24));
        set_security_level(i, int16_t(3000 + i));
        fixture_marks()[i] |= MARK_CHANGED;
    }
    fixture_marks()[90] |= MARK_ON;
    users.users_dirty = 1;
}

class CrashedWrite : public DataDirTest {
protected:
    // Enough records for several runs and a journal of several buffers, every one due.
    int board_users = 3 * RUN_RECORDS + 123;
    void (*session)() = operator_session;

    void SetUp() override
    {
        DataDirTest::SetUp();
        configure();
        board = make_board(board_users, 9000);
        original = users_file_bytes(board);
        // The uninterrupted write.
        load_board(board);
        session();
        ASSERT_EQ(write_users(), 1);
        written = users_bytes();
        ASSERT_NE(written, original);
        reset_data_state();
        reset_file_io();
    }

    virtual void configure() {}

    // A child loads the board, makes the changes and writes, with `arm` deciding how it ends.
    // Returns the child's status.
    // Kills the child `delay` microseconds into its write, then reaps it; whether it had ended by
    // itself first.
    static bool killed_after(int child, useconds_t delay)
    {
        usleep(delay);
        kill(child, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFEXITED(status);
    }

    template <typename Arm>
    int run_child(Arm arm)
    {
        EXPECT_TRUE(write_file_bytes(users_bbs_path(dir), original));
        std::remove(JOURNAL_FILE_NAME);
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            reset_data_state();
            reset_file_io();
            file_io_log.recording = false;
            if (!load_data_state()) _exit(2);
            session();
            arm();
            const char go = 'g';
            if (write(ready[1], &go, 1) != 1) _exit(3);
            _exit(write_users() == 1 ? 0 : 4);
        }
        close(ready[1]);
        char go = 0;
        const bool started = read(ready[0], &go, 1) == 1;
        close(ready[0]);
        return started ? child : -child;
    }

    // The next start: USERS.BBS opened, the journal put in, the file read back.
    Bytes next_start(bool& replayed)
    {
        reset_data_state();
        reset_file_io();
        EXPECT_TRUE(open_users_file());
        users.last_user = int(users_file_length() / long(R)) - 1;
        EXPECT_TRUE(allocate_write_tables());
        JournalReplay replay;
        EXPECT_TRUE(replay_journal(replay));
        EXPECT_EQ(users_not_written(replay.not_written), 0);
        EXPECT_FALSE(file_exists(dir + "/" + JOURNAL_FILE_NAME));
        replayed = replay.found;
        return users_bytes();
    }

    // Every record old or new.
    void expect_whole_records(const Bytes& now, const std::string& what)
    {
        ASSERT_EQ(now.size(), original.size()) << what;
        for (std::size_t i = 0; i * R < now.size(); ++i) {
            const bool old_record = std::memcmp(now.data() + i * R, original.data() + i * R, R) == 0;
            const bool new_record = std::memcmp(now.data() + i * R, written.data() + i * R, R) == 0;
            ASSERT_TRUE(old_record || new_record) << what << ": record " << i << " is torn";
        }
    }

    std::vector<user_record> board;
    Bytes original, written;
};

TEST_F(CrashedWrite, CutOffInTheMiddleOfEveryWriteCall)
{
    bool reached_records = false;
    for (int at = 1;; ++at) {
        const std::string what = "cut off in byte write #" + std::to_string(at);
        const int child = run_child([at] { crash_at_write(at); });
        ASSERT_GT(child, 0) << what;
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << what;
        if (WEXITSTATUS(status) == 0) {
            // Past the last write call: the write was whole, nothing is left to finish.
            bool replayed = true;
            EXPECT_EQ(next_start(replayed), written) << what;
            EXPECT_FALSE(replayed);
            EXPECT_TRUE(reached_records);
            break;
        }
        ASSERT_EQ(WEXITSTATUS(status), CRASH_STATUS) << what;
        const Bytes left = users_bytes();
        if (left != original) reached_records = true;
        bool replayed = false;
        const Bytes now = next_start(replayed);
        expect_whole_records(now, what);
        // A journal cut off itself was never whole: no record had been written, none is.
        EXPECT_EQ(now, replayed ? written : original) << what;
        if (left != original) {
            EXPECT_TRUE(replayed) << what;
        }
        ASSERT_LT(at, 200) << "the write never got to its end";
    }
}

TEST_F(CrashedWrite, KilledAtRandomMoments)
{
    std::mt19937 rng(12345);
    int finished = 0, replays = 0;
    for (int round = 0; round < 12; ++round) {
        const std::string what = "kill #" + std::to_string(round);
        const int child = run_child([] {});
        ASSERT_GT(child, 0) << what;
        // From the moment the write starts, up to about the time it takes.
        const useconds_t delay = useconds_t(rng() % 12000);
        if (killed_after(child, delay)) ++finished;
        bool replayed = false;
        const Bytes now = next_start(replayed);
        replays += replayed;
        expect_whole_records(now, what + " after " + std::to_string(delay) + " us");
        EXPECT_TRUE(now == written || now == original) << what;
        if (replayed) {
            EXPECT_EQ(now, written) << what;
        }
    }
    std::printf("random kills: %d replayed, %d finished before the kill\n", replays, finished);
}

// The ending signals wait for the write: a SIGTERM sent while it runs ends the process only once
// the records are synced and the journal is gone.
TEST_F(CrashedWrite, TerminationSignalWaitsUntilTheWriteIsDone)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), original));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        reset_data_state();
        reset_file_io();
        file_io_log.recording = false;
        if (!load_data_state()) _exit(2);
        operator_session();
        // The signal arrives during the write: sent by the write's own first record lock.
        static int sent = 0;
        file_io_log.before_op = [](FileOpKind kind) {
            if (kind == FileOpKind::lock && sent++ == 0) raise(SIGTERM);
        };
        write_users();
        _exit(0);  // not reached: the held signal ends the process once released
    }
    close(ready[1]);
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(users_bytes(), written);
    EXPECT_FALSE(journal_holds_changes(dir));
}

// A journal that is not whole is no journal: it is removed and no record is touched. A whole one
// is put in.
TEST_F(CrashedWrite, OnlyAWholeJournalIsPutIn)
{
    // A whole journal: the child ends just before its first record write.
    const int child = run_child([] {
        file_io_log.before_op = [](FileOpKind kind) {
            if (kind == FileOpKind::pwrite) _exit(CRASH_STATUS);
        };
    });
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), CRASH_STATUS);
    ASSERT_EQ(users_bytes(), original);
    const Bytes whole = read_file_bytes(dir + "/" + JOURNAL_FILE_NAME);
    ASSERT_GT(whole.size(), 48u);

    struct Variant {
        const char* what;
        Bytes journal;
        bool put_in;
    };
    Bytes flipped = whole;
    flipped[flipped.size() / 2] ^= 0x01;
    Bytes longer = whole;
    longer.push_back(0);
    std::mt19937 rng(5);
    Bytes noise(whole.size());
    for (uint8_t& b : noise) b = uint8_t(rng());
    const Variant variants[] = {
        {"whole", whole, true},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1), false},
        {"half", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)), false},
        {"one bit flipped", flipped, false},
        {"a byte too many", longer, false},
        {"noise", noise, false},
        {"empty", Bytes(), false},
    };
    for (const Variant& v : variants) {
        ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), original));
        ASSERT_TRUE(write_file_bytes(dir + "/" + JOURNAL_FILE_NAME, v.journal));
        bool replayed = !v.put_in;
        const Bytes now = next_start(replayed);
        EXPECT_EQ(replayed, v.put_in) << v.what;
        EXPECT_EQ(now, v.put_in ? written : original) << v.what;
    }

    // Start-up puts it in before loading and says so; a record gone since is counted.
    reset_data_state();
    Bytes shorter(original.begin(), original.end() - long(R));
    ASSERT_TRUE(write_file_bytes(users_bbs_path(dir), shorter));
    ASSERT_TRUE(write_file_bytes(dir + "/" + JOURNAL_FILE_NAME, whole));
    reset_all_state();
    ASSERT_EQ(run_start_up(3), -1);
    const std::vector<std::string> lines = message_lines();
    EXPECT_EQ(lines[1], "  Unfinished Write Users redone");
    EXPECT_EQ(lines[2], "  1 user not written:");
    EXPECT_EQ(lines[3], "  gone from USERS.BBS");
    EXPECT_FALSE(file_exists(dir + "/" + JOURNAL_FILE_NAME));
    EXPECT_EQ(Bytes(fixture_user_table(), fixture_user_table() + shorter.size()),
              Bytes(written.begin(), written.end() - long(R)));
    EXPECT_EQ(users.users_dirty, 0);
    reset_all_state();
}

// The write of a few lone records, each as its span: every changed one is journaled. With only
// spans inside one sector the journal is not synced (SmallWriteInsideSectors); that changes
// nothing for a crash of the process, after which the next start finishes the write all the same.
class CrashedSmallWrite : public CrashedWrite {
protected:
    void configure() override
    {
        board_users = 200;
        session = few_records_session;
    }

    // What the write leaves before the next start: the spans inside one sector are written in
    // ascending order, each whole, so those records are whole and the new ones the first of them:
    // a power loss that took the journal would leave that.
    void expect_whole_in_sectors(const Bytes& left, const std::string& what)
    {
        ASSERT_EQ(left.size(), original.size()) << what;
        bool old_seen = false;
        for (int i = 0; i < board_users; ++i) {
            if (!span_in_one_sector(i)) continue;
            const bool is_old = std::memcmp(left.data() + i * R, original.data() + i * R, R) == 0;
            const bool is_new = std::memcmp(left.data() + i * R, written.data() + i * R, R) == 0;
            ASSERT_TRUE(is_old || is_new) << what << ": record " << i << " torn inside one sector";
            if (is_new && !is_old) {
                EXPECT_FALSE(old_seen) << what << ": record " << i << " new after an old one";
            } else if (is_old && !is_new) {
                old_seen = true;
            }
        }
    }

    // The next start as the program makes it: start-up puts the journal in and says so.
    Bytes start_again(bool& redone, const std::string& what)
    {
        reset_data_state();
        reset_all_state();
        EXPECT_EQ(run_start_up(3), -1) << what;
        const std::vector<std::string> lines = message_lines();
        redone = false;
        for (const std::string& line : lines) {
            if (line == "  Unfinished Write Users redone") redone = true;
            EXPECT_EQ(line.find("not written"), std::string::npos) << what << ": " << line;
        }
        EXPECT_FALSE(file_exists(dir + "/" + JOURNAL_FILE_NAME)) << what;
        const Bytes now = users_bytes();
        EXPECT_EQ(Bytes(fixture_user_table(), fixture_user_table() + now.size()), now) << what;
        EXPECT_EQ(users.users_dirty, 0) << what;
        reset_all_state();
        return now;
    }
};

TEST_F(CrashedSmallWrite, SmallWriteInsideSectorsLeavesTheJournalUnsynced)
{
    // The same write, without 64 and 145: every span inside one sector; the session's first.
    reset_data_state();
    reset_file_io();
    std::remove((dir + "/" + JOURNAL_FILE_NAME).c_str());
    load_board(board);
    for (int i : {5, 40, 120}) {
        set_security_level(i, int16_t(3000 + i));
        fixture_marks()[i] |= MARK_CHANGED;
    }
    users.users_dirty = 1;
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(file_op_count(FileOpKind::open), 2) << "the journal looked for and made";
    EXPECT_EQ(file_op_count(FileOpKind::truncate), 0) << "the journal cut, not written over";
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(file_op_count(FileOpKind::sync_dir), 0);
    const std::vector<FileOp> syncs = file_ops(FileOpKind::sync);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].stream, users.users_file);
}

TEST_F(CrashedSmallWrite, CutOffInTheMiddleOfEveryWriteCall)
{
    ASSERT_FALSE(span_in_one_sector(64));
    ASSERT_FALSE(span_in_one_sector(145));
    for (const bool sector_done : {false, true}) {
        bool reached_records = false;
        for (int at = 1;; ++at) {
            const std::string what =
                std::string(sector_done ? "a span write done whole" : "a span write not done") +
                ", cut off in byte write #" + std::to_string(at);
            const int child = run_child([at, sector_done] {
                crash_at_write(at);
                file_io_log.crash_moves_sector = sector_done;
            });
            ASSERT_GT(child, 0) << what;
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << what;
            if (WEXITSTATUS(status) == 0) {
                bool redone = true;
                EXPECT_EQ(start_again(redone, what), written) << what;
                EXPECT_FALSE(redone) << what;
                EXPECT_TRUE(reached_records);
                break;
            }
            ASSERT_EQ(WEXITSTATUS(status), CRASH_STATUS) << what;
            const Bytes left = users_bytes();
            if (left != original) reached_records = true;
            expect_whole_in_sectors(left, what);
            // The journal's emptying, a write over its head mark, is the last write call: done
            // whole before the cut, it leaves the write finished and nothing to put in.
            const bool emptied = at > 1 && !journal_holds_changes(dir);
            if (emptied) {
                EXPECT_TRUE(sector_done) << what;
                EXPECT_EQ(left, written) << what;
            }
            bool redone = false;
            const Bytes now = start_again(redone, what);
            // The journal is the first write call: cut off in it, it is not whole and nothing was
            // written; cut off in any later one, it is put in and the write is finished.
            EXPECT_EQ(redone, at > 1 && !emptied) << what;
            EXPECT_EQ(now, at > 1 ? written : original) << what;
            if (at == 1) {
                EXPECT_EQ(left, original) << what;
            }
            ASSERT_LT(at, 40) << "the write never got to its end";
        }
    }
}

TEST_F(CrashedSmallWrite, KilledAtRandomMoments)
{
    std::mt19937 rng(777);
    int redone_count = 0, finished = 0, untouched = 0;
    for (int round = 0; round < 16; ++round) {
        const std::string what = "kill #" + std::to_string(round);
        const int child = run_child([] {});
        ASSERT_GT(child, 0) << what;
        const useconds_t delay = useconds_t(rng() % 4000);
        if (killed_after(child, delay)) ++finished;
        const std::string at = what + " after " + std::to_string(delay) + " us";
        const Bytes left = users_bytes();
        expect_whole_in_sectors(left, at);
        bool redone = false;
        const Bytes now = start_again(redone, at);
        redone_count += redone;
        // Finished by the next start, or never begun (killed before its journal was whole).
        if (redone) {
            EXPECT_EQ(now, written) << at;
        } else {
            EXPECT_EQ(now, left) << at << ": changed without a journal put in";
            EXPECT_TRUE(now == written || now == original) << at << ": a write left half done";
            untouched += now == original;
        }
    }
    std::printf(
        "random kills of a small write: %d redone, %d before any record, %d finished before the kill\n",
        redone_count, untouched, finished);
}

}  // namespace
