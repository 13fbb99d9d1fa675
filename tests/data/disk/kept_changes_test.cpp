// The changes kept across a hang-up or a fatal error, as a board's life tests them: two editors
// at once, a full disk, files planted by the board's account, a board that re-ordered its users,
// error 108, a huge file, and the order of the calls that make a kept file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/disk/unwritten.hpp"
#include "data/disk/write_users.hpp"
#include "data/file_io.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "screen/undo_view.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"

namespace {

constexpr int R = USER_RECORD_SIZE;

std::vector<Bytes> users_named(int count, int16_t level = 10)
{
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i)
        records.push_back(
            make_record(("User " + std::to_string(i)).c_str(), level, 0, 0, 0, 0, unsigned(i + 1)));
    return records;
}

int16_t file_level(const Bytes& file, int i)
{
    return int16_t(uint16_t(file[std::size_t(i) * R + SECURITY_OFFSET] |
                            file[std::size_t(i) * R + SECURITY_OFFSET + 1] << 8));
}

bool messages_hold(const std::string& text)
{
    for (int r = MESSAGE_ROW0; r < MESSAGE_ROW0 + MESSAGE_ROWS; ++r)
        if (screen_row(r, MESSAGE_COL0, MESSAGE_WIDTH).find(text) != std::string::npos) return true;
    return false;
}

std::string state_folder(const BoardDir& dir) { return dir.state + "/ufedit"; }

// The kept files in the board folder, under the name of earlier versions too.
std::vector<std::string> kept_here()
{
    std::vector<std::string> found = kept_files();
    if (file_exists(UNWRITTEN_FILE)) found.insert(found.begin(), UNWRITTEN_FILE);
    return found;
}

// A run kept level 40 on users 0..4 at its end.
void keep_forty(const std::vector<Bytes>& board)
{
    ASSERT_TRUE(start_board(board));
    for (int i = 0; i < 5; ++i) set_security_level(i, 40);
    ASSERT_TRUE(save_unwritten());
}

// Editors A and B both start and restore one kept file. A writes, sets 55 on 20 users (some of
// them the kept file's) and hangs up; B hangs up after it. The next start brings back both, and
// where they disagree the later change, A's, wins.
TEST(KeptChanges, TwoEditorsOneKeptFileNeitherLosesTheOthers)
{
    BoardDir dir;
    const std::vector<Bytes> board = users_named(30);
    keep_forty(board);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t b = fork();
    ASSERT_GE(b, 0);
    if (b == 0) {  // editor B: restores, waits, hangs up
        const bool started = run_start_up() == -1 && users.users_dirty != 0;
        char c = started ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
        _exit(save_unwritten() ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y') << "B restored the kept file";
    ASSERT_EQ(run_start_up(), -1);  // editor A
    ASSERT_EQ(write_users(), 1);
    unwritten_users_written();
    for (int i = 0; i < 20; ++i) set_security_level(i, 55);
    ASSERT_TRUE(save_unwritten());
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(b, &status, 0), b);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "B kept its changes";
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);

    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("Unwritten changes restored"));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(security_level(i), 55) << "A's 55 on user " << i;
    ASSERT_EQ(write_users(), 1);
    unwritten_users_written();
    const Bytes file = read_file("USERS.BBS");
    for (int i = 0; i < 30; ++i) EXPECT_EQ(file_level(file, i), i < 20 ? 55 : 10) << "user " << i;
    EXPECT_TRUE(kept_files().empty()) << "all they held is written";
}

// Each kept file is one undo step, the oldest first: undoing the last restore drops its file
// only, and what the other holds stays in memory and on disk.
TEST(KeptChanges, UndoingARestoreDropsThatFileOnly)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(users_named(3)));
    set_security_level(0, 11);
    ASSERT_TRUE(save_unwritten());
    ASSERT_EQ(kept_files().size(), 1u);
    const std::string older = kept_files()[0];
    ASSERT_EQ(::rename(older.c_str(), "aside"), 0);
    ASSERT_EQ(run_start_up(), -1);
    set_security_level(1, 22);
    ASSERT_TRUE(save_unwritten());
    ASSERT_EQ(kept_files().size(), 1u);
    const std::string newer = kept_files()[0];
    ASSERT_EQ(::rename("aside", older.c_str()), 0);

    ASSERT_EQ(run_start_up(), -1);
    ASSERT_EQ(history.done, 2u) << "one step each";
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(security_level(1), 10);
    EXPECT_EQ(security_level(0), 11);
    EXPECT_FALSE(file_exists(newer));
    EXPECT_TRUE(file_exists(older));
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(security_level(0), 10);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(users.users_dirty, 0);
}

