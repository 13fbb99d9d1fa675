// The journal of Write Users against a hostile world: a write cut off and replayed after the
// board wrote again, a replay that cannot write, a packer that replaces the file, journals that
// are not what they seem, a full disk, a dead ufedit's journal, and a replay that must check
// names.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../data_dir.hpp"
#include "data/disk/journal.hpp"
#include "data/disk/write_users.hpp"
#include "data/table/user_names.hpp"
#include "journal_fixture.hpp"
#include "support/data_state.hpp"

namespace {

using namespace journal_fixture;

// A write killed after its records were written, before the journal was emptied; then the board
// writes a later level; the next start must keep it. A record the board left alone keeps the
// written value, and a board write to a field the operator never touched survives too.
TEST_F(Journal, ReplayNeverUndoesALaterWrite)
{
    auto board = make_board(BOARD, 50);
    set_record_level(board[5], 20);
    set_record_level(board[9], 20);
    load_board(board);
    const int status = in_child([] {
        set_security_level(5, 111);
        set_security_level(9, 111);
        // The journal's entries and head, the block of 5..9, then the emptying: cut off there.
        crash_at_write(4);
        write_users();
    });
    ASSERT_EQ(status, CRASH_STATUS);
    ASSERT_TRUE(journal_holds_changes(dir));
    board_sets_level(dir, 5, 150);
    const uint8_t d = 0x5A;
    board_writes(users_bbs_path(dir), 9L * R + FLAG_BYTES_OFFSET + 3, &d, 1);

    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    const Bytes file = users_bytes();
    EXPECT_EQ(level_in(file, 5), 150) << "the replay put an older change over the board's";
    EXPECT_EQ(level_in(file, 9), 111);
    EXPECT_EQ(file[9 * R + FLAG_BYTES_OFFSET + 3], 0x5A);
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(security_level(5), 150) << "memory shows what the file holds";
    EXPECT_EQ(users.users_dirty, 0);
}

// A complete journal left waiting while a second ufedit, which may not open it, writes without
// one: the next start must not put the older change over the newer.
TEST_F(Journal, WriteWithoutAJournalPastAWaitingOneIsNotUndone)
{
    auto board = make_board(BOARD, 60);
    set_record_level(board[6], 20);
    load_board(board);
    plant_journal({level_entry(6, 20, 111)});
    ASSERT_EQ(chmod(journal_path().c_str(), 0600), 0);
    // The second ufedit: the journal refused to it (EACCES), its write goes on without one.
    fail_file_op(FileOpKind::open_fd, 1, EACCES);
    set_security_level(6, 150);
    ASSERT_EQ(write_users(), 1);
    ASSERT_TRUE(users_write_report.without_journal);
    ASSERT_EQ(level_in(users_bytes(), 6), 150);

    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(level_in(users_bytes(), 6), 150);
}

// A start while the board holds one record's lock: that entry stays in the journal (rewritten
// with it alone and synced), the others are written, memory shows the file; the next Write
// Users, once the lock is gone, writes it and empties the journal.
TEST_F(Journal, ReplayThatCannotWriteKeepsTheEntryInTheJournal)
{
    auto board = make_board(BOARD, 51);
    set_record_level(board[3], 20);
    set_record_level(board[30], 20);
    load_board(board);
    const int status = in_child([] {
        set_security_level(3, 111);
        set_security_level(30, 222);
        crash_at_write(3);  // the journal whole and synced; no record written
        write_users();
    });
    ASSERT_EQ(status, CRASH_STATUS);
    ASSERT_TRUE(journal_holds_changes(dir));
    // The board's lock on record 30, from a descriptor of its own.
    const int other = open(users_bbs_path(dir).c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 30L * R;
    lock.l_len = R;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0) << other << " " << std::strerror(errno);

    JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(replay.not_written.locked, 1);
    EXPECT_EQ(replay.kept, 1);
    EXPECT_TRUE(journal_holds_changes(dir)) << "the change lives in memory only";
    EXPECT_EQ(level_in(users_bytes(), 3), 111);
    EXPECT_EQ(level_in(users_bytes(), 30), 20);
    EXPECT_EQ(security_level(30), 20) << "memory shows the file";
    EXPECT_EQ(users.users_dirty, 0);
    // A kill now loses nothing: the next start still finds the entry, alone.
    replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(replay.kept, 1);
    EXPECT_EQ(level_in(users_bytes(), 3), 111);
    close(other);

    set_security_level(12, 1212);
    ASSERT_EQ(write_users(), 1);
    EXPECT_TRUE(users_write_report.redone);
    EXPECT_EQ(users_write_report.journal_kept, 0);
    EXPECT_EQ(level_in(users_bytes(), 30), 222);
    EXPECT_EQ(level_in(users_bytes(), 12), 1212);
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(users.users_dirty, 0);
}

// A packer locks the whole file, writes a packed copy, renames it over USERS.BBS and unlocks,
// while the write waits for its lock: nothing goes into the old file, and nothing is reported
// written.
TEST_F(Journal, PackerRenamingOverTheFileWhileTheWriteWaitsGetsNothingWritten)
{
    load_board(make_board(BOARD, 52));
    const Bytes packed = users_bytes();
    set_security_level(7, 777);
    static int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    static std::string users_path;
    users_path = users_bbs_path(dir);
    static pid_t packer;
    packer = -1;
    file_io_log.before_op = [](FileOpKind kind) {
        if (kind != FileOpKind::lock || packer >= 0) return;
        std::fflush(nullptr);
        packer = fork();
        if (packer == 0) {
            const int fd = open(users_path.c_str(), O_RDWR);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (fcntl(fd, F_OFD_SETLK, &whole) != 0) _exit(2);
            const char ok = 'y';
            if (write(ready[1], &ok, 1) != 1) _exit(3);
            usleep(300 * 1000);
            const std::string copy = users_path + ".new";
            const Bytes bytes = read_file_bytes(users_path);
            if (!write_file_bytes(copy, bytes) || rename(copy.c_str(), users_path.c_str()) != 0) _exit(4);
            _exit(0);  // the lock goes with the descriptor
        }
        char ok = 0;
        if (read(ready[0], &ok, 1) != 1) packer = -2;
    };
    const int done = write_users();
    file_io_log.before_op = nullptr;
    int status = 0;
    ASSERT_GT(packer, 0);
    waitpid(packer, &status, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(users_write_report.replaced, 1);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(users_bytes(), packed) << "the new file was written";
    // The old file, still open: nothing went into it either.
    Bytes old(packed.size());
    ASSERT_EQ(pread(fio_descriptor(users.users_file), old.data(), old.size(), 0), ssize_t(old.size()));
    EXPECT_EQ(old, packed);
}

// Journals that are not what they seem, planted in the folder (as root, by another account):
// each is left alone at start-up and named so, never read, written or removed; a Write Users
// writes without it and says so. The file a link points to stays as it was.
TEST_F(Journal, UntrustedJournalsAreLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void(Journal&)> plant;
        JournalTrust trust;
    };
    static const std::string target = "/tmp/ufedit-journal-target";
    const Case cases[] = {
        {"a symbolic link to a root file",
         [](Journal& t) {
             ASSERT_TRUE(write_file_bytes(target, Bytes(1221, 'r')));
             ASSERT_EQ(symlink(target.c_str(), t.journal_path().c_str()), 0);
         },
         JournalTrust::symlink},
        {"a FIFO", [](Journal& t) { ASSERT_EQ(mkfifo(t.journal_path().c_str(), 0600), 0); },
         JournalTrust::not_regular},
        {"a directory", [](Journal& t) { ASSERT_EQ(mkdir(t.journal_path().c_str(), 0700), 0); },
         JournalTrust::not_regular},
        {"a hard link to another file",
         [](Journal& t) {
             ASSERT_TRUE(write_file_bytes(target, Bytes(64, 0)));
             ASSERT_EQ(chmod(target.c_str(), 0600), 0);
             ASSERT_EQ(link(target.c_str(), t.journal_path().c_str()), 0);
         },
         JournalTrust::other_names},
        {"a journal that others may write",
         [](Journal& t) {
             t.plant_journal({t.level_entry(2, security_level(2), 32000)});
             ASSERT_EQ(chmod(t.journal_path().c_str(), 0666), 0);
         },
         JournalTrust::others_write},
        {"a journal of another account",
         [](Journal& t) {
             t.plant_journal({t.level_entry(2, security_level(2), 32000)});
             ASSERT_EQ(chown(t.journal_path().c_str(), 65534, 65534), 0);
         },
         JournalTrust::foreign_owner},
        {"an entry past the end of the file",
         [](Journal& t) {
             JournalEntry e = t.level_entry(2, security_level(2), 32000);
             e.index = int(uint32_t(1) << 31);
             t.plant_journal({e});
         },
         JournalTrust::bad_entries},
        {"a level no write puts in",
         [](Journal& t) {
             JournalEntry e = t.level_entry(2, security_level(2), 32000);
             e.new_level = 32767;
             t.plant_journal({e});
         },
         JournalTrust::bad_entries},
    };
    if (geteuid() != 0) GTEST_SKIP() << "the planting account needs root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        std::remove(journal_path().c_str());
        rmdir(journal_path().c_str());
        std::remove(target.c_str());
        load_board(make_board(BOARD, 53));
        c.plant(*this);
        const Bytes users_before = users_bytes();
        struct stat planted {};
        ASSERT_EQ(lstat(journal_path().c_str(), &planted), 0);
        const Bytes target_before = read_file_bytes(target);

        const JournalReplay replay = restart();
        EXPECT_FALSE(replay.found);
        EXPECT_EQ(replay.left_alone, c.trust) << journal_trust_words(replay.left_alone);
        EXPECT_EQ(users_bytes(), users_before);

        set_security_level(4, 4444);
        ASSERT_EQ(write_users(), 1);
        EXPECT_TRUE(users_write_report.without_journal);
        EXPECT_FALSE(users_write_report.folder_refused);
        EXPECT_EQ(level_in(users_bytes(), 4), 4444);
        EXPECT_EQ(level_in(users_bytes(), 2), level_in(users_before, 2)) << "the planted level went in";
        struct stat after {};
        ASSERT_EQ(lstat(journal_path().c_str(), &after), 0) << "the planted file was removed";
        EXPECT_EQ(after.st_ino, planted.st_ino);
        EXPECT_EQ(after.st_size, planted.st_size);
        EXPECT_EQ(read_file_bytes(target), target_before);
    }
    std::remove(target.c_str());
}

