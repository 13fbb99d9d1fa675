// The journal over a whole session: one file, made at the first write with a change and kept empty
// between writes, shared with another ufedit on the board, removed by the last run to end; a
// journal left to the page cache put in only within the boot it was written in.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/write_journal.hpp"
#include "data/write_users.hpp"
#include "data_dir.hpp"
#include "other_ufedit.hpp"

namespace {

constexpr int BOARD_USERS = 80;
constexpr int LONE = 3;     // its span inside one sector: a journal left to the page cache
constexpr int ACROSS = 64;  // its span across a sector boundary: a synced journal

void change_level(int i, int16_t level)
{
    set_security_level(i, level);
    record_user_change(i);
}

int16_t level_in(const Bytes& file, int i)
{
    const std::size_t at = std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET;
    return int16_t(uint16_t(file[at] | file[at + 1] << 8));
}

class SessionJournal : public DataDirTest {
protected:
    std::string journal_path() const { return dir + "/" + JOURNAL_FILE_NAME; }

    // A write whose first record lock fails: the journal of the change stays, complete, as a
    // crash after it would leave it. The session then ends as a killed process's would.
    void leave_cut_off_write(int record, int16_t level)
    {
        load_board(make_board(BOARD_USERS, 51));
        change_level(record, level);
        fail_file_op(FileOpKind::lock, 2);
        ASSERT_EQ(write_users(), 0);
        ASSERT_TRUE(journal_holds_changes(dir));
        reset_data_state();
        reset_file_io();
    }

    // USERS.BBS opened again, as a start-up does before it looks for a journal.
    void open_again()
    {
        ASSERT_TRUE(load_data_state());
        reset_file_io();
    }
};

TEST_F(SessionJournal, MadeOnceKeptEmptyAndRemovedAtTheEnd)
{
    load_board(make_board(BOARD_USERS, 50));
    struct Step {
        const char* what;
        int record;
        int opens;      // the look for the journal and its making, at the first write only
        int syncs;      // of the journal: a synced one before the records and after its cut
        int dir_syncs;  // the folder: once, for the name of the file, at the first synced journal
    };
    const Step steps[] = {
        {"first write, unsynced journal: the file is made", LONE, 2, 0, 0},
        {"second write, unsynced: the same file", LONE + 1, 0, 0, 0},
        {"first synced journal: the folder synced for the file's name", ACROSS, 0, 2, 1},
        {"second synced journal: the name is on the disk already", ACROSS, 0, 2, 0},
    };
    int16_t level = 500;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        reset_file_io();
        change_level(s.record, ++level);
        ASSERT_EQ(write_users(), 1);
        EXPECT_EQ(level_in(users_bytes(), s.record), level);
        EXPECT_EQ(file_op_count(FileOpKind::open), s.opens);
        int journal_syncs = 0;
        for (const FileOp& op : file_ops(FileOpKind::sync))
            if (op.path == JOURNAL_FILE_NAME) ++journal_syncs;
        EXPECT_EQ(journal_syncs, s.syncs);
        EXPECT_EQ(file_op_count(FileOpKind::sync_dir), s.dir_syncs);
        EXPECT_EQ(file_op_count(FileOpKind::remove), 0);
        EXPECT_TRUE(file_exists(journal_path()));
        EXPECT_FALSE(journal_holds_changes(dir));
    }
    close_data_files();
    EXPECT_FALSE(file_exists(journal_path())) << "left behind at the end of the session";
}

// Where the system tells no boot identity, a journal cannot be tied to its boot: every journal
// is then synced, as one whose write could tear, and is put in after any boot.
TEST_F(SessionJournal, WithoutABootIdentityEveryJournalIsSynced)
{
    load_board(make_board(BOARD_USERS, 55));
    file_io_log.no_boot_id = true;
    change_level(LONE, 321);
    static Bytes journal_at_write;
    journal_at_write.clear();
    file_io_log.before_op = [](FileOpKind kind) {
        if (kind == FileOpKind::pwrite && journal_at_write.empty())
            journal_at_write = read_file_bytes(JOURNAL_FILE_NAME);
    };
    ASSERT_EQ(write_users(), 1);
    file_io_log.before_op = nullptr;
    ASSERT_GE(journal_at_write.size(), 8u);
    EXPECT_EQ(std::string(journal_at_write.begin(), journal_at_write.begin() + 8), "UFEDJRNL");
    int journal_syncs = 0;
    for (const FileOp& op : file_ops(FileOpKind::sync))
        if (op.path == JOURNAL_FILE_NAME) ++journal_syncs;
    EXPECT_EQ(journal_syncs, 2) << "before the records and after the emptying";
    EXPECT_EQ(level_in(users_bytes(), LONE), 321);
}

// A journal shorter than the one before it in the file: the bytes past its end go before any
// record is written, so that a write cut off then is finished from it at the next start.
TEST_F(SessionJournal, ShorterJournalThanTheLastIsWholeOnItsOwn)
{
    load_board(make_board(BOARD_USERS, 54));
    for (int i : {LONE, LONE + 2, LONE + 4}) change_level(i, int16_t(100 + i));
    ASSERT_EQ(write_users(), 1);
    const std::size_t longer = read_file_bytes(journal_path()).size();
    change_level(LONE + 2, 4321);
    reset_file_io();
    fail_file_op(FileOpKind::lock, 2);  // the first record's lock: cut off after the journal
    ASSERT_EQ(write_users(), 0);
    const Bytes journal = read_file_bytes(journal_path());
    EXPECT_LT(journal.size(), longer);
    EXPECT_EQ(journal.size(), 24u + 24u + 24u) << "the head with the boot, one entry, the tail";
    reset_data_state();
    reset_file_io();
    open_again();
    JournalReplay replay;
    EXPECT_TRUE(replay_journal(replay));
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(level_in(users_bytes(), LONE + 2), 4321);
}

