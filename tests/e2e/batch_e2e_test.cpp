// Batch runs of the real program with no terminal at all (standard input at its end, output to
// pipes or files): the example of a bulk change in one command, beside another program writing
// the same records, beside an open full-screen ufedit, and with a record locked elsewhere.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// The journal file stays between writes, its head zeroed once the write is done: it holds no
// write to replay (or it was never made).
bool journal_empty(const std::string& path)
{
    const std::string bytes = file_exists(path) ? read_file(path) : std::string();
    // A head of zeros: the whole file when shorter than a head.
    return bytes.substr(0, 64).find_first_not_of('\0') == std::string::npos;
}

using Clock = std::chrono::steady_clock;
constexpr int R = 158;
constexpr int FLAGS_AT = 120;
constexpr int LEVEL_AT = 132;

int level_of(const std::string& file, int i)
{
    return int16_t(
        uint16_t(uint8_t(file[size_t(i * R + LEVEL_AT)]) | uint8_t(file[size_t(i * R + LEVEL_AT + 1)]) << 8));
}

void put_level(std::string& file, int i, int level)
{
    file[size_t(i * R + LEVEL_AT)] = char(level & 0xFF);
    file[size_t(i * R + LEVEL_AT + 1)] = char((level >> 8) & 0xFF);
}

// "Levels 10 to 20 get flag A3 and are raised to 25", done to the bytes by hand: the flag is bit
// 2 of byte 120, the level the 16 bits at 132; nothing else moves.
std::string after_the_example(std::string file, std::vector<int>* chosen = nullptr)
{
    for (int i = 0; i < int(file.size()) / R; ++i) {
        const int level = level_of(file, i);
        if (level < 10 || level > 20) continue;
        file[size_t(i * R + FLAGS_AT)] = char(file[size_t(i * R + FLAGS_AT)] | 0x04);
        put_level(file, i, 25);
        if (chosen) chosen->push_back(i);
    }
    return file;
}

const std::vector<std::string> EXAMPLE = {"--level", "10-20", "--set", "A3", "--security", "25"};

std::vector<std::string> batch_argv(const std::string& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {UFEDIT_BINARY, dir};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A fcntl write lock on bytes [offset, offset + length) of USERS.BBS, held by this process until
// it is destroyed: another program on the board, as far as ufedit can tell.
struct HeldLock {
    int fd = -1;
    HeldLock(const std::string& path, long offset, long length)
    {
        fd = ::open(path.c_str(), O_RDWR);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = offset;
        l.l_len = length;
        if (fd >= 0 && ::fcntl(fd, F_SETLK, &l) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    void release()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~HeldLock() { release(); }
};

// ufedit started in the background with standard input from /dev/null and its output into files.
struct Background {
    pid_t pid = -1;
    std::string out_path, err_path;
};

testing::AssertionResult start_background(Background& b, const std::vector<std::string>& argv,
                                          const TempDir& logs)
{
    b.out_path = logs.file("out");
    b.err_path = logs.file("err");
    b.pid = ::fork();
    if (b.pid < 0) return testing::AssertionFailure() << "fork failed";
    if (b.pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(b.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(b.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setsid();
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    return testing::AssertionSuccess();
}

// The exit status, or -1 when it did not end normally within the time.
int wait_background(Background& b, milliseconds timeout = milliseconds(20000))
{
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (::waitpid(b.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(b.pid, SIGKILL);
            ::waitpid(b.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(E2eBatch, TheExampleInOneCommandGivesTheBytesOfTheChangeByHand)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 300, 7));
    const std::string before = read_file(dir.file("USERS.BBS"));
    std::vector<int> chosen;
    const std::string want = after_the_example(before, &chosen);
    ASSERT_GT(chosen.size(), 20u) << "a board with users at levels 10 to 20";
    PipedRun run;
    ASSERT_TRUE(run_piped(batch_argv(dir.path, EXAMPLE), "/", run));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ufedit: " + std::to_string(chosen.size()) + " of 300 users selected, " +
                           std::to_string(chosen.size()) + " changed, written\n");
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "nothing drawn";
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want);
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS"))) << "labels alone need no flag names";
    EXPECT_TRUE(journal_empty(dir.file("USERS.BBS.journal"))) << "the journal holds no write";

    // Run again: nobody is at 10 to 20 any more, so nothing changes.
    ASSERT_TRUE(run_piped(batch_argv(dir.path, EXAMPLE), "/", run));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "ufedit: 0 of 300 users selected, 0 changed, nothing to write\n");
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want);
}

TEST(E2eBatch, ListAndUsageErrorsWithoutATerminal)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 5, 2));
    const std::string before = read_file(dir.file("USERS.BBS"));
    PipedRun run;
    ASSERT_TRUE(run_piped(batch_argv(dir.path, {"--all", "--list", "--dry-run", "--security=+1"}), "/", run));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // System Operator, first on every generated board, stays at the top level.
    EXPECT_EQ(run.out.rfind("1\tSystem Operator\t32000\tXXXXXXXX\tXXXXXXXX\tXXXXXXXX\tXXXXXXXX\n", 0), 0u)
        << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
    EXPECT_EQ(run.err.rfind("ufedit: 5 of 5 users selected, ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" changed, not written (dry run)\n"), std::string::npos) << run.err;

    ASSERT_TRUE(run_piped(batch_argv(dir.path, {"--set", "A1"}), "/", run));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err.rfind("ufedit: a change needs a selection: --all, --flag, --no-flag, --level or --name\n"
                      "usage: ufedit [-r] [DIR]",
                      0),
        0u)
        << run.err;
    ASSERT_TRUE(run_piped(batch_argv(dir.path, {"--all", "--flag", "Nobody's Flag"}), "/", run));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(
        run.err.rfind(
            "ufedit: --flag: no flag A1 to D8 or flag name 'Nobody's Flag' (there is no FLAGS.BBS)\n", 0),
        0u)
        << run.err;
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before);
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));

    ASSERT_TRUE(run_piped(batch_argv(dir.path + "/nowhere", {"--all", "--list"}), "/", run));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "ufedit: " + dir.path + "/nowhere: No such file or directory\n");
    ASSERT_TRUE(::unlink(dir.file("USERS.BBS").c_str()) == 0);
    ASSERT_TRUE(run_piped(batch_argv(dir.path, EXAMPLE), "/", run));
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, "ufedit: error 101: cannot open USERS.BBS in " + dir.path +
                           " for reading and writing: No such file or directory\n");
}