// A symbolic link planted in the journal's place during the session, after the session's own
// writes made the file: the next write does not follow it.
TEST_F(Journal, LinkPlantedDuringTheSessionIsNotFollowed)
{
    load_board(make_board(BOARD, 54));
    set_security_level(1, 11);
    ASSERT_EQ(write_users(), 1);
    const std::string target = dir + "/root-file";
    ASSERT_TRUE(write_file_bytes(target, Bytes(1221, 'r')));
    ASSERT_EQ(std::remove(journal_path().c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), journal_path().c_str()), 0);
    set_security_level(2, 22);
    ASSERT_EQ(write_users(), 1);
    EXPECT_TRUE(users_write_report.without_journal);
    EXPECT_EQ(users_write_report.left_alone, JournalTrust::symlink);
    EXPECT_EQ(read_file_bytes(target), Bytes(1221, 'r'));
    EXPECT_EQ(level_in(users_bytes(), 2), 22);
}

// A journal made by a write takes USERS.BBS's permission bits less execute, whatever the umask,
// and this user is its owner (root: USERS.BBS's owner).
TEST_F(Journal, JournalIsMadeLikeUsersBbs)
{
    const mode_t was = umask(0);
    load_board(make_board(BOARD, 55));
    ASSERT_EQ(chmod(users_bbs_path(dir).c_str(), 0750), 0);
    set_security_level(1, 11);
    ASSERT_EQ(write_users(), 1);
    umask(was);
    struct stat made {
    }, users_file{};
    ASSERT_EQ(stat(journal_path().c_str(), &made), 0);
    ASSERT_EQ(stat(users_bbs_path(dir).c_str(), &users_file), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_EQ(made.st_uid, users_file.st_uid);
    EXPECT_EQ(made.st_gid, users_file.st_gid);
}

// A full file system: the journal cannot be written, nothing is written, no error 108, every
// change stays for a later write (the records themselves need no room).
TEST_F(Journal, FullDiskKeepsEveryChangeAndSaysSo)
{
    const std::string mount_point = dir + "/small";
    ASSERT_EQ(mkdir(mount_point.c_str(), 0700), 0);
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs to fill here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount()
        {
            reset_data_state();
            leave_dir();
            umount(at.c_str());
        }
    } unmount{mount_point};
    ASSERT_TRUE(enter_dir(mount_point));
    {
        auto board = make_board(40, 56);
        ASSERT_TRUE(write_users_bbs(mount_point, board));
        ASSERT_TRUE(write_flags_bbs(mount_point, flags_file_bytes(sample_flag_names())));
        reset_data_state();
        ASSERT_TRUE(load_data_state());
        // The rest of the room taken.
        const int fd = open("filler", O_CREAT | O_WRONLY, 0600);
        const Bytes block(4096, 0);
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        const Bytes before = read_file_bytes(users_bbs_path(mount_point));
        set_security_level(3, 3333);
        set_security_level(20, 2020);

        EXPECT_EQ(write_users(), 1);
        EXPECT_EQ(users_write_report.journal_error, ENOSPC);
        EXPECT_EQ(read_file_bytes(users_bbs_path(mount_point)), before);
        EXPECT_EQ(users.users_dirty, 1);
        EXPECT_EQ(users.mark_table[3], MARK_CHANGED);
        EXPECT_EQ(user_touch(20).level, 1);

        // Room again: the same changes are written.
        ASSERT_EQ(std::remove("filler"), 0);
        ASSERT_EQ(write_users(), 1);
        EXPECT_EQ(level_in(read_file_bytes(users_bbs_path(mount_point)), 3), 3333);
        EXPECT_EQ(users.users_dirty, 0);
    }
}