// The board folder lets nothing be made: the changes go to the operator's state folder, made
// 0700, and the next start on this board finds them there.
TEST(KeptChanges, WhereTheBoardFolderRefusesTheStateFolderKeeps)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(users_named(5)));
    set_security_level(3, 333);
    std::strcpy(flags.flag_names[4], "Kept");
    flags.flags_dirty = 1;
    reset_file_io();
    fail_file_op(FileOpKind::open_fd, 1, EACCES);  // without a name
    fail_file_op(FileOpKind::open_fd, 2, EACCES);  // under a private name
    ASSERT_TRUE(save_unwritten());
    reset_file_io();
    EXPECT_TRUE(kept_files().empty());
    const std::vector<std::string> kept = kept_files(state_folder(dir));
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(state_folder(dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(run_start_up(), -1);
    EXPECT_EQ(security_level(3), 333);
    EXPECT_STREQ(flags.flag_names[4], "Kept");
    ASSERT_EQ(write_users(), 1);
    unwritten_users_written();
    ASSERT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    unwritten_flags_written();
    EXPECT_TRUE(kept_files(state_folder(dir)).empty()) << "gone once all is written";

    // Another board's kept files in the state folder are not this one's.
    set_security_level(1, 111);
    fail_file_op(FileOpKind::open_fd, 1, EACCES);
    fail_file_op(FileOpKind::open_fd, 2, EACCES);
    ASSERT_TRUE(save_unwritten());
    reset_file_io();
    ASSERT_EQ(kept_files(state_folder(dir)).size(), 1u);
    const std::string other = make_temp_dir("ufedit-other-board");
    ASSERT_EQ(::rename("USERS.BBS", (other + "/USERS.BBS").c_str()), 0);
    ASSERT_EQ(::rename("FLAGS.BBS", (other + "/FLAGS.BBS").c_str()), 0);
    ASSERT_EQ(::chdir(other.c_str()), 0);
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_EQ(security_level(1), 10) << "not restored on another board";
    EXPECT_EQ(users.users_dirty, 0);
    reset_all_state();
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    remove_temp_dir(other);
}

// A kept file is written and synced before its name leads to it, and its folder synced after;
// a file that cannot be synced never gets a name there.
TEST(KeptChanges, AKeptFileIsSyncedThenNamedThenItsFolderSynced)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(users_named(5)));
    set_security_level(2, 222);
    reset_file_io();
    ASSERT_TRUE(save_unwritten());
    std::vector<FileOpKind> order;
    for (const FileOp& op : file_io_log.ops)
        if (op.kind == FileOpKind::pwrite || op.kind == FileOpKind::sync || op.kind == FileOpKind::link_fd ||
            op.kind == FileOpKind::link || op.kind == FileOpKind::sync_dir)
            if (order.empty() || order.back() != op.kind) order.push_back(op.kind);
    EXPECT_EQ(order, (std::vector<FileOpKind>{FileOpKind::pwrite, FileOpKind::sync, FileOpKind::link_fd,
                                              FileOpKind::sync_dir}));
    ASSERT_EQ(kept_files().size(), 1u);
    remove_kept_files();

    reset_file_io();
    fail_file_op(FileOpKind::sync, 1);
    ASSERT_TRUE(save_unwritten());
    reset_file_io();
    EXPECT_TRUE(kept_files().empty()) << "an unsynced file is never named in the board folder";
    EXPECT_EQ(kept_files(state_folder(dir)).size(), 1u) << "kept in the state folder instead";
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_EQ(security_level(2), 222);
}

// The board sorted its users in place: every kept user is found by name where it is now.
TEST(KeptChanges, ARe_orderedBoardsUsersAreFoundByName)
{
    BoardDir dir;
    const std::vector<Bytes> board = users_named(30);
    ASSERT_TRUE(start_board(board));
    for (int i = 0; i < 20; ++i) set_security_level(i, int16_t(100 + i));
    ASSERT_TRUE(save_unwritten());
    const std::vector<Bytes> sorted(board.rbegin(), board.rend());  // User 29 first
    write_file("USERS.BBS", join_records(sorted));
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("20 users"));
    EXPECT_TRUE(messages_hold("found by name"));
    EXPECT_FALSE(messages_hold("not found"));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(security_level(29 - i), 100 + i) << "User " << i;
    ASSERT_EQ(write_users(), 1);
    unwritten_users_written();
    const Bytes file = read_file("USERS.BBS");
    for (int i = 0; i < 30; ++i) EXPECT_EQ(file_level(file, 29 - i), i < 20 ? 100 + i : 10) << "User " << i;
    EXPECT_TRUE(kept_files().empty());
}

