// Two runs of ufedit on one board: the second is told of the first, and a write of either keeps
// what the other wrote.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int FIRST_MESSAGE_ROW = 19;
constexpr int MESSAGE_COL = 45;

// From the bar on " Mark/Edit ": Mark All Users, Set/Reset All Flags, Update Flags, then Write
// Users; returns once the write's line stands.
testing::AssertionResult set_every_flag_and_write(PtyTerminal& t)
{
    if (auto r = wait_quiet(t); !r) return r;
    if (auto r = press(t, Key::Enter, 2); !r) return r;  // Mark/Edit, Mark All Users
    if (auto r = press(t, Key::Down, 4); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;  // Set/Reset All Flags
    if (auto r = press(t, Key::Down, 4); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;  // Update Flags
    if (auto r = wait_quiet(t); !r) return r;
    if (auto r = esc_to_bar(t); !r) return r;
    if (auto r = press(t, Key::Right); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;  // Write Users
    return wait_contains(t, "USERS.BBS Updated");
}

// From the bar on " Mark/Edit ": Mark All Users, then Write Users with nothing changed in memory.
testing::AssertionResult mark_all_and_write(PtyTerminal& t)
{
    if (auto r = wait_quiet(t); !r) return r;
    if (auto r = press(t, Key::Enter, 2); !r) return r;
    if (auto r = wait_quiet(t); !r) return r;
    if (auto r = esc_to_bar(t); !r) return r;
    if (auto r = press(t, Key::Right); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_contains(t, "USERS.BBS Updated");
}

TEST(E2eSharedBoard, SecondUfeditIsToldAndNeitherWritesOverTheOther)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 40, 3));
    // FLAGS.BBS there already, so that no line of its creation comes first.
    std::FILE* names = std::fopen(dir.file("FLAGS.BBS").c_str(), "wb");
    ASSERT_NE(names, nullptr);
    const std::string zeros(992, '\0');
    ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), names), zeros.size());
    ASSERT_EQ(std::fclose(names), 0);
    const std::string original = read_file(dir.file("USERS.BBS"));
    PtyTerminal first, second;
    ASSERT_TRUE(start_ufedit(first, dir.path));
    ASSERT_TRUE(wait_started(first));
    ASSERT_TRUE(wait_quiet(first));
    EXPECT_EQ(text_at(first, FIRST_MESSAGE_ROW, MESSAGE_COL, 34), std::string(34, ' ')) << dump(first);

    ASSERT_TRUE(start_ufedit(second, dir.path));
    ASSERT_TRUE(wait_started(second));
    ASSERT_TRUE(wait_text(second, FIRST_MESSAGE_ROW, MESSAGE_COL, "  USERS.BBS open in another ufedit"))
        << dump(second);

    // The second sets every flag of every user and writes; the first, which loaded the board
    // before, marks everyone and writes without a change of its own: the flags stay.
    ASSERT_TRUE(set_every_flag_and_write(second));
    const std::string after_second = read_file(dir.file("USERS.BBS"));
    ASSERT_NE(after_second, original);
    ASSERT_TRUE(mark_all_and_write(first));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), after_second);
    // The journal stays in the folder between writes and sessions, emptied (its head zeroed).
    EXPECT_EQ(read_file(dir.file("USERS.BBS.journal")).substr(0, 8), std::string(8, '\0'));

    ASSERT_TRUE(quit_program(second));
    EXPECT_EQ(second.exit_code, 0);
    ASSERT_TRUE(quit_program(first));
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("USERS.BBS.journal")).substr(0, 8), std::string(8, '\0'));

    // Alone on the board, a run is told of nobody.
    PtyTerminal third;
    ASSERT_TRUE(start_ufedit(third, dir.path));
    ASSERT_TRUE(wait_started(third));
    ASSERT_TRUE(wait_quiet(third));
    EXPECT_EQ(text_at(third, FIRST_MESSAGE_ROW, MESSAGE_COL, 34), std::string(34, ' ')) << dump(third);
    ASSERT_TRUE(quit_program(third));
}

// The locks a board takes on USERS.BBS with the plain process locks, each asked for without
// waiting: of the whole file, and from its end on (to append a user). Empty when both are granted.
std::string board_locks_refused(const std::string& users_path)
{
    const int fd = ::open(users_path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return "USERS.BBS cannot be opened";
    std::string refused;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) refused += "the whole file; ";
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &lock);
    lock.l_type = F_WRLCK;
    lock.l_start = st.st_size;
    if (::fcntl(fd, F_SETLK, &lock) != 0) refused += "from the end on; ";
    ::close(fd);  // gives the locks back
    return refused;
}

TEST(E2eSharedBoard, TheBoardsLocksAreGrantedAtOnceWhileUfeditsAreOpen)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 40, 3));
    const std::string users_path = dir.file("USERS.BBS");
    PtyTerminal first, second;
    ASSERT_TRUE(start_ufedit(first, dir.path));
    ASSERT_TRUE(wait_started(first));
    ASSERT_TRUE(wait_quiet(first));
    EXPECT_EQ(board_locks_refused(users_path), "") << "one ufedit open";
    ASSERT_TRUE(start_ufedit(second, dir.path));
    ASSERT_TRUE(wait_started(second));
    ASSERT_TRUE(wait_contains(second, "USERS.BBS open in another ufedit")) << dump(second);
    EXPECT_EQ(board_locks_refused(users_path), "") << "two ufedits open";
    // After a write too: its record locks are given back with it.
    ASSERT_TRUE(set_every_flag_and_write(second));
    EXPECT_EQ(board_locks_refused(users_path), "") << "after a Write Users";
    ASSERT_TRUE(quit_program(second));
    ASSERT_TRUE(quit_program(first));
}

// A board folder this user may not make a file in, its USERS.BBS writable: Write Users writes
// without a journal and says so, the run goes on. As root, the program runs as nobody.
TEST(E2eSharedBoard, FolderRefusingTheJournalStillWritesAndSaysSo)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 40, 3));
    std::FILE* names = std::fopen(dir.file("FLAGS.BBS").c_str(), "wb");
    ASSERT_NE(names, nullptr);
    const std::string zeros(992, '\0');
    ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), names), zeros.size());
    ASSERT_EQ(std::fclose(names), 0);
    ASSERT_EQ(::chmod(dir.file("USERS.BBS").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.file("FLAGS.BBS").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    const std::string original = read_file(dir.file("USERS.BBS"));
    SpawnOptions o;
    o.cwd = dir.path;
    constexpr int NOBODY = 65534;
    if (::geteuid() == 0)
        o.argv = {"setpriv", "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                  "--clear-groups", UFEDIT_BINARY};
    else o.argv = {UFEDIT_BINARY};
    PtyTerminal t;
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(set_every_flag_and_write(t));
    EXPECT_TRUE(wait_text(t, FIRST_MESSAGE_ROW + 1, MESSAGE_COL, "  Written without a journal:")) << dump(t);
    EXPECT_TRUE(wait_text(t, FIRST_MESSAGE_ROW + 2, MESSAGE_COL, "  board folder not writable")) << dump(t);
    const std::string written = read_file(dir.file("USERS.BBS"));
    EXPECT_NE(written, original);
    EXPECT_EQ(written.size(), original.size());
    for (size_t r = 0; r < written.size() / 158; ++r)
        EXPECT_EQ(written.substr(r * 158 + 120, 4), std::string(4, '\xFF')) << "user " << r;
    EXPECT_FALSE(file_exists(dir.file("USERS.BBS.journal")));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    ::chmod(dir.path.c_str(), 0755);
}

}  // namespace
}  // namespace e2e
