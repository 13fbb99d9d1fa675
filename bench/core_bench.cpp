// In-process benchmarks of the two bulk operations on a board of 1,000,000 users:
// Update Flags and Write Users, for 10 records spread over the board and for every
// record, each against its floor timed in the same run:
// - Update Flags: one plain pass over the mark table that applies the masks to
//   the marked records, eight mark bytes at a time: it touches only the marked records, the
//   least any code must do with one mark byte per user;
// - Write Users: the same bytes put at the same offsets with pwrite, then fsync; for every
//   record, the whole file read and written once, then fsync.
// With --smoke the board has 1,000 users: a check that every benchmark still runs, no measure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "commands/set_reset.hpp"
#include "data/flags.hpp"
#include "data/users.hpp"
#include "screen/lists.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int board_users = 1'000'000;  // --smoke: 1,000
constexpr unsigned BOARD_SEED = 7;
constexpr int ALL = 1'000'000;  // the case argument that marks every record
constexpr double FEW_WRITE_TARGET_MS = 5.0;
constexpr std::chrono::milliseconds WRITE_GAP{12};  // longer than a kernel clock tick

struct CoreBench {
    std::string dir;  // the board folder, the working directory while the benchmarks run
    std::string previous_dir;
    int fd = -1;  // USERS.BBS for the floors' pwrite
    long file_size = 0;
    std::string error;        // why the board could not be set up
    bool any_failed = false;  // a benchmark could not measure: the run ends with status 1
};
CoreBench bench;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool run_generator(const std::string& path)
{
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::string count = std::to_string(board_users), seed = std::to_string(BOARD_SEED);
        execl(DEMO_BOARD_BINARY, DEMO_BOARD_BINARY, path.c_str(), count.c_str(), seed.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh board in a temporary folder, loaded by the program's own start-up.
bool set_up()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ufedit-bench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return bench.error = "mkdtemp failed", false;
    bench.dir = buf.data();
    bench.previous_dir = std::filesystem::current_path().string();
    if (!run_generator(bench.dir + "/USERS.BBS"))
        return bench.error = "the demo board generator failed", false;
    if (chdir(bench.dir.c_str()) != 0) return bench.error = "chdir to the board failed", false;
    start_up();
    if (users.last_user + 1 != board_users)
        return bench.error = "start-up loaded a different number of users", false;
    bench.file_size = long(board_users) * USER_RECORD_SIZE;
    bench.fd = open("USERS.BBS", O_RDWR);
    if (bench.fd < 0) return bench.error = "USERS.BBS cannot be opened for the floor", false;
    // The generator's 158 MB go to the disk now, not in the first timed fsync.
    if (fsync(bench.fd) != 0) return bench.error = "fsync of the new board failed", false;
    return true;
}

void tear_down()
{
    if (bench.fd >= 0) close(bench.fd);
    if (users.users_file) shutdown();
    if (!bench.previous_dir.empty() && chdir(bench.previous_dir.c_str()) != 0) std::perror("chdir");
    std::error_code ec;
    if (!bench.dir.empty()) std::filesystem::remove_all(bench.dir, ec);
}

int user_count() { return users.last_user + 1; }

// Record k of `count` records spread evenly over the board: the middle of each of `count` equal parts.
int spread(int k, int count) { return int((2L * k + 1) * user_count() / (2L * count)); }

// The board's marks set as a fixture: the table was allocated writable.
void mark(int count, uint8_t bits)
{
    auto* marks = const_cast<uint8_t*>(users.mark_table);
    if (count == ALL) {
        std::memset(marks, bits, size_t(user_count()));
        return;
    }
    std::memset(marks, 0, size_t(user_count()));
    for (int k = 0; k < count; ++k) marks[spread(k, count)] = bits;
}

// A choice in every group, some set and some reset, so both masks do work.
void choose_flags()
{
    for (char& c : flags.set_reset) c = ' ';
    flags.set_reset[0] = 'S';   // A1
    flags.set_reset[1] = 'R';   // A2
    flags.set_reset[15] = 'S';  // B8
    flags.set_reset[20] = 'R';  // C5
    flags.set_reset[24] = 'S';  // D1
    derive_masks();
}

void apply_masks(uint8_t* record)
{
    uint8_t* bytes = record + FLAG_BYTES_OFFSET;
    for (int g = 0; g < 4; ++g) {
        const auto next = uint8_t((bytes[g] & flags.keep_masks[g]) | flags.set_masks[g]);
        if (bytes[g] != next) bytes[g] = next;  // a byte that stays is not stored again
    }
}

// The marks 32 at a time; only four words with a MARK_ON bit in them are looked into, and only a
// flag byte that changes is stored.
void apply_masks_floor()
{
    constexpr uint64_t ON_BITS = 0x0101010101010101ull * MARK_ON;
    const int n = user_count();
    const uint8_t* marks = users.mark_table;
    auto* table = const_cast<uint8_t*>(users.user_table);  // the floor's own copy of the work
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t words[4];
        std::memcpy(words, marks + i, sizeof words);
        if (!((words[0] | words[1] | words[2] | words[3]) & ON_BITS)) continue;
        for (int k = i; k < i + 32; ++k)
            if (marks[k] & MARK_ON) apply_masks(table + size_t(k) * USER_RECORD_SIZE);
    }
    for (; i < n; ++i)
        if (marks[i] & MARK_ON) apply_masks(table + size_t(i) * USER_RECORD_SIZE);
    benchmark::ClobberMemory();
}

