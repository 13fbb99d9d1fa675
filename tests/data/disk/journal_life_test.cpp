// The journal through a board's ordinary life: two accounts taking turns, a pack between writes,
// a lock held through a replay, a write that fails half way, a journal of another version, and
// the checks each rule of the write depends on. Each test is named for the rule it guards.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/disk/files.hpp"
#include "data/disk/unwritten.hpp"
#include "journal_fixture.hpp"

namespace {

using namespace journal_fixture;

constexpr unsigned OTHER_ACCOUNT = 65534;

Bytes journal_bytes(const std::string& dir) { return read_file_bytes(dir + "/USERS.BBS.journal"); }

// The board's lock on record i, from a descriptor of its own (closed by the caller).
int board_locks_record(const std::string& dir, int i)
{
    const int fd = open(users_bbs_path(dir).c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = long(i) * R;
    lock.l_len = R;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

class JournalLife : public Journal {
public:
    // As in_child, but the session runs as `uid` (group the same), the board's own account.
    int in_child_as(unsigned uid, const std::function<void()>& session)
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
                _exit(3);
            reset_data_state();
            if (!load_data_state()) _exit(2);
            reset_file_io();
            file_io_log.recording = false;
            session();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The board folder and its files given to the other account, as a board's own folder is.
    void give_board_to(unsigned uid)
    {
        for (const std::string& path : {dir, users_bbs_path(dir), flags_bbs_path(dir)})
            ASSERT_EQ(chown(path.c_str(), uid, uid), 0) << path;
    }
};

// Rule 1: root and the board's account take turns on one board folder of that account's: every
// write of either is journaled, and a write of either cut off is finished by the other's next
// start.
TEST_F(JournalLife, OneJournalForEveryAccount)
{
    if (geteuid() != 0) GTEST_SKIP() << "taking turns with another account needs root";
    auto board = make_board(BOARD, 80);
    for (int i : {2, 12, 22, 32}) set_record_level(board[i], 20);
    load_board(board);
    give_board_to(OTHER_ACCOUNT);
    reset_data_state();
    ASSERT_TRUE(load_data_state());

    // Root first: the journal it makes is the board account's, with USERS.BBS's bits.
    set_security_level(1, 11);
    ASSERT_EQ(write_users(), 1);
    EXPECT_FALSE(users_write_report.without_journal);
    struct stat made {};
    ASSERT_EQ(stat(journal_path().c_str(), &made), 0);
    struct stat users_file {};
    ASSERT_EQ(stat(users_bbs_path(dir).c_str(), &users_file), 0);
    EXPECT_EQ(made.st_uid, OTHER_ACCOUNT);
    EXPECT_EQ(made.st_mode & 0777, users_file.st_mode & 0666);

    // The board's account next: it journals too.
    static bool journaled;
    journaled = false;
    ASSERT_EQ(in_child_as(OTHER_ACCOUNT,
                          [] {
                              set_security_level(3, 33);
                              journaled = write_users() == 1 && !users_write_report.without_journal;
                              _exit(journaled ? 0 : 4);
                          }),
              0)
        << "the board's account wrote without a journal";

    // The other order: the account's journal made afresh, then root's write uses it.
    ASSERT_EQ(std::remove(journal_path().c_str()), 0);
    ASSERT_EQ(in_child_as(OTHER_ACCOUNT,
                          [] {
                              set_security_level(4, 44);
                              _exit(write_users() == 1 ? 0 : 4);
                          }),
              0);
    reset_data_state();
    ASSERT_TRUE(load_data_state());
    set_security_level(5, 55);
    ASSERT_EQ(write_users(), 1);
    EXPECT_FALSE(users_write_report.without_journal) << journal_trust_words(users_write_report.left_alone);

    // The account's write of four users cut off after its first record: root's next start
    // finishes it.
    ASSERT_EQ(in_child_as(OTHER_ACCOUNT,
                          [] {
                              for (int i : {2, 12, 22, 32}) set_security_level(i, 99);
                              crash_at_write(4);  // the entries, the head, the first record, then cut
                              write_users();
                          }),
              CRASH_STATUS);
    ASSERT_EQ(level_in(users_bytes(), 2), 99);
    ASSERT_EQ(level_in(users_bytes(), 12), 20);
    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    for (int i : {2, 12, 22, 32}) EXPECT_EQ(level_in(users_bytes(), i), 99) << "user " << i;
    EXPECT_FALSE(journal_holds_changes(dir));
}

// Rule 1: a journal this user may not write is named so, not as a folder that is not writable.
TEST_F(JournalLife, WithoutAJournalGivesTheTrueReason)
{
    load_board(make_board(BOARD, 81));
    plant_journal({level_entry(6, security_level(6), 66)});
    ASSERT_TRUE(restart().found);
    fail_file_op(FileOpKind::open_fd, 1, EACCES);  // the journal there, refused to this user
    set_security_level(7, 77);
    ASSERT_EQ(write_users(), 1);
    EXPECT_TRUE(users_write_report.without_journal);
    EXPECT_FALSE(users_write_report.folder_refused) << "the folder was writable";
    EXPECT_EQ(users_write_report.left_alone, JournalTrust::not_writable);
    // A journal that lets another group write it, where USERS.BBS does not, is not trusted.
    ASSERT_EQ(chown(journal_path().c_str(), geteuid(), getegid() + 1), 0);
    ASSERT_EQ(chmod(journal_path().c_str(), 0660), 0);
    set_security_level(8, 88);
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_write_report.left_alone, JournalTrust::others_write);
}

// Rule 2: a pack between writes never turns journaling off: the commit cuts the journal to its
// head, and an empty journal of any length is empty.
TEST_F(JournalLife, PackNeverTurnsJournalingOff)
{
    constexpr int USERS = 100;
    load_board(make_board(USERS, 82));
    for (int i = 0; i < USERS; ++i) set_security_level(i, int16_t(100 + i));
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(journal_bytes(dir).size(), std::size_t(JOURNAL_HEAD_BYTES))
        << "the journal keeps a longer write's size";
    // The packer cuts USERS.BBS to 99 records.
    ASSERT_EQ(truncate(users_bbs_path(dir).c_str(), long(USERS - 1) * R), 0);
    restart();
    set_security_level(3, 333);
    ASSERT_EQ(write_users(), 1);
    EXPECT_FALSE(users_write_report.without_journal) << journal_trust_words(users_write_report.left_alone);
    EXPECT_EQ(level_in(users_bytes(), 3), 333);
    // A zeroed journal longer than any of this board's, as an older build left it: empty.
    ASSERT_TRUE(write_file_bytes(journal_path(), Bytes(JOURNAL_HEAD_BYTES + 500 * JOURNAL_ENTRY_BYTES, 0)));
    set_security_level(4, 444);
    ASSERT_EQ(write_users(), 1);
    EXPECT_FALSE(users_write_report.without_journal) << journal_trust_words(users_write_report.left_alone);
    EXPECT_EQ(journal_bytes(dir).size(), std::size_t(JOURNAL_HEAD_BYTES));
}

// Rule 2: a hot journal whose entries point past a file a pack cut replays every entry that
// still fits and reports the rest.
TEST_F(JournalLife, PackAfterAKillStillFinishesTheWrite)
{
    constexpr int USERS = 100;
    load_board(make_board(USERS, 83));
    ASSERT_EQ(in_child([] {
                  for (int i = 50; i < USERS; ++i) set_security_level(i, 111);
                  crash_at_write(3);  // the journal whole and synced; no record written
                  write_users();
              }),
              CRASH_STATUS);
    ASSERT_EQ(truncate(users_bbs_path(dir).c_str(), long(USERS - 1) * R), 0);
    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(replay.left_alone, JournalTrust::trusted) << journal_trust_words(replay.left_alone);
    EXPECT_EQ(replay.not_written.gone, 1);
    for (int i = 50; i < USERS - 1; ++i) EXPECT_EQ(level_in(users_bytes(), i), 111) << "user " << i;
    EXPECT_FALSE(journal_holds_changes(dir));
}

// Rule 10: between the cut-off write and the replay the board packed its file (a user taken out
// of the middle, every later record one place down) or sorted it. Each entry whose record holds
// another user now is replayed where its user is, found by name; the entry of the user the pack
// took out fits no user and is put into a kept file, which the next start finds.
TEST_F(JournalLife, ReplayFindsUsersTheBoardMovedByName)
{
    constexpr int USERS = 40, TAKEN_OUT = 10;
    auto board = make_board(USERS, 85);
    for (int i = 0; i < USERS; ++i) {
        set_record_name(board[std::size_t(i)], "Moved User " + std::to_string(i));
        set_record_level(board[std::size_t(i)], int16_t(100 + i));
    }
    struct Case {
        const char* what;
        std::vector<int> order;  // the file's records afterwards, by their index before
    };
    std::vector<int> packed, sorted;
    for (int i = 0; i < USERS; ++i)
        if (i != TAKEN_OUT) packed.push_back(i);
    for (int i = USERS; i-- > 0;) sorted.push_back(i);
    for (const Case& c : {Case{"pack", packed}, Case{"sort", sorted}}) {
        SCOPED_TRACE(c.what);
        load_board(board);
        ASSERT_EQ(in_child([] {
                      set_security_level(TAKEN_OUT, 7000 + TAKEN_OUT);
                      for (int i = 20; i < 30; ++i) set_security_level(i, int16_t(7000 + i));
                      crash_at_write(3);  // the journal whole and synced; no record written
                      write_users();
                  }),
                  CRASH_STATUS);
        ASSERT_TRUE(journal_holds_changes(dir));
        // The board rewrites its file in place (the journal names it by device and inode).
        std::vector<user_record> now;
        for (const int i : c.order) now.push_back(board[std::size_t(i)]);
        ASSERT_TRUE(write_users_bbs(dir, now));

        const JournalReplay replay = restart();
        EXPECT_TRUE(replay.found);
        const bool took_out = c.order.size() < std::size_t(USERS);
        const Bytes file = users_bytes();
        for (int at = 0; at < int(c.order.size()); ++at) {
            const int was = c.order[std::size_t(at)];
            const bool changed = was == TAKEN_OUT || (was >= 20 && was < 30);
            EXPECT_EQ(level_in(file, at), changed ? 7000 + was : 100 + was)
                << "user " << was << " now at " << at;
            EXPECT_EQ(security_level(at), level_in(file, at)) << "memory of user " << was;
        }
        EXPECT_EQ(replay.found_by_name, took_out ? 10 : 11);
        EXPECT_EQ(replay.kept_aside, took_out ? 1 : 0);
        EXPECT_EQ(replay.not_written.other_user, took_out ? 1 : 0) << "told as fitting no user now";
        EXPECT_EQ(replay.kept, 0);
        EXPECT_FALSE(journal_holds_changes(dir));
        // The user taken out keeps the change in a kept file: the next start finds it there and,
        // the user still missing, keeps it.
        const UnwrittenReport kept = restore_unwritten();
        ASSERT_EQ(kept.files.size(), took_out ? 1u : 0u);
        if (took_out) {
            EXPECT_EQ(kept.files[0].not_found, 1);
            EXPECT_EQ(kept.files[0].restored, 0);
        }
        // The user back on the board (the operator restored an old copy): the kept change is
        // found by name and comes back, to be written.
        if (took_out) {
            ASSERT_TRUE(write_users_bbs(dir, board));
            restart();
            const UnwrittenReport back = restore_unwritten();
            ASSERT_EQ(back.files.size(), 1u);
            EXPECT_EQ(back.files[0].restored, 1);
            EXPECT_EQ(security_level(TAKEN_OUT), 7000 + TAKEN_OUT);
            ASSERT_EQ(write_users(), 1);
            EXPECT_EQ(level_in(users_bytes(), TAKEN_OUT), 7000 + TAKEN_OUT);
            unwritten_users_written();
        }
    }
}

// Rule 10: a user is found by name only where one user alone has the name: with two of that name
// after the board's sort, neither gets the entry, which is kept aside.
TEST_F(JournalLife, ReplayFindsNoUserWhoseNameIsNotTheirsAlone)
{
    constexpr int USERS = 40;
    auto board = make_board(USERS, 86);
    for (int i = 0; i < USERS; ++i) {
        set_record_name(board[std::size_t(i)], "Named User " + std::to_string(i));
        set_record_level(board[std::size_t(i)], int16_t(100 + i));
    }
    load_board(board);
    ASSERT_EQ(in_child([] {
                  set_security_level(20, 7020);
                  crash_at_write(3);
                  write_users();
              }),
              CRASH_STATUS);
    std::vector<user_record> now(board.rbegin(), board.rend());
    set_record_name(now[0], "Named User 20");  // the record that was user 39's
    ASSERT_TRUE(write_users_bbs(dir, now));

    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(replay.found_by_name, 0);
    EXPECT_EQ(replay.kept_aside, 1);
    const Bytes file = users_bytes();
    for (int at = 0; at < USERS; ++at)
        EXPECT_EQ(level_in(file, at), 100 + (USERS - 1 - at)) << "record " << at;
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(restore_unwritten().files.size(), 1u) << "the entry was dropped";
}

// Rule 3: a hot journal found by a write while the board holds one of its records' locks keeps
// that entry in the journal; the write's own user is written, and the leftover is counted once,
// as the journal's, never as the write's own.
TEST_F(JournalLife, EntryLeavesTheJournalOnlyWhenItsValuesAreOnDisk)
{
    auto board = make_board(BOARD, 84);
    set_record_level(board[30], 20);
    load_board(board);
    ASSERT_EQ(in_child([] {
                  set_security_level(30, 222);
                  crash_at_write(3);
                  write_users();
              }),
              CRASH_STATUS);
    const int lock = board_locks_record(dir, 30);
    ASSERT_GE(lock, 0);
    set_security_level(12, 1212);
    ASSERT_EQ(write_users(), 1);
    EXPECT_TRUE(users_write_report.redone);
    EXPECT_EQ(users_write_report.journal_kept, 1);
    EXPECT_EQ(users_write_report.replay.locked, 1);
    EXPECT_EQ(users_not_written(users_write_report), 0) << "the journal's entry counted as the write's";
    EXPECT_EQ(level_in(users_bytes(), 12), 1212);
    EXPECT_EQ(users.users_dirty, 0);
    EXPECT_TRUE(journal_holds_changes(dir)) << "the change was dropped from the disk";
    close(lock);
    // A kill now: the next start writes it.
    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(level_in(users_bytes(), 30), 222);
    EXPECT_EQ(level_in(users_bytes(), 12), 1212);
    EXPECT_FALSE(journal_holds_changes(dir));
}

// Rule 4: each touched flag is its own field in a replay: the board setting A1 itself after
// the cut never drops the operator's A2.
TEST_F(JournalLife, ReplayTakesEachTouchedFlagApart)
{
    auto board = make_board(BOARD, 85);
    set_record_flags(board[3], 0x00, 0, 0, 0);
    load_board(board);
    JournalEntry e = level_entry(3, security_level(3), security_level(3));
    e.touch = {};
    e.touch.flags[0] = 0x03;
    e.old_flags[0] = 0x00;
    e.new_flags[0] = 0x03;
    plant_journal({e});
    const uint8_t a1 = 0x01;
    board_writes(users_bbs_path(dir), 3L * R + FLAG_BYTES_OFFSET, &a1, 1);
    ASSERT_TRUE(restart().found);
    EXPECT_EQ(users_bytes()[3 * R + FLAG_BYTES_OFFSET], 0x03) << "A2 dropped";
}

// Rule 6 (the file's rule 9): a write puts bytes only into due records: a board that writes
// record 4 between the write's read and its write (without a lock) keeps its byte when users 2
// and 7 are written.
int pwrites_seen = 0;
std::string board_path;

void board_writes_record_4(FileOpKind kind)
{
    if (kind != FileOpKind::pwrite || ++pwrites_seen != 3) return;  // the journal's entries and head first
    const int fd = open(board_path.c_str(), O_RDWR);
    const uint8_t level[2] = {0x34, 0x12};
    if (fd >= 0 && pwrite(fd, level, 2, 4L * R + SECURITY_OFFSET) == 2) board_path.clear();
    if (fd >= 0) close(fd);
}

TEST_F(JournalLife, EachDueRecordIsWrittenAtItsOwnPlace)
{
    load_board(make_board(BOARD, 86));
    set_security_level(2, 22);
    set_security_level(7, 77);
    pwrites_seen = 0;
    board_path = users_bbs_path(dir);
    file_io_log.before_op = board_writes_record_4;
    ASSERT_EQ(write_users(), 1);
    file_io_log.before_op = nullptr;
    ASSERT_TRUE(board_path.empty()) << "the board did not write";
    EXPECT_EQ(level_in(users_bytes(), 4), 0x1234) << "the board's byte was undone";
    EXPECT_EQ(level_in(users_bytes(), 2), 22);
    EXPECT_EQ(level_in(users_bytes(), 7), 77);
    EXPECT_EQ(user_write_positions(), (std::vector<long>{2L * R, 7L * R}));
}

// Rule 7: the folder is synced with a journal file that was made, whatever the first write held
// (here no entry: its only touched user is under another name now).
TEST_F(JournalLife, FolderIsSyncedWheneverTheJournalIsNew)
{
    load_board(make_board(BOARD, 87));
    set_security_level(5, 55);
    const Bytes newcomer = make_record("Someone New", 9, 0);
    board_writes(users_bbs_path(dir), 5L * R, newcomer.data(), R);
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_write_report.other_user, 1);
    ASSERT_TRUE(file_exists(journal_path()));
    EXPECT_GE(file_op_count(FileOpKind::sync_dir), 1) << "the new journal's name never reached the disk";
}

// Rule 8: a journal of a format this build does not read is never overwritten or taken as
// empty: left alone at start-up with a line naming it, and Write Users writes nothing.
TEST_F(JournalLife, JournalOfAnotherFormatIsLeftAlone)
{
    load_board(make_board(BOARD, 88));
    Bytes other(JOURNAL_HEAD_BYTES + 3 * JOURNAL_ENTRY_BYTES, 0x5A);
    std::memcpy(other.data(), "UFEDJRN7", 8);
    ASSERT_TRUE(write_file_bytes(journal_path(), other));
    ASSERT_EQ(chmod(journal_path().c_str(), 0600), 0);
    const Bytes before = users_bytes();
    const JournalReplay replay = restart();
    EXPECT_EQ(replay.left_alone, JournalTrust::other_format);
    EXPECT_EQ(replay.other_format, '7');
    set_security_level(2, 22);
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_write_report.other_format, '7');
    EXPECT_EQ(users_bytes(), before);
    EXPECT_EQ(journal_bytes(dir), other);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(user_touch(2).level, 1) << "the change was dropped";
}

