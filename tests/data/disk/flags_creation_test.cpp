// Creation of a missing FLAGS.BBS: made whole before its name appears, so that nothing another
// process puts in the folder meanwhile is ever written or linked into place; with the owner,
// group and mode of USERS.BBS; never over a FLAGS.BBS that is there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../data_dir.hpp"

namespace {

const Bytes ZERO_NAMES(FLAGS_FILE_SIZE, 0);

// The names in a folder, but for "." and "..".
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

bool is_symlink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class FlagsCreation : public DataDirTest {
protected:
    // USERS.BBS open, as start-up has it when it comes to FLAGS.BBS.
    void open_users()
    {
        ASSERT_TRUE(write_users_bbs(dir, make_board(3, 61)));
        ASSERT_TRUE(open_users_file());
        reset_file_io();
    }

    // The creation as start-up runs it: the names written, placed, opened again.
    FlagsPlacing create_whole()
    {
        if (!create_flags_file()) return FlagsPlacing::failed;
        const FlagsPlacing placed =
            place_flags_file(write_flag_names(0, flags.flag_names, FLAG_COUNT) == FLAG_COUNT);
        return placed == FlagsPlacing::placed ? reopen_flags_file() : placed;
    }
};

// The file is made without a name, written and synced, linked into place by its descriptor,
// the folder synced, then opened again by its name (never through a link): the folder never
// holds a name for it but FLAGS.BBS, and FLAGS.BBS only once all 992 bytes are in it.
TEST_F(FlagsCreation, MadeWithoutANameAndLinkedWhole)
{
    open_users();
    const std::set<std::string> before = names_in(dir);
    ASSERT_FALSE(open_flags_file());
    ASSERT_TRUE(create_flags_file());
    EXPECT_EQ(names_in(dir), before) << "a name for the file before it is whole";
    EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    EXPECT_EQ(names_in(dir), before);
    ASSERT_EQ(place_flags_file(true), FlagsPlacing::placed);
    ASSERT_EQ(reopen_flags_file(), FlagsPlacing::placed);
    std::set<std::string> after = before;
    after.insert("FLAGS.BBS");
    EXPECT_EQ(names_in(dir), after);
    EXPECT_EQ(flags_bytes(), ZERO_NAMES);

    std::vector<FileOpKind> order;
    for (const FileOp& op : file_io_log.ops)
        if (op.kind == FileOpKind::sync || op.kind == FileOpKind::link_fd || op.kind == FileOpKind::sync_dir)
            order.push_back(op.kind);
    EXPECT_EQ(order, (std::vector<FileOpKind>{FileOpKind::sync, FileOpKind::link_fd, FileOpKind::sync_dir}));
    const auto opens = file_ops(FileOpKind::open_fd);
    ASSERT_EQ(opens.size(), 3u);  // FLAGS.BBS, the file without a name, FLAGS.BBS again
    EXPECT_EQ(opens[1].path, ".");
    EXPECT_EQ(opens[1].offset & O_TMPFILE, O_TMPFILE);
    EXPECT_EQ(opens[2].path, "FLAGS.BBS");
    EXPECT_NE(opens[2].offset & O_NOFOLLOW, 0);
    EXPECT_TRUE(file_ops(FileOpKind::link).empty()) << "linked by a name";

    // The stream opened again reads and writes the new file.
    std::memset(flags.flag_names, 'x', sizeof flags.flag_names);
    rewind_flags_file();
    EXPECT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    EXPECT_EQ(flag_name_length(5), 0);
    std::memcpy(flags.flag_names[1], "Co-Sysop\0", 9);
    EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    EXPECT_EQ(flags_bytes().size(), std::size_t(FLAGS_FILE_SIZE));
    EXPECT_EQ(flags_bytes()[FLAG_NAME_SIZE], 'C');
}

// A file system that cannot make a file without a name: a private name of this process, made
// exclusively and not through a link, then linked by the descriptor or, where the system cannot
// link an open file, by that name and checked after. Either way the private name goes.
TEST_F(FlagsCreation, WithoutNamelessFilesAPrivateNameIsUsedAndRemoved)
{
    for (bool by_name : {false, true}) {
        SCOPED_TRACE(by_name ? "linked by the private name" : "linked by the descriptor");
        reset_data_state();
        std::remove(flags_bbs_path(dir).c_str());
        open_users();
        const std::set<std::string> before = names_in(dir);
        fail_file_op(FileOpKind::open_fd, 1, EOPNOTSUPP);
        if (by_name) fail_file_op(FileOpKind::link_fd, 1, ENOENT);
        ASSERT_EQ(create_whole(), FlagsPlacing::placed);
        EXPECT_EQ(flags_bytes(), ZERO_NAMES);
        std::set<std::string> after = before;
        after.insert("FLAGS.BBS");
        EXPECT_EQ(names_in(dir), after) << "the private name left behind";

        const auto opens = file_ops(FileOpKind::open_fd);
        ASSERT_GE(opens.size(), 2u);
        const std::string private_name = opens[1].path;
        EXPECT_EQ(private_name.rfind("FLAGS.BBS." + std::to_string(getpid()) + ".", 0), 0u) << private_name;
        const int wanted = O_CREAT | O_EXCL | O_NOFOLLOW;
        EXPECT_EQ(opens[1].offset & wanted, wanted);
        const auto links = file_ops(FileOpKind::link);
        ASSERT_EQ(links.size(), by_name ? 1u : 0u);
        if (by_name) {
            EXPECT_EQ(links[0].path, private_name);
            EXPECT_EQ(file_ops(FileOpKind::name_state).size(), 1u) << "the name not checked after the link";
        }
    }
}

// Another account swaps the private name for a symbolic link to a file of root's between the
// file's making and its link by that name: the name is checked after the link and taken back,
// nothing is written into the other file, and no FLAGS.BBS is left.
TEST_F(FlagsCreation, APrivateNameSwappedBeforeItsLinkIsTakenBack)
{
    open_users();
    const std::string canary = dir + "/canary";
    const Bytes canary_bytes(1221, 0x63);
    ASSERT_TRUE(write_file_bytes(canary, canary_bytes));
    fail_file_op(FileOpKind::open_fd, 1, EOPNOTSUPP);
    fail_file_op(FileOpKind::link_fd, 1, ENOENT);
    static std::string swap_canary;
    swap_canary = canary;
    file_io_log.before_op = [](FileOpKind kind) {
        if (kind != FileOpKind::link) return;
        for (const FileOp& op : file_io_log.ops)
            if (op.kind == FileOpKind::open_fd && op.path.rfind("FLAGS.BBS.", 0) == 0) {
                unlink(op.path.c_str());
                if (symlink(swap_canary.c_str(), op.path.c_str()) != 0) ADD_FAILURE() << "symlink";
            }
    };
    EXPECT_EQ(create_whole(), FlagsPlacing::replaced);
    file_io_log.before_op = nullptr;
    EXPECT_FALSE(file_exists(flags_bbs_path(dir)) || is_symlink(flags_bbs_path(dir)));
    EXPECT_EQ(read_file_bytes(canary), canary_bytes);
    EXPECT_EQ(flags.flags_file, nullptr);
}

// The new file gets USERS.BBS's owner, group and permission bits (root may set them all); the
// set-id bits are not taken.
TEST_F(FlagsCreation, TakesTheOwnerGroupAndModeOfUsersBbs)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    constexpr uid_t BOARD_USER = 65534;
    constexpr gid_t BOARD_GROUP = 65534;
    const struct {
        const char* what;
        mode_t users_mode;
        mode_t flags_mode;
    } cases[] = {
        {"shared with the group", 0660, 0660}, {"read by all", 0644, 0644}, {"set-id bits", 06640, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        std::remove(flags_bbs_path(dir).c_str());
        ASSERT_TRUE(write_users_bbs(dir, make_board(3, 62)));
        ASSERT_EQ(chown(users_bbs_path(dir).c_str(), BOARD_USER, BOARD_GROUP), 0);
        ASSERT_EQ(chmod(users_bbs_path(dir).c_str(), c.users_mode), 0);
        ASSERT_TRUE(open_users_file());
        ASSERT_EQ(create_whole(), FlagsPlacing::placed);
        struct stat st {};
        ASSERT_EQ(stat(flags_bbs_path(dir).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, BOARD_USER);
        EXPECT_EQ(st.st_gid, BOARD_GROUP);
        EXPECT_EQ(st.st_mode & 07777, c.flags_mode);
        EXPECT_EQ(flags_bytes(), ZERO_NAMES);
    }
}

// A creation failing at any call: no FLAGS.BBS is left behind, nor any other new name, unless
// the names were all written, synced and linked; then the file is whole.
TEST_F(FlagsCreation, FaultsLeaveNothingButAWholeFile)
{
    const struct {
        const char* what;
        FileOpKind kind;
        int nth;
        long short_count;
        bool created;
        int written;
        FlagsPlacing placed;
        FlagsPlacing reopened;
    } cases[] = {
        {"the file without a name and the private name refused", FileOpKind::open_fd, 1, -1, false, 0,
         FlagsPlacing::failed, FlagsPlacing::failed},
        {"no stream on it", FileOpKind::stream_fd, 1, -1, false, 0, FlagsPlacing::failed,
         FlagsPlacing::failed},
        {"its state unknown", FileOpKind::file_state, 1, -1, false, 0, FlagsPlacing::failed,
         FlagsPlacing::failed},
        {"short write", FileOpKind::write, 1, 10, true, 10, FlagsPlacing::failed, FlagsPlacing::failed},
        {"write fails", FileOpKind::write, 1, -1, true, 0, FlagsPlacing::failed, FlagsPlacing::failed},
        {"flush fails", FileOpKind::flush, 1, -1, true, 0, FlagsPlacing::failed, FlagsPlacing::failed},
        {"sync fails", FileOpKind::sync, 1, -1, true, 0, FlagsPlacing::failed, FlagsPlacing::failed},
        {"link fails", FileOpKind::link_fd, 1, -1, true, 32, FlagsPlacing::failed, FlagsPlacing::failed},
        {"folder sync fails", FileOpKind::sync_dir, 1, -1, true, 32, FlagsPlacing::failed,
         FlagsPlacing::failed},
        {"second open fails", FileOpKind::open_fd, 2, -1, true, 32, FlagsPlacing::placed,
         FlagsPlacing::failed},
        {"second stream fails", FileOpKind::stream_fd, 2, -1, true, 32, FlagsPlacing::placed,
         FlagsPlacing::failed},
        {"second open's state unknown", FileOpKind::file_state, 3, -1, true, 32, FlagsPlacing::placed,
         FlagsPlacing::failed},
        {"second open finds another file", FileOpKind::file_state, 3, 0, true, 32, FlagsPlacing::placed,
         FlagsPlacing::replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        std::remove(flags_bbs_path(dir).c_str());
        open_users();
        const std::set<std::string> before = names_in(dir);
        if (c.short_count >= 0) shorten_file_op(c.kind, c.nth, std::size_t(c.short_count));
        else fail_file_op(c.kind, c.nth);
        // The first refusal of the file without a name leads to the private name: refused too.
        if (c.kind == FileOpKind::open_fd && c.nth == 1) fail_file_op(FileOpKind::open_fd, 2);
        ASSERT_EQ(create_flags_file(), c.created);
        const int written = write_flag_names(0, flags.flag_names, FLAG_COUNT);
        EXPECT_EQ(written, c.written);
        const FlagsPlacing placed = place_flags_file(written == FLAG_COUNT);
        EXPECT_EQ(placed, c.placed);
        std::set<std::string> expected = before;
        if (placed == FlagsPlacing::placed) {
            expected.insert("FLAGS.BBS");
            EXPECT_EQ(flags_bytes(), ZERO_NAMES);
            EXPECT_EQ(reopen_flags_file(), c.reopened);
        }
        EXPECT_EQ(names_in(dir), expected);
        EXPECT_EQ(flags.flags_file != nullptr, c.reopened == FlagsPlacing::placed);
    }
}

// Creation is for a missing FLAGS.BBS only: one that is there, even empty, is never linked over
// (the creation says so, and start-up opens it), nor is a name left by anyone else used.
TEST_F(FlagsCreation, AFileThereIsLeftAloneAndOtherNamesAreNotUsed)
{
    const Bytes leftover(500, 0x41);
    ASSERT_TRUE(write_file_bytes(dir + "/FLAGS.BBS.new", leftover));
    for (std::size_t size : {std::size_t(0), std::size_t(31), std::size_t(1000)}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        reset_data_state();
        open_users();
        const Bytes before(size, 0x5A);
        ASSERT_TRUE(write_flags_bbs(dir, before));
        ASSERT_TRUE(create_flags_file());
        EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
        EXPECT_EQ(place_flags_file(true), FlagsPlacing::exists);
        EXPECT_EQ(flags.flags_file, nullptr);
        EXPECT_EQ(read_file_bytes(flags_bbs_path(dir)), before);
    }
    std::remove(flags_bbs_path(dir).c_str());
    reset_data_state();
    open_users();
    ASSERT_EQ(create_whole(), FlagsPlacing::placed);
    EXPECT_EQ(flags_bytes(), ZERO_NAMES);
    EXPECT_EQ(read_file_bytes(dir + "/FLAGS.BBS.new"), leftover);
}

// The board's account, which may write the folder, keeps replacing every name a creation could
// use (the old fixed new name, any private name) with a symbolic link to a file of root's, while
// FLAGS.BBS is created and written many times, by each way of making and linking the file: the
// other file is never written, and FLAGS.BBS is never left a link. Made without a name, the file
// is made every time.
TEST_F(FlagsCreation, NamesSwappedForLinksWhileItIsCreatedNeverLeadAnywhere)
{
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string canary = dir + "/canary";
    const Bytes canary_bytes(1221, 0x63);
    ASSERT_TRUE(write_file_bytes(canary, canary_bytes));
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            const std::string fixed = dir + "/FLAGS.BBS.new";
            if (symlink(canary.c_str(), fixed.c_str()) == 0) ++swaps;
            for (const std::string& name : names_in(dir)) {
                if (name.rfind("FLAGS.BBS.", 0) != 0 || name == "FLAGS.BBS.new") continue;
                const std::string path = dir + "/" + name;
                if (is_symlink(path)) continue;
                unlink(path.c_str());
                if (symlink(canary.c_str(), path.c_str()) == 0) ++swaps;
            }
        }
    });
    const char* const WAYS[] = {"without a name", "private name, linked by descriptor",
                                "private name, linked by name"};
    constexpr int ROUNDS = 60;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(WAYS[way]);
        int made = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            reset_data_state();
            open_users();
            if (way >= 1) fail_file_op(FileOpKind::open_fd, 1, EOPNOTSUPP);
            if (way == 2) fail_file_op(FileOpKind::link_fd, 1, ENOENT);
            const FlagsPlacing result = create_whole();
            EXPECT_FALSE(is_symlink(flags_bbs_path(dir))) << "round " << round;
            if (result == FlagsPlacing::placed) {
                ++made;
                EXPECT_EQ(flags_bytes(), ZERO_NAMES);
                // Write Flags on the file made.
                std::memcpy(flags.flag_names[0], "Sysop\0", 6);
                EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
                std::memset(flags.flag_names, 0, sizeof flags.flag_names);
            } else {
                // Only a private name swapped before the link may stop it (a file whose name was
                // removed cannot be linked by its descriptor either: then it is linked by the name,
                // found replaced, or found gone).
                EXPECT_NE(way, 0) << "round " << round;
                EXPECT_NE(result, FlagsPlacing::exists) << "round " << round;
            }
            ASSERT_EQ(read_file_bytes(canary), canary_bytes) << "round " << round;
            std::remove(flags_bbs_path(dir).c_str());
        }
        if (way == 0) {
            EXPECT_EQ(made, ROUNDS);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(read_file_bytes(canary), canary_bytes);
}

}  // namespace
