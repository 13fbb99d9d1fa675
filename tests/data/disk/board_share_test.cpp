// The mark by which one ufedit tells another is on the board: it lies on the board folder, so the
// locks a board takes on USERS.BBS while a ufedit is merely open are granted at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../data_dir.hpp"
#include "data/disk/board_share.hpp"
#include "other_ufedit.hpp"

namespace {

constexpr int BOARD_USERS = 5;

// What a board does in another process, with the plain process locks it would use: a lock of
// the whole file, and a lock from the end of the file on (to append a user), each asked for
// without waiting. Bit 0 of the status: the whole-file lock refused; bit 1: the one from the end.
int board_locks_refused(const std::string& users_path)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int fd = open(users_path.c_str(), O_RDWR);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) _exit(8);
        int refused = 0;
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        whole.l_start = 0;
        whole.l_len = 0;
        if (fcntl(fd, F_SETLK, &whole) != 0) refused |= 1;
        whole.l_type = F_UNLCK;
        fcntl(fd, F_SETLK, &whole);
        struct flock from_end {};
        from_end.l_type = F_WRLCK;
        from_end.l_whence = SEEK_SET;
        from_end.l_start = st.st_size;
        from_end.l_len = 0;
        if (fcntl(fd, F_SETLK, &from_end) != 0) refused |= 2;
        _exit(refused);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class BoardShare : public DataDirTest {};

TEST_F(BoardShare, TheBoardsLocksOnUsersBbsAreGrantedWhileUfeditsAreOpen)
{
    load_board(make_board(BOARD_USERS, 3));
    const std::string path = users_bbs_path(dir);
    // One ufedit with its mark taken, as its start-up leaves it; then a second one beside it.
    ASSERT_FALSE(other_ufedit_open());
    ASSERT_GE(board_share_descriptor(), 0);
    EXPECT_EQ(board_locks_refused(path), 0) << "with one ufedit open";
    OtherUfedit other(dir);
    ASSERT_GE(other.fd, 0);
    EXPECT_EQ(board_locks_refused(path), 0) << "with two ufedits open";
}

TEST_F(BoardShare, EachUfeditTellsAnothersMarkFromItsOwn)
{
    load_board(make_board(BOARD_USERS, 4));
    EXPECT_FALSE(other_ufedit_open()) << "alone on the board";
    EXPECT_FALSE(ufedit_open_elsewhere()) << "its own mark is no other ufedit's";
    {
        OtherUfedit other(dir);
        ASSERT_GE(other.fd, 0);
        EXPECT_TRUE(ufedit_open_elsewhere());
        // A second ufedit's start-up sees the first one's mark.
        close_board_share();
        EXPECT_TRUE(other_ufedit_open());
    }
    EXPECT_FALSE(ufedit_open_elsewhere()) << "the other one has ended";
    // The mark given back at the end of a session: a ufedit started later is alone.
    ASSERT_FALSE(other_ufedit_open());
    close_data_files();
    EXPECT_LT(board_share_descriptor(), 0);
    EXPECT_FALSE(other_ufedit_open()) << "a mark left on the folder after the session";
}

}  // namespace