// Another program holds the records while the run loads them and decides, then writes other bytes
// of the same records (the spare bytes inside the changed span, flag D5, a byte past the level)
// and lets go: the run's write merges into what the file holds then, so both stay.
TEST(E2eBatch, BesideASecondWriterNothingOfEitherIsLost)
{
    TempDir dir, logs;
    ASSERT_TRUE(make_board(dir.path, 200, 11));
    const std::string users_path = dir.file("USERS.BBS");
    const std::string before = read_file(users_path);
    std::vector<int> chosen;
    std::string want = after_the_example(before, &chosen);
    HeldLock held(users_path, 0, long(before.size()));
    ASSERT_GE(held.fd, 0);
    Background b;
    ASSERT_TRUE(start_background(b, batch_argv(dir.path, EXAMPLE), logs));
    // The journal stands once the run has loaded the board and made its changes, before it locks
    // a record.
    const auto deadline = Clock::now() + milliseconds(10000);
    while (!file_exists(dir.file("USERS.BBS.journal")) && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(file_exists(dir.file("USERS.BBS.journal"))) << read_file(b.err_path);
    for (int i : chosen) {
        const char spare[4] = {'\x5A', '\x5B', '\x5C', '\x5D'};
        ASSERT_EQ(::pwrite(held.fd, spare, 4, i * R + 125), 4);
        const char d = char(before[size_t(i * R + FLAGS_AT + 3)] ^ 0x10);
        ASSERT_EQ(::pwrite(held.fd, &d, 1, i * R + FLAGS_AT + 3), 1);
        ASSERT_EQ(::pwrite(held.fd, "!", 1, i * R + 150), 1);
        want.replace(size_t(i * R + 125), 4, spare, 4);
        want[size_t(i * R + FLAGS_AT + 3)] = d;
        want[size_t(i * R + 150)] = '!';
    }
    held.release();
    EXPECT_EQ(wait_background(b), 0) << read_file(b.err_path);
    EXPECT_EQ(read_file(b.err_path), "ufedit: " + std::to_string(chosen.size()) + " of 200 users selected, " +
                                         std::to_string(chosen.size()) + " changed, written\n");
    EXPECT_EQ(read_file(users_path), want);
}

// A record locked by another program for the whole run: status 4, the others written; the next
// run writes it.
TEST(E2eBatch, LockedRecordIsStatusFourAndWrittenByTheNextRun)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 120, 5));
    const std::string users_path = dir.file("USERS.BBS");
    const std::string before = read_file(users_path);
    std::vector<int> chosen;
    const std::string want = after_the_example(before, &chosen);
    ASSERT_GE(chosen.size(), 3u);
    const int locked = chosen[chosen.size() / 2];
    PipedRun run;
    {
        HeldLock held(users_path, long(locked) * R, R);
        ASSERT_GE(held.fd, 0);
        ASSERT_TRUE(run_piped(batch_argv(dir.path, EXAMPLE), "/", run));
    }
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_EQ(run.err, "ufedit: " + std::to_string(chosen.size()) + " of 120 users selected, " +
                           std::to_string(chosen.size()) + " changed, " + std::to_string(chosen.size() - 1) +
                           " written, 1 not written:\n"
                           "ufedit:   locked elsewhere: 1\n");
    std::string partly = want;
    partly.replace(size_t(locked * R), R, before, size_t(locked * R), R);
    EXPECT_EQ(read_file(users_path), partly) << "every other user written";

    ASSERT_TRUE(run_piped(batch_argv(dir.path, EXAMPLE), "/", run));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "ufedit: 1 of 120 users selected, 1 changed, written\n");
    EXPECT_EQ(read_file(users_path), want);
}

// The full-screen editor has every flag of every user set in memory, not yet written; a batch run
// sets every level; then the editor writes. Both changes stand, and the journal the two share
// goes only with the last of them.
TEST(E2eBatch, BesideAnOpenFullScreenUfeditNothingOfEitherIsLost)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 40, 3));
    const std::string before = read_file(dir.file("USERS.BBS"));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Enter, 2));  // Mark/Edit, Mark All Users
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));  // Set/Reset All Flags
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));  // Update Flags
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_EQ(read_file(dir.file("USERS.BBS")), before) << "nothing written yet";

    PipedRun run;
    ASSERT_TRUE(run_piped(batch_argv(dir.path, {"--all", "--security", "77"}), "/", run));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string want = before;
    for (int i = 0; i < 40; ++i) put_level(want, i, 77);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want);

    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));  // Write Users
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    for (int i = 0; i < 40; ++i) want.replace(size_t(i * R + FLAGS_AT), 4, 4, '\xFF');
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want) << "the editor's flags beside the batch's levels";
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_TRUE(journal_empty(dir.file("USERS.BBS.journal")));
}

}  // namespace
}  // namespace e2e