// While another ufedit has the board open, the file may be its journal too: it stays. The last
// run to end removes it, also one that never wrote a journal of its own.
TEST_F(SessionJournal, LastRunOnTheBoardRemovesIt)
{
    load_board(make_board(BOARD_USERS, 52));
    change_level(LONE, 42);
    ASSERT_EQ(write_users(), 1);
    {
        OtherUfedit other(dir);
        ASSERT_GE(other.fd, 0);
        close_data_files();
        EXPECT_TRUE(file_exists(journal_path())) << "removed under another ufedit";
    }
    reset_data_state();
    open_again();
    close_data_files();
    EXPECT_FALSE(file_exists(journal_path()));
}

// The file removed (or replaced) between two writes: the next write journals into the file of
// that name, not into the one it still has open, so that a crash would find its journal.
TEST_F(SessionJournal, JournalRemovedBetweenWritesIsMadeAgain)
{
    load_board(make_board(BOARD_USERS, 53));
    change_level(LONE, 1);
    ASSERT_EQ(write_users(), 1);
    ASSERT_EQ(std::remove(journal_path().c_str()), 0);
    static bool named_journal_held_changes;
    named_journal_held_changes = false;
    file_io_log.before_op = [](FileOpKind kind) {
        if (kind == FileOpKind::pwrite && !named_journal_held_changes)
            named_journal_held_changes = journal_holds_changes(".");
    };
    change_level(LONE, 2);
    ASSERT_EQ(write_users(), 1);
    file_io_log.before_op = nullptr;
    EXPECT_TRUE(named_journal_held_changes) << "the journal of the write not under its name";
    EXPECT_EQ(level_in(users_bytes(), LONE), 2);
    EXPECT_TRUE(file_exists(journal_path()));
}

// At start-up: a journal left to the page cache is put in within the boot that wrote it, and
// dropped after a reboot, when what reached the disk of it may be older than later writes; a
// synced one is put in after any boot.
TEST_F(SessionJournal, PageCacheJournalIsPutInOnlyWithinItsBoot)
{
    struct Case {
        const char* what;
        int record;
        bool reboot;
        bool put_in;
    };
    const Case cases[] = {
        {"unsynced journal, same boot", LONE, false, true},
        {"unsynced journal after a reboot", LONE, true, false},
        {"synced journal, same boot", ACROSS, false, true},
        {"synced journal after a reboot", ACROSS, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        reset_file_io();
        std::remove(journal_path().c_str());
        leave_cut_off_write(c.record, 3210);
        const Bytes before = users_bytes();
        ASSERT_NE(level_in(before, c.record), 3210);
        open_again();
        if (c.reboot) pretend_reboot();

        JournalReplay replay;
        EXPECT_TRUE(replay_journal(replay));
        EXPECT_EQ(replay.found, c.put_in);
        EXPECT_EQ(level_in(users_bytes(), c.record), c.put_in ? 3210 : level_in(before, c.record));
        EXPECT_FALSE(file_exists(journal_path())) << "a journal left after start-up";
    }
}

// A start while another ufedit has the board open: a complete journal left by a third, cut-off
// write is put in, then emptied rather than removed, since the other run may share the file.
TEST_F(SessionJournal, StartBesideAnotherUfeditEmptiesWhatItPutIn)
{
    leave_cut_off_write(LONE, 777);
    open_again();
    OtherUfedit other(dir);
    ASSERT_GE(other.fd, 0);
    JournalReplay replay;
    EXPECT_TRUE(replay_journal(replay));
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(level_in(users_bytes(), LONE), 777);
    EXPECT_TRUE(file_exists(journal_path()));
    EXPECT_FALSE(journal_holds_changes(dir));
}

// What a write finds in the file before it writes its own journal there: bytes of a journal cut
// off before its end, or one of an earlier boot, are written over; the complete journal of
// another run's cut-off write is left for the next start, and the write waits for it as for a
// lock, then counts its users as locked.
TEST_F(SessionJournal, WriteLooksAtWhatTheFileHolds)
{
    struct Case {
        const char* what;
        bool complete;
        bool reboot;
        bool written;
    };
    const Case cases[] = {
        {"a journal cut off before its end", false, false, true},
        {"a complete unsynced journal of an earlier boot", true, true, true},
        {"a complete journal of this boot", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        reset_file_io();
        std::remove(journal_path().c_str());
        leave_cut_off_write(LONE, 900);
        if (!c.complete) {
            Bytes cut = read_file_bytes(journal_path());
            cut.resize(cut.size() - 5);
            ASSERT_TRUE(write_file_bytes(journal_path(), cut));
        }
        const Bytes journal_before = read_file_bytes(journal_path());
        const int16_t level_before = level_in(users_bytes(), LONE + 1);
        open_again();
        if (c.reboot) pretend_reboot();
        change_level(LONE + 1, 901);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(write_users(), 1);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(level_in(users_bytes(), LONE + 1), c.written ? 901 : level_before);
        if (c.written) {
            EXPECT_EQ(users.users_dirty, 0);
            EXPECT_FALSE(journal_holds_changes(dir));
        } else {
            EXPECT_EQ(users_write_report.locked, 1);
            EXPECT_EQ(users.users_dirty, 1);
            EXPECT_GE(waited, 1.5);
            EXPECT_EQ(read_file_bytes(journal_path()), journal_before) << "another run's journal changed";
        }
    }
}

}  // namespace