// A name two users share now cannot say which one is meant: that user stays kept.
TEST(KeptChanges, AUserWhoseNameIsNoLongerUniqueStaysKept)
{
    BoardDir dir;
    std::vector<Bytes> board = users_named(4);
    ASSERT_TRUE(start_board(board));
    set_security_level(1, 111);
    set_security_level(2, 222);
    ASSERT_TRUE(save_unwritten());
    std::vector<Bytes> now = {board[2], board[0], board[3], board[0]};  // User 1 gone, User 0 twice
    now[3] = make_record("User 1", 10, 0, 0, 0, 0, 9);
    now.push_back(make_record("User 1", 10, 0, 0, 0, 0, 10));
    write_file("USERS.BBS", join_records(now));
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("1 not found: still kept"));
    EXPECT_EQ(security_level(0), 222) << "User 2, found by name";
    EXPECT_EQ(security_level(3), 10);
    EXPECT_EQ(security_level(4), 10);
}

// Error 108 in the middle of the session: the run ends, its unwritten work kept, a flag name
// cleared and every level set alike, and the next start has them back.
TEST(KeptChanges, Error108KeepsEveryUnwrittenChange)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(users_named(6), std::vector<std::string>{"Sysop", "Visitor"}));
    std::memset(flags.flag_names[1], 0, FLAG_NAME_SIZE);
    flags.flags_dirty = 1;
    flags.set_reset[3] = 'R';
    derive_masks();
    for (int i = 0; i <= users.last_user; ++i) set_security_level(i, 77);
    reset_file_io();
    fail_file_op(FileOpKind::same_file, 1);  // USERS.BBS cannot be examined: error 108
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_main_menu({KEY_WORD_RIGHT, KEY_WORD_ENTER}), 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error 108"), std::string::npos);
    reset_file_io();
    EXPECT_EQ(kept_files().size(), 1u);

    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("6 users, flag names"));
    EXPECT_STREQ(flags.flag_names[1], "");
    EXPECT_EQ(flags.set_reset[3], 'R');
    for (int i = 0; i <= users.last_user; ++i) EXPECT_EQ(security_level(i), 77) << i;
    EXPECT_EQ(flags.flags_dirty, 1);
}

// A kept file larger than this board's users could need (here a sparse 200 GiB) is left alone
// with a line; the start goes on.
TEST(KeptChanges, AHugeKeptFileIsLeftAlone)
{
    for (const char* name : {UNWRITTEN_FILE, "USERS.BBS.unwritten.1.0"}) {
        SCOPED_TRACE(name);
        BoardDir dir;
        ASSERT_TRUE(start_board(users_named(3)));
        set_security_level(0, 5);
        ASSERT_TRUE(save_unwritten());
        ASSERT_EQ(kept_here().size(), 1u);
        const std::string kept = kept_here()[0];
        if (kept != name) {
            ASSERT_EQ(::rename(kept.c_str(), name), 0);
        }
        ASSERT_EQ(::truncate(name, 200LL << 30), 0);
        ASSERT_EQ(run_start_up(), -1);
        EXPECT_TRUE(messages_hold(std::string(name) == UNWRITTEN_FILE ? "USERS.BBS.unwritten too large"
                                                                      : "Kept file too large"));
        EXPECT_EQ(users.users_dirty, 0);
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0);
        EXPECT_EQ(st.st_size, 200LL << 30) << "left as it was";
    }
}

// A kept file of the user's own with any content that passes its hash: the start goes on, and
// nothing of it reaches a user it does not name.
TEST(KeptChanges, AnyContentWithAGoodHashNeverAbortsTheStart)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(users_named(6)));
    for (int i = 0; i < 6; i += 2) set_security_level(i, int16_t(500 + i));
    std::strcpy(flags.flag_names[2], "Kept");
    flags.flags_dirty = 1;
    ASSERT_TRUE(save_unwritten());
    const Bytes good = read_file(kept_files()[0].c_str());
    remove_kept_files();
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Bytes b = good;
        for (int k = 1 + int(random() % 6); k > 0; --k) b[random() % (b.size() - 8)] = uint8_t(random());
        if (round % 5 == 0) b.resize(b.size() - 8 - random() % 40);
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (std::size_t k = 0; k + 8 < b.size(); ++k) hash = (hash ^ b[k]) * 0x100000001b3ULL;
        if (b.size() >= 8)
            for (int k = 0; k < 8; ++k) b[b.size() - 8 + std::size_t(k)] = uint8_t(hash >> (8 * k));
        write_file(UNWRITTEN_FILE, b);
        ASSERT_EQ(::chmod(UNWRITTEN_FILE, 0600), 0);
        ASSERT_EQ(run_start_up(), -1) << "round " << round;
        ASSERT_EQ(users.last_user, 5);
        for (int i = 1; i < 6; i += 2)
            EXPECT_EQ(security_level(i), 10) << "round " << round << ", user " << i;
        for (int f = 0; f < FLAG_COUNT; ++f)
            ASSERT_LE(std::strlen(flags.flag_names[f]), std::size_t(FLAG_NAME_MAX));
        remove_kept_files();
    }
}

