// The real program run by root and by the board's own account in turn on one board folder of
// that account's, with a pack between writes, a write killed while the board holds a record's
// lock, and that lock held through the replay, in batch runs and in the full-screen editor:
// every write journaled, every change on disk in the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int R = 158;
constexpr int FLAGS_AT = 120;
constexpr int LEVEL_AT = 132;
constexpr unsigned BOARD_ACCOUNT = 65534;
const char SETPRIV[] = "/usr/bin/setpriv";

int level_of(const std::string& file, int i)
{
    return int16_t(
        uint16_t(uint8_t(file[size_t(i * R + LEVEL_AT)]) | uint8_t(file[size_t(i * R + LEVEL_AT + 1)]) << 8));
}

bool journal_empty(const std::string& path)
{
    const std::string bytes = file_exists(path) ? read_file(path) : std::string();
    return bytes.substr(0, 64).find_first_not_of('\0') == std::string::npos;
}

// The batch run as root, or as the board's account through setpriv.
std::vector<std::string> run_as(bool board_account, const std::string& dir,
                                const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    if (board_account)
        argv = {SETPRIV, "--reuid=" + std::to_string(BOARD_ACCOUNT),
                "--regid=" + std::to_string(BOARD_ACCOUNT), "--clear-groups"};
    argv.push_back(UFEDIT_BINARY);
    argv.push_back(dir);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A write lock on record i of USERS.BBS, held by this process: the board's.
struct RecordLock {
    int fd = -1;
    RecordLock(const std::string& path, int i)
    {
        fd = ::open(path.c_str(), O_RDWR);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = long(i) * R;
        l.l_len = R;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RecordLock()
    {
        if (fd >= 0) ::close(fd);
    }
};

TEST(E2eAccounts, RootAndTheBoardsAccountTakeTurnsAndNothingIsLost)
{
    if (geteuid() != 0) GTEST_SKIP() << "taking turns with the board's account needs root";
    if (access(SETPRIV, X_OK) != 0) GTEST_SKIP() << "no setpriv here";
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 100, 11));
    for (const std::string& path : {dir.path, dir.file("USERS.BBS")})
        ASSERT_EQ(::chown(path.c_str(), BOARD_ACCOUNT, BOARD_ACCOUNT), 0) << path;
    std::vector<std::string> said;
    const auto turn = [&](bool board_account, const std::vector<std::string>& args, int status) {
        PipedRun run;
        ASSERT_TRUE(run_piped(run_as(board_account, dir.path, args), "/", run, milliseconds(20000)));
        said.push_back(run.err);
        EXPECT_EQ(run.exit_code, status) << (board_account ? "board account: " : "root: ") << run.err;
    };

    turn(true, {"--all", "--set", "A1"}, 0);
    turn(false, {"--all", "--set", "B2"}, 0);
    turn(true, {"--all", "--set", "C3"}, 0);
    // The board's packer cuts a user off the end.
    ASSERT_EQ(::truncate(dir.file("USERS.BBS").c_str(), 99L * R), 0);
    turn(false, {"--all", "--set", "D4"}, 0);

    // The board holds record 60's lock; the account's write waits for it and is killed there,
    // its journal whole.
    {
        RecordLock lock(dir.file("USERS.BBS"), 60);
        ASSERT_GE(lock.fd, 0);
        const std::vector<std::string> argv = run_as(true, dir.path, {"--all", "--security", "77"});
        const pid_t killed = ::fork();
        if (killed == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (journal_empty(dir.file("USERS.BBS.journal")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(killed, SIGKILL);
        int status = 0;
        ::waitpid(killed, &status, 0);
        ASSERT_FALSE(journal_empty(dir.file("USERS.BBS.journal"))) << "the write was not under way";
        // Root's run beside the held lock: the cut-off write is finished but for record 60, which
        // stays in the journal; root's own change of that user waits for the lock too.
        turn(false, {"--all", "--reset", "A1"}, 4);
        EXPECT_NE(said.back().find("USERS.BBS.journal keeps 1 user for the next write:"), std::string::npos)
            << said.back();
        EXPECT_FALSE(journal_empty(dir.file("USERS.BBS.journal"))) << "the kept entry was dropped";
    }
    // The lock gone: the account's full-screen ufedit finishes record 60 at its start; its
    // Write Users (Mark All, every flag set, Update Flags) is journaled.
    {
        PtyTerminal t;
        SpawnOptions o;
        o.argv = {SETPRIV, "--reuid=" + std::to_string(BOARD_ACCOUNT),
                  "--regid=" + std::to_string(BOARD_ACCOUNT), "--clear-groups", UFEDIT_BINARY};
        o.cwd = dir.path;
        ASSERT_TRUE(spawn(t, o));
        ASSERT_TRUE(wait_started(t));
        ASSERT_TRUE(wait_contains(t, "Unfinished Write Users redone")) << dump(t);
        ASSERT_TRUE(wait_quiet(t));
        ASSERT_TRUE(press(t, Key::Enter, 2));
        ASSERT_TRUE(press(t, Key::Down, 4));
        ASSERT_TRUE(press(t, Key::Enter));
        ASSERT_TRUE(press(t, Key::Down, 4));
        ASSERT_TRUE(press(t, Key::Enter));
        ASSERT_TRUE(wait_quiet(t));
        ASSERT_TRUE(esc_to_bar(t));
        ASSERT_TRUE(press(t, Key::Right));
        ASSERT_TRUE(press(t, Key::Enter));
        EXPECT_TRUE(wait_contains(t, "USERS.BBS Updated")) << dump(t);
        EXPECT_FALSE(wait_contains(t, "Written without a journal", milliseconds(300))) << dump(t);
        ASSERT_TRUE(quit_program(t));
    }
    EXPECT_EQ(level_of(read_file(dir.file("USERS.BBS")), 60), 77) << "the kept entry was not finished";
    // Root's last run: the flag the account set is reset again.
    turn(false, {"--all", "--reset", "A1"}, 0);

    for (const std::string& err : said) EXPECT_EQ(err.find("without a journal"), std::string::npos) << err;
    const std::string file = read_file(dir.file("USERS.BBS"));
    ASSERT_EQ(file.size(), 99u * R);
    for (int i = 0; i < 99; ++i) {
        EXPECT_EQ(uint8_t(file[size_t(i * R + FLAGS_AT)]) & 0x01, 0) << "user " << i << ": A1 not reset";
        EXPECT_NE(uint8_t(file[size_t(i * R + FLAGS_AT + 1)]) & 0x02, 0) << "user " << i << ": B2 lost";
        EXPECT_NE(uint8_t(file[size_t(i * R + FLAGS_AT + 2)]) & 0x04, 0) << "user " << i << ": C3 lost";
        EXPECT_NE(uint8_t(file[size_t(i * R + FLAGS_AT + 3)]) & 0x08, 0) << "user " << i << ": D4 lost";
        EXPECT_EQ(level_of(file, i), 77) << "user " << i << ": the killed write not finished";
    }
    EXPECT_TRUE(journal_empty(dir.file("USERS.BBS.journal")));
    struct stat journal {};
    ASSERT_EQ(::stat(dir.file("USERS.BBS.journal").c_str(), &journal), 0);
    EXPECT_EQ(journal.st_uid, BOARD_ACCOUNT) << "the journal is not the board's";
}

}  // namespace
}  // namespace e2e