// A whole-file buffer for the floor's read, allocated once outside the timing.
std::vector<uint8_t>& floor_read_buffer()
{
    static std::vector<uint8_t> buffer;
    buffer.resize(size_t(bench.file_size));
    return buffer;
}

bool write_all_floor()
{
    // One sequential read of the whole file, as the merge must read what the file holds now.
    std::vector<uint8_t>& in = floor_read_buffer();
    for (long got = 0; got < bench.file_size;) {
        ssize_t n = pread(bench.fd, in.data() + got, size_t(bench.file_size - got), got);
        if (n <= 0) return false;
        got += n;
    }
    benchmark::DoNotOptimize(in.data());
    const uint8_t* table = users.user_table;
    long done = 0;
    while (done < bench.file_size) {
        ssize_t n = pwrite(bench.fd, table + done, size_t(bench.file_size - done), done);
        if (n <= 0) return false;
        done += n;
    }
    return fsync(bench.fd) == 0;
}

bool write_few_floor(int count)
{
    for (int k = 0; k < count; ++k) {
        const int i = spread(k, count);
        const off_t at = off_t(i) * USER_RECORD_SIZE;
        if (pwrite(bench.fd, user_record_at(i), USER_RECORD_SIZE, at) != USER_RECORD_SIZE) return false;
    }
    return fsync(bench.fd) == 0;
}

// Times the floor and the subject once each, the floor first every other round,
// so that neither gains from what the other left in the caches; `prepare` runs
// untimed before each of them.
template <class Prepare, class Floor, class Subject>
void time_pair(long round, Prepare prepare, Floor floor, Subject subject, double& floor_seconds,
               double& subject_seconds)
{
    auto timed = [&prepare](auto& run) {
        prepare();
        const Clock::time_point start = Clock::now();
        run();
        return seconds_since(start);
    };
    if (round % 2 == 0) floor_seconds = timed(floor);
    subject_seconds = timed(subject);
    if (round % 2 != 0) floor_seconds = timed(floor);
}