// ---- As root: a folder of another account, a full disk ----

bool run_as_nobody(const std::string& script)
{
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + script + "'";
    return std::system(command.c_str()) == 0;
}

// The board folder belongs to the board's account and everyone may write it (1777). That
// account plants files under every name a save could take that it can guess, and links; the
// save keeps the changes all the same, and the next start restores them, leaving the plants.
TEST(KeptChanges, FilesPlantedByTheBoardsAccountStopNoSave)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, for a folder of another account";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    BoardDir dir;
    ASSERT_EQ(::chown(dir.path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 01777), 0);
    ASSERT_TRUE(start_board(users_named(5)));
    set_security_level(4, 444);
    const std::string pid = std::to_string(long(getpid()));
    ASSERT_TRUE(run_as_nobody(
        "cd " + dir.path + " && printf x > USERS.BBS.unwritten && printf y > USERS.BBS.unwritten." + pid +
        " && ln -s /etc/passwd USERS.BBS.unwritten." + pid + ".0 && mkfifo USERS.BBS.unwritten." + pid +
        ".1 && ln -s . USERS.BBS.unwritten-new." + pid));
    ASSERT_TRUE(save_unwritten());
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_EQ(security_level(4), 444) << "restored";
    EXPECT_TRUE(messages_hold("kept files not trusted"));
    EXPECT_EQ(read_file(UNWRITTEN_FILE), Bytes{'x'}) << "the plants left as they are";
    EXPECT_EQ(read_file(("USERS.BBS.unwritten." + pid).c_str()), Bytes{'y'});
}

// A small file system of its own for the board, mounted over the board folder.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    explicit SmallDisk(const std::string& at) : path(at)
    {
        mounted =
            ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0 && ::chdir(at.c_str()) == 0;
    }
    ~SmallDisk()
    {
        reset_all_state();
        if (!mounted) return;
        if (::chdir("/") == 0) ::umount2(path.c_str(), MNT_DETACH);
    }
    // Fills what is left of it.
    void fill() const
    {
        const int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
    }
};

// A hang-up on a full disk: the earlier kept file stays until the new one is whole; the new
// one goes to the state folder; nothing empty is left anywhere. With no room anywhere the save
// fails and the earlier file is still whole.
TEST(KeptChanges, AFullDiskNeverLosesTheEarlierKeptChanges)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
    for (const bool state_full : {false, true}) {
        SCOPED_TRACE(state_full ? "the state folder on the full disk too" : "the state folder has room");
        BoardDir dir;
        SmallDisk disk(dir.path);
        if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs";
        if (state_full) ::setenv("XDG_STATE_HOME", (dir.path + "/state").c_str(), 1);
        keep_forty(users_named(30));
        const std::vector<std::string> first = kept_here();
        ASSERT_EQ(first.size(), 1u);
        const Bytes first_bytes = read_file(first[0].c_str());
        ASSERT_EQ(run_start_up(), -1);
        set_security_level(20, 99);
        disk.fill();
        EXPECT_EQ(save_unwritten(), !state_full);
        const std::vector<std::string> now = kept_here();
        if (!state_full) {
            EXPECT_TRUE(now.empty()) << "the restored file went once the new one was whole";
            ASSERT_EQ(kept_files(state_folder(dir)).size(), 1u);
        } else {
            EXPECT_EQ(now, first) << "the earlier one stays, whole";
            EXPECT_EQ(read_file(first[0].c_str()), first_bytes);
        }
        ASSERT_EQ(::remove("filler"), 0);
        ASSERT_EQ(run_start_up(), -1);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(security_level(i), 40) << i;
        EXPECT_EQ(security_level(20), state_full ? 10 : 99);
        ::setenv("XDG_STATE_HOME", dir.state.c_str(), 1);
    }
}

}  // namespace
