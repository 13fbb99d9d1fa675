// The bulk job as a batch change of the release binary, `ufedit DIR --level 10-20 --set A3
// --security 25` on a board of 1,000,000 users, against the straightforward journaled program
// that does the same to the file (batch_floor.cpp: read it, a journal of the changed records
// written and fdatasynced, the changed records written, fdatasync, the journal emptied and
// fdatasynced), each run as a process from exec to exit with no terminal, in pairs of the same
// run on the same board put back between runs; and the program's peak memory against the file
// + 16 MiB. The time has no target: the ratio is what it costs to do the job safely.
// With --smoke it runs once on a tiny board: a check that it still works, no measure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double MEMORY_ABOVE_FILE_TARGET = 16.0 * 1024 * 1024;

struct Timed {
    double seconds = 0;
    long peak_bytes = 0;
    int status = -1;
};

// Runs argv with standard input from /dev/null and output to `out_path` (standard error too).
Timed run(const std::vector<std::string>& argv, const std::string& out_path)
{
    Timed t;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return t;
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return t;
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t.peak_bytes = usage.ru_maxrss * 1024L;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

std::string read_text(const std::string& path)
{
    std::string data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return data;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
    std::fclose(f);
    return data;
}

// Copies the file `from` over `to` and syncs it, or tells whether the two hold the same bytes,
// a block at a time: the benchmark's own memory stays small, since a child's peak memory counts
// what it had from the fork.
bool copy_or_compare(const std::string& from, const std::string& to, bool copy)
{
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), copy ? O_WRONLY | O_CREAT : O_RDONLY, 0644);
    bool ok = in >= 0 && out >= 0;
    static char a[1 << 16], b[1 << 16];
    for (off_t at = 0; ok;) {
        const ssize_t n = pread(in, a, sizeof a, at);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (copy) ok = pwrite(out, a, std::size_t(n), at) == n;
        else ok = pread(out, b, std::size_t(n), at) == n && std::equal(a, a + n, b);
        at += n;
    }
    if (copy && ok) ok = fdatasync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return ok;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "batch bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    const int users = smoke ? 2'000 : 1'000'000;
    const int pairs = smoke ? 1 : 9;

    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ufedit-batch-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return fail("cannot make a folder");
    const std::string users_path = dir + "/USERS.BBS", log = dir + "/log";
    const std::string original = dir + "/original", first_result = dir + "/result";
    auto clean = [&] {
        for (const char* name :
             {"/USERS.BBS", "/USERS.BBS.journal", "/USERS.BBS.floor-journal", "/log", "/original", "/result"})
            unlink((dir + name).c_str());
        rmdir(dir.c_str());
    };
    if (run({DEMO_BOARD_BINARY, users_path, std::to_string(users), "1"}, log).status != 0) {
        clean();
        return fail("the demo board generator failed");
    }
    struct stat st {};
    if (stat(users_path.c_str(), &st) != 0 || !copy_or_compare(users_path, original, true)) {
        clean();
        return fail("cannot keep the board");
    }
    const long file_size = long(st.st_size);

    std::vector<double> program, floor;
    long peak = 0, floor_peak = 0;
    std::string summary;
    bool have_result = false;
    for (int k = 0; k < pairs; ++k) {
        // Each pair in turn starts with the other, so neither always finds the caches as the
        // other left them.
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side == 0) == (k % 2 == 0);
            if (!copy_or_compare(original, users_path, true)) {
                clean();
                return fail("cannot put the board back");
            }
            const Timed t =
                ours ? run({UFEDIT_BINARY, dir, "--level", "10-20", "--set", "A3", "--security", "25"}, log)
                     : run({BATCH_FLOOR_BINARY, users_path}, log);
            if (t.status != 0) {
                const std::string why = read_text(log);
                clean();
                return fail(std::string(ours ? "ufedit" : "the floor") + " failed: " + why);
            }
            (ours ? program : floor).push_back(t.seconds);
            (ours ? peak : floor_peak) = std::max(ours ? peak : floor_peak, t.peak_bytes);
            if (ours) summary = read_text(log);
            // Both leave the same bytes, and not the board's: the floor does the same work.
            if (!have_result) have_result = copy_or_compare(users_path, first_result, true);
            if (!have_result || !copy_or_compare(users_path, first_result, false) ||
                copy_or_compare(users_path, original, false)) {
                clean();
                return fail("ufedit and the floor leave different files");
            }
        }
    }
    clean();

    const double ours = median(program), least = median(floor);
    const double above = double(peak - file_size);
    std::printf("batch --level 10-20 --set A3 --security 25, %d users (%.1f MB): %s", users,
                double(file_size) / 1e6, summary.c_str());
    std::printf(
        "  time, median of %d: ufedit %.1f ms, floor (read; journal of the changed records + fdatasync; "
        "changed records written + fdatasync; journal emptied + fdatasync) %.1f ms: ratio %.2f\n",
        pairs, ours * 1e3, least * 1e3, least > 0 ? ours / least : 0.0);
    std::printf(
        "  peak memory: ufedit %.1f MiB, the file + %.1f MiB (target <= + %.0f MiB)%s; floor %.1f MiB\n",
        double(peak) / 1048576, above / 1048576, MEMORY_ABOVE_FILE_TARGET / 1048576,
        smoke ? "" : (above <= MEMORY_ABOVE_FILE_TARGET ? ": met" : ": NOT met"),
        double(floor_peak) / 1048576);
    return 0;
}