void report(benchmark::State& state, double subject_total, double floor_total)
{
    const double n = double(state.iterations());
    state.counters["ms"] = subject_total / n * 1e3;
    state.counters["floor_ms"] = floor_total / n * 1e3;
    state.counters["ratio"] = floor_total > 0 ? subject_total / floor_total : 0;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// For writes that end in a sync: the medians of the timed pairs. One sync in a few stalls on a
// shared machine (for milliseconds, in either program), and a mean would carry that stall.
void report_medians(benchmark::State& state, const std::vector<double>& subject,
                    const std::vector<double>& floor)
{
    const double subject_median = median(subject), floor_median = median(floor);
    state.counters["ms"] = subject_median * 1e3;
    state.counters["floor_ms"] = floor_median * 1e3;
    state.counters["ratio"] = floor_median > 0 ? subject_median / floor_median : 0;
}

void fail(benchmark::State& state, const char* error)
{
    bench.any_failed = true;
    state.SkipWithError(error);
}

bool ready(benchmark::State& state)
{
    if (!bench.error.empty()) fail(state, bench.error.c_str());
    return bench.error.empty();
}

void BM_UpdateFlags(benchmark::State& state)
{
    if (!ready(state)) return;
    const int count = int(state.range(0));
    choose_flags();
    mark(count, MARK_ON);
    double subject_total = 0, floor_total = 0;
    long round = 0;
    for (auto _ : state) {
        double floor = 0, took = 0;
        time_pair(
            round++, [] {}, apply_masks_floor, update_flags, floor, took);
        floor_total += floor;
        subject_total += took;
        state.SetIterationTime(took);
    }
    report(state, subject_total, floor_total);
    state.SetLabel(count == ALL ? "all records; floor: one pass applying the masks"
                                : "10 marked; floor: one pass applying the masks");
}

void BM_WriteUsers(benchmark::State& state)
{
    if (!ready(state)) return;
    const int count = int(state.range(0));
    std::vector<double> subject_times, floor_times;
    long round = 0;
    for (auto _ : state) {
        bool floor_ok = false;
        int written = 0;
        double floor = 0, took = 0;
        auto prepare = [count] {
            // Every record that a Write Users after an Update Flags finds due, each with a flag
            // changed in memory, so the write has the operator's changes to merge and to journal
            // (synced for the one long run of every record; for the 10 lone records' spans, each
            // inside one sector, written and removed unsynced).
            mark(count, MARK_ON | MARK_CHANGED);
            for (int k = 0; k < (count == ALL ? user_count() : count); ++k) {
                const int i = count == ALL ? k : spread(k, count);
                set_flag_byte(i, 0, uint8_t(flag_byte(i, 0) ^ 0x01));
            }
            users.users_dirty = 1;
            // The operator's keys come between two writes: a new modification time each, as in real use,
            // so that every fsync commits the inode (one within the same clock tick could skip that).
            std::this_thread::sleep_for(WRITE_GAP);
        };
        time_pair(
            round++, prepare, [&] { floor_ok = count == ALL ? write_all_floor() : write_few_floor(count); },
            [&] {
                written = write_users();
                refresh_user_list();
            },
            floor, took);
        floor_times.push_back(floor);
        subject_times.push_back(took);
        state.SetIterationTime(took);
        if (!floor_ok || written != 1) {
            fail(state, !floor_ok ? "the floor's pwrite or fsync failed" : "write_users failed");
            break;
        }
    }
    report_medians(state, subject_times, floor_times);
    if (count == ALL) {
        state.SetLabel("all records changed; floor: one pread and one pwrite of the file + fsync");
    } else {
        const double ms = median(subject_times) * 1e3;
        state.SetLabel(std::string("10 changed; floor: 10 pwrite + fsync; target < 5 ms: ") +
                       (ms < FEW_WRITE_TARGET_MS ? "met" : "MISSED"));
    }
}

BENCHMARK(BM_UpdateFlags)
    ->ArgName("records")
    ->Arg(10)
    ->Arg(ALL)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
BENCHMARK(BM_WriteUsers)
    ->ArgName("records")
    ->Arg(10)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUsers)
    ->ArgName("records")
    ->Arg(ALL)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) {
            board_users = 1'000;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Preparing a board of %d users (%ld bytes)...\n", board_users,
                long(board_users) * USER_RECORD_SIZE);
    std::fflush(stdout);
    if (!set_up()) std::fprintf(stderr, "set-up failed: %s\n", bench.error.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tear_down();
    return bench.error.empty() && !bench.any_failed ? 0 : 1;
}