// Rule 8: a journal of the format an earlier build made (format 1: no entries' offset, the
// head's hash at byte 40) is read and replayed.
uint64_t fnv(uint64_t hash, const uint8_t* bytes, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 0x100000001b3ULL;
    return hash;
}

void put_u64(uint8_t* at, uint64_t value)
{
    for (int k = 0; k < 8; ++k) at[k] = uint8_t(value >> (8 * k));
}

TEST_F(JournalLife, JournalOfTheEarlierFormatIsReplayed)
{
    load_board(make_board(BOARD, 89));
    const JournalEntry e = level_entry(9, security_level(9), 999);
    Bytes file(JOURNAL_HEAD_BYTES + JOURNAL_ENTRY_BYTES, 0);
    uint8_t* entry = file.data() + JOURNAL_HEAD_BYTES;
    for (int k = 0; k < 4; ++k) entry[k] = uint8_t(uint32_t(e.index) >> (8 * k));
    put_u64(entry + 4, e.name_hash);
    entry[16] = 1;
    std::memcpy(entry + 17, e.old_flags, 4);
    entry[21] = uint8_t(uint16_t(e.old_level) & 0xFF);
    entry[22] = uint8_t(uint16_t(e.old_level) >> 8);
    std::memcpy(entry + 23, e.new_flags, 4);
    entry[27] = uint8_t(999 & 0xFF);
    entry[28] = uint8_t(999 >> 8);
    FioFileState state;
    ASSERT_EQ(fio_file_state(fio_descriptor(users.users_file), &state), 0);
    std::memcpy(file.data(), "UFEDJRN1", 8);
    put_u64(file.data() + 8, state.device);
    put_u64(file.data() + 16, state.inode);
    put_u64(file.data() + 24, 1);
    put_u64(file.data() + 32, fnv(0xcbf29ce484222325ULL, entry, JOURNAL_ENTRY_BYTES));
    put_u64(file.data() + 40, fnv(0xcbf29ce484222325ULL, file.data(), 40));
    ASSERT_TRUE(write_file_bytes(journal_path(), file));
    ASSERT_EQ(chmod(journal_path().c_str(), 0600), 0);
    EXPECT_TRUE(restart().found);
    EXPECT_EQ(level_in(users_bytes(), 9), 999);
}

