// Start-up in a board folder it shares: a data file that is a symbolic link is followed only in
// a folder no other account may change, and two starts at once on a board without FLAGS.BBS
// make one whole file between them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "app/startup.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

constexpr uid_t BOARD_USER = 65534;  // the board's account, as root sees it
const Bytes USERS = join_records({make_record("Ann Arbor", 10, 0x01), make_record("Bob Brown", 20, 0x80)});

// Start-up, with what it said on standard error.
int start_up_saying(std::string& said)
{
    testing::internal::CaptureStderr();
    const int status = run_start_up(3);
    said = testing::internal::GetCapturedStderr();
    return status;
}

struct FolderCase {
    const char* what;
    mode_t mode;
    bool other_owner;
    bool follows;  // a link in it is followed
};

const FolderCase FOLDERS[] = {
    {"own folder", 0700, false, true},
    {"own folder that others may read", 0755, false, true},
    {"group may write", 0770, false, false},
    {"others may write", 0777, false, false},
    {"others may write, sticky", 01777, false, false},
    {"owned by the board's account", 0755, true, false},
};

// Sets the current folder up as the case says (as root, another account may own it).
testing::AssertionResult set_folder(const BoardDir& dir, const FolderCase& c)
{
    if (c.other_owner && chown(dir.path.c_str(), BOARD_USER, BOARD_USER) != 0)
        return testing::AssertionFailure() << "chown: " << std::strerror(errno);
    if (chmod(dir.path.c_str(), c.mode) != 0) return testing::AssertionFailure() << "chmod";
    return testing::AssertionSuccess();
}

std::string link_refused(const std::string& file, const std::string& folder)
{
    return file + " in " + folder +
           " is a symbolic link, which is not followed in a folder that other accounts may write: put the "
           "file itself there, or let only its owner write the folder";
}

// USERS.BBS and FLAGS.BBS each a symbolic link to a file elsewhere (a file of root's, for the
// board's account): followed in a folder only its owner may change, refused with the reason on
// the error line in any other, and the file it leads to left as it is.
TEST(BoardFolder, ALinkedDataFileIsFollowedOnlyWhereNoOtherAccountMayChangeTheFolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may give the folder to another account";
    for (const FolderCase& c : FOLDERS) {
        for (const char* linked : {"USERS.BBS", "FLAGS.BBS"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + linked + " a link");
            BoardDir elsewhere;
            const std::string target = elsewhere.path + "/target";
            const Bytes target_bytes = std::string(linked) == "USERS.BBS" ? USERS : Bytes(992, 0);
            ASSERT_TRUE(write_file_bytes(target, target_bytes));
            BoardDir dir;
            if (std::string(linked) == "USERS.BBS") {
                write_file("FLAGS.BBS", Bytes(992, 0));
            } else {
                write_file("USERS.BBS", USERS);
            }
            ASSERT_EQ(symlink(target.c_str(), linked), 0);
            ASSERT_TRUE(set_folder(dir, c));
            std::string said;
            const int status = start_up_saying(said);
            if (c.follows) {
                EXPECT_EQ(status, -1) << said;
            } else {
                EXPECT_EQ(status, 3);
                const std::string code = std::string(linked) == "USERS.BBS" ? "101" : "107";
                const std::string tail = code == "107" ? " (it is left as it is)" : "";
                EXPECT_EQ(said, "ufedit: error " + code + ": " + link_refused(linked, dir.path) + tail +
                                    "\nAbnormal program termination\r\n");
                struct stat st {};
                EXPECT_EQ(lstat(linked, &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
            }
            reset_all_state();
            EXPECT_EQ(read_file_bytes(target), target_bytes);
            chmod(dir.path.c_str(), 0700);
        }
    }
}

// A missing FLAGS.BBS in a folder others may write, a link planted under its name by the board's
// account before the creation's link: never written through, never linked over.
TEST(BoardFolder, ALinkPlantedWhereFlagsBbsIsMissingIsNotFollowed)
{
    BoardDir elsewhere;
    const std::string canary = elsewhere.path + "/canary";
    const Bytes canary_bytes(1221, 0x63);
    ASSERT_TRUE(write_file_bytes(canary, canary_bytes));
    BoardDir dir;
    write_file("USERS.BBS", USERS);
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    reset_all_state();
    scripted.mode = 3;
    static std::string plant;
    plant = canary;
    // Just before the new file is linked: the name is taken by a link to the other file.
    file_io_log.before_op = [](FileOpKind kind) {
        if (kind == FileOpKind::link_fd && symlink(plant.c_str(), "FLAGS.BBS") != 0)
            ADD_FAILURE() << "symlink";
    };
    testing::internal::CaptureStderr();
    const int status = start_up_as_set();
    const std::string said = testing::internal::GetCapturedStderr();
    file_io_log.before_op = nullptr;
    EXPECT_EQ(status, 3);
    EXPECT_EQ(said, "ufedit: error 107: " + link_refused("FLAGS.BBS", dir.path) +
                        " (it is left as it is)\nAbnormal program termination\r\n");
    reset_all_state();
    EXPECT_EQ(read_file_bytes(canary), canary_bytes);
    chmod(dir.path.c_str(), 0700);
}

std::set<std::string> names_here()
{
    std::set<std::string> names;
    if (DIR* d = opendir(".")) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A child process that waits for the pipe `go` to be closed, then runs start-up; its status: 0
// when start-up came to its end, else start-up's exit status (100: the child itself failed).
pid_t start_when_told(const int go[2])
{
    const pid_t child = fork();
    if (child != 0) return child;
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 0) _exit(100);
    testing::internal::CaptureStderr();
    const int status = run_start_up(3);
    testing::internal::GetCapturedStderr();
    _exit(status == -1 ? 0 : status);
}

// Two starts at once on a board without FLAGS.BBS, many times over: both come to their end, and
// FLAGS.BBS is one whole file of 992 zero bytes, with no other name left in the folder. Each
// makes a file of its own and links it only once it is whole; the one whose link comes second
// opens the other's.
TEST(BoardFolder, TwoStartsAtOnceMakeOneWholeFlagsFile)
{
    BoardDir dir;
    write_file("USERS.BBS", USERS);
    constexpr int ROUNDS = 80;
    int both_made = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        reset_all_state();
        std::remove("FLAGS.BBS");
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t first = start_when_told(go);
        const pid_t second = start_when_told(go);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        close(go[0]);
        close(go[1]);  // both read the end of the pipe at once
        int statuses[2] = {-1, -1};
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            ASSERT_EQ(waitpid(k == 0 ? first : second, &status, 0), k == 0 ? first : second);
            ASSERT_TRUE(WIFEXITED(status));
            statuses[k] = WEXITSTATUS(status);
        }
        EXPECT_EQ(statuses[0], 0);
        EXPECT_EQ(statuses[1], 0);
        EXPECT_EQ(read_file("FLAGS.BBS"), Bytes(992, 0));
        EXPECT_EQ(names_here(), (std::set<std::string>{"USERS.BBS", "FLAGS.BBS"}));
        if (statuses[0] == 0 && statuses[1] == 0) ++both_made;
    }
    EXPECT_EQ(both_made, ROUNDS);
}

}  // namespace