// A dead ufedit's complete journal is replayed by the living one at its next write (the hot
// journal), not waited on: both changes go in and nothing is "locked elsewhere".
TEST_F(Journal, DeadUfeditsJournalIsReplayedAtTheNextWrite)
{
    auto board = make_board(BOARD, 57);
    set_record_level(board[5], 20);
    load_board(board);
    const int status = in_child([] {
        set_security_level(5, 555);
        crash_at_write(3);  // dead after its journal, before its record
        write_users();
    });
    ASSERT_EQ(status, CRASH_STATUS);
    ASSERT_TRUE(journal_holds_changes(dir));
    // This ufedit started before the other died: its memory knows nothing of the change.
    set_security_level(12, 1212);
    ASSERT_EQ(write_users(), 1);
    EXPECT_TRUE(users_write_report.redone);
    EXPECT_EQ(users_not_written(users_write_report), 0);
    EXPECT_EQ(level_in(users_bytes(), 5), 555);
    EXPECT_EQ(level_in(users_bytes(), 12), 1212);
    EXPECT_EQ(security_level(5), 555);
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(users.users_dirty, 0);
}

// The replay checks each entry's name: an entry whose user is no longer at its index (the file
// was rewritten since) never puts its level onto the user there now. Its user, found by name at
// another record, gets it by the field rule: there the level holds neither the entry's old value
// nor its new, so the board's stays.
TEST_F(Journal, ReplayNeverWritesOntoAnotherUser)
{
    load_board(make_board(BOARD, 58));
    ASSERT_NE(security_level(3), security_level(4));
    JournalEntry e = level_entry(3, security_level(3), 32000);
    e.name_hash = name_hash(user_record_at(4));  // the journal's user is the one at 4
    plant_journal({e, level_entry(6, security_level(6), 606)});
    const Bytes before = users_bytes();

    const JournalReplay replay = restart();
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(replay.found_by_name, 1);
    EXPECT_EQ(replay.not_written.other_user, 0);
    const Bytes after = users_bytes();
    EXPECT_EQ(level_in(after, 3), level_in(before, 3));
    EXPECT_EQ(level_in(after, 4), level_in(before, 4));
    EXPECT_EQ(level_in(after, 6), 606);
    EXPECT_EQ(users.mark_table[3], 0) << "the other user's change put on user 3 in memory";
}

// A journal of another USERS.BBS (the file was replaced since the write was cut off) is not
// replayed, and the next write uses the file for its own journal.
TEST_F(Journal, JournalOfAnotherFileIsNotReplayed)
{
    load_board(make_board(BOARD, 59));
    plant_journal({level_entry(3, security_level(3), 333)}, 1);
    const Bytes before = users_bytes();
    const JournalReplay replay = restart();
    EXPECT_FALSE(replay.found);
    EXPECT_TRUE(replay.other_file);
    EXPECT_EQ(users_bytes(), before);
    set_security_level(8, 88);
    ASSERT_EQ(write_users(), 1);
    EXPECT_FALSE(users_write_report.without_journal);
    EXPECT_FALSE(journal_holds_changes(dir));
    EXPECT_EQ(level_in(users_bytes(), 3), level_in(before, 3));
}

}  // namespace