// Rule 9: every size, hash and order read from the journal is checked: entries out of order are
// refused, a journal whose entries' hash disagrees (not whole on the disk) or whose count
// reaches past the file is no journal, and none of them puts anything in.
TEST_F(JournalLife, JournalSizesHashesAndOrderAreChecked)
{
    struct Case {
        const char* what;
        std::function<void(JournalLife&)> spoil;
        bool bad;  // refused as entries no write makes (else: taken as no journal)
    };
    const Case cases[] = {
        {"entries out of order",
         [](JournalLife& t) {
             t.plant_journal(
                 {t.level_entry(6, security_level(6), 606), t.level_entry(3, security_level(3), 303)});
         },
         true},
        {"an entry's byte changed",
         [](JournalLife& t) {
             t.plant_journal(
                 {t.level_entry(3, security_level(3), 303), t.level_entry(6, security_level(6), 606)});
             const uint8_t other = 0x30;  // the first entry's new level: 303 becomes 304
             board_writes(t.journal_path(), JOURNAL_HEAD_BYTES + 27, &other, 1);
         },
         false},
        {"a count past the file's end",
         [](JournalLife& t) {
             t.plant_journal(
                 {t.level_entry(3, security_level(3), 303), t.level_entry(6, security_level(6), 606)});
             ASSERT_EQ(truncate(t.journal_path().c_str(), JOURNAL_HEAD_BYTES + JOURNAL_ENTRY_BYTES), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        std::remove(journal_path().c_str());
        load_board(make_board(BOARD, 90));
        const Bytes before = users_bytes();
        c.spoil(*this);
        const JournalReplay replay = restart();
        EXPECT_FALSE(replay.found);
        EXPECT_EQ(replay.left_alone, c.bad ? JournalTrust::bad_entries : JournalTrust::trusted);
        EXPECT_EQ(users_bytes(), before);
    }
}

// Rule 9: USERS.BBS with a second name in a folder that others may change is refused, as a
// symbolic link there is.
TEST_F(JournalLife, UsersBbsWithOtherNamesInAnOpenFolderIsRefused)
{
    load_board(make_board(BOARD, 91));
    reset_data_state();
    ASSERT_EQ(link(users_bbs_path(dir).c_str(), (dir + "/OTHER.NAME").c_str()), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    errno = 0;
    EXPECT_FALSE(open_users_file());
    EXPECT_EQ(errno, EMLINK);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    EXPECT_TRUE(open_users_file()) << "a folder only its owner changes takes the file as it is";
}

// Test gap: a user replaced in the record between the journal's read-back and the block's lock
// is never given the operator's change.
std::string newcomer_path;

void board_replaces_user_3(FileOpKind kind)
{
    static int locks = 0;
    if (kind != FileOpKind::lock || newcomer_path.empty()) return;
    if (++locks != 2) return;  // the journal's lock, then the block's
    locks = 0;
    const Bytes newcomer = make_record("Someone Else", 9, 0);
    const int fd = open(newcomer_path.c_str(), O_RDWR);
    if (fd >= 0 && pwrite(fd, newcomer.data(), R, 3L * R) == ssize_t(R)) newcomer_path.clear();
    if (fd >= 0) close(fd);
}

TEST_F(JournalLife, UserReplacedBeforeTheBlocksLockIsNotWritten)
{
    load_board(make_board(BOARD, 92));
    set_security_level(3, 3333);
    newcomer_path = users_bbs_path(dir);
    file_io_log.before_op = board_replaces_user_3;
    ASSERT_EQ(write_users(), 1);
    file_io_log.before_op = nullptr;
    ASSERT_TRUE(newcomer_path.empty());
    EXPECT_EQ(users_write_report.other_user, 1);
    EXPECT_EQ(level_in(users_bytes(), 3), 9) << "the level landed on another user";
    EXPECT_EQ(users.users_dirty, 1);
}

// Test gap (rule 7): USERS.BBS replaced after the sync: what went into the old file counts as not
// written, and the users stay due.
std::string replace_path;

void packer_replaces_after_the_sync(FileOpKind kind)
{
    static int identities = 0;
    if (kind != FileOpKind::same_file || replace_path.empty()) return;
    if (++identities != 3) return;  // before the write, under the block's lock, after the sync
    identities = 0;
    const std::string copy = replace_path + ".new";
    if (write_file_bytes(copy, read_file_bytes(replace_path)) &&
        rename(copy.c_str(), replace_path.c_str()) == 0)
        replace_path.clear();
}

TEST_F(JournalLife, FileReplacedAfterTheSyncCountsAsNotWritten)
{
    load_board(make_board(BOARD, 93));
    set_security_level(3, 3333);
    replace_path = users_bbs_path(dir);
    file_io_log.before_op = packer_replaces_after_the_sync;
    ASSERT_EQ(write_users(), 1);
    file_io_log.before_op = nullptr;
    ASSERT_TRUE(replace_path.empty());
    EXPECT_EQ(users_write_report.replaced, 1);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(user_touch(3).level, 1);
}

// Test gap: a quota full is the journal's failure like a full disk, never a reason to write
// without a journal.
TEST_F(JournalLife, QuotaFullWritesNothing)
{
    load_board(make_board(BOARD, 94));
    const Bytes before = users_bytes();
    set_security_level(3, 3333);
    fail_file_op(FileOpKind::open_fd, 2, EDQUOT);  // looked for, then made: refused
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_write_report.journal_error, EDQUOT);
    EXPECT_FALSE(users_write_report.without_journal);
    EXPECT_EQ(users_bytes(), before);
    EXPECT_EQ(users.users_dirty, 1);
}

// Test gap: an ending signal during a write waits for the write's end: the records and the
// journal's commit are whole when the process ends by it.
void terminate_at_the_records(FileOpKind kind)
{
    static int pwrites = 0;
    if (kind == FileOpKind::pwrite && ++pwrites == 3) raise(SIGTERM);
}

TEST_F(JournalLife, EndingSignalWaitsForTheWritesEnd)
{
    load_board(make_board(BOARD, 95));
    for (int i : {3, 20}) set_security_level(i, 2000);
    ASSERT_EQ(write_users(), 1);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        reset_data_state();
        if (!load_data_state()) _exit(2);
        reset_file_io();
        set_security_level(3, 3333);
        set_security_level(20, 2020);
        file_io_log.before_op = terminate_at_the_records;
        write_users();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal was not taken";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(level_in(users_bytes(), 3), 3333);
    EXPECT_EQ(level_in(users_bytes(), 20), 2020);
    EXPECT_FALSE(journal_holds_changes(dir)) << "ended before the commit";
}

// Rule 10: a journal rewritten with the entries that stay is written after the old entries and
// synced before the head that names it: cut off at any call, the file holds the old journal or
// the new one, never none.
TEST_F(JournalLife, RewrittenJournalIsNeverLostHalfWay)
{
    load_board(make_board(BOARD, 96));
    const std::vector<JournalEntry> old_entries = {level_entry(3, security_level(3), 303),
                                                   level_entry(6, security_level(6), 606)};
    plant_journal(old_entries);
    const Bytes old_journal = journal_bytes(dir);
    static FioFileState users_file;
    ASSERT_EQ(fio_file_state(fio_descriptor(users.users_file), &users_file), 0);
    static JournalEntry staying;
    staying = old_entries[1];
    const auto read_back = [&](long& count, int16_t& first_level) {
        JournalFile file = open_journal_file(false, users_file);
        JournalHead head;
        const bool found =
            read_journal_head(file, users_file.device, users_file.inode, head) == JournalRead::found;
        std::vector<JournalEntry> entries(std::size_t(found ? head.count : 0));
        const bool whole = found && read_journal_entries(file, head, entries.data()) == JournalRead::found;
        close_journal_file(file);
        count = whole ? head.count : 0;
        first_level = whole ? entries[0].new_level : 0;
    };
    int n = 1;
    for (; n < 30; ++n) {
        ASSERT_TRUE(write_file_bytes(journal_path(), old_journal));
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            JournalFile file = open_journal_file(false, users_file);
            reset_file_io();
            file_io_log.recording = false;
            power_loss_at_call(n);
            const bool done = write_journal(file, users_file.device, users_file.inode, &staying, 1,
                                            JOURNAL_HEAD_BYTES + 2 * JOURNAL_ENTRY_BYTES, true);
            _exit(done ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        long count = 0;
        int16_t level = 0;
        read_back(count, level);
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(count, 1) << "the new journal is not whole after its write";
            EXPECT_EQ(level, 606);
            break;
        }
        ASSERT_EQ(WEXITSTATUS(status), CRASH_STATUS);
        EXPECT_TRUE((count == 2 && level == 303) || (count == 1 && level == 606))
            << "power lost at call " << n << ": " << count << " entries";
    }
    EXPECT_GT(n, 3) << "the rewrite makes fewer calls than its protocol has";
}

}  // namespace
