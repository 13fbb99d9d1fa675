// In-process benchmarks on a board of 1,000,000 users, loaded by the program's own start-up:
// Update Flags for 10 records spread over the board and for every record, against one plain pass
// over the mark table that applies the masks to the marked records and records the bits they
// touched in a table of touches, eight mark bytes at a time: it visits only the marked records,
// the least any code must do with one mark byte and one touch entry per user.
// Write Users (write_bench.cpp), Find User (find_bench.cpp) and the undo history
// (history_bench.cpp) run on the same board; Down and PgDn in the user editor against the same
// moves and redraws called without the editor.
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
#include "core_board.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "editors/user_editor.hpp"
#include "kit/keys.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/null_terminal.hpp"

CoreBench bench;

double seconds_since(BenchClock::time_point start)
{
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

int user_count() { return users.last_user + 1; }

int spread(int k, int count) { return int((2L * k + 1) * user_count() / (2L * count)); }

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void report(benchmark::State& state, double subject_total, double floor_total)
{
    const double n = double(state.iterations());
    state.counters["ms"] = subject_total / n * 1e3;
    state.counters["floor_ms"] = floor_total / n * 1e3;
    state.counters["ratio"] = floor_total > 0 ? subject_total / floor_total : 0;
}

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

namespace {

int board_users = 1'000'000;  // --smoke: 1,000
constexpr unsigned BOARD_SEED = 7;
constexpr int ALL = 1'000'000;  // the case argument that marks every record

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

// The floor's own table of touched bits, one entry a user, as the program keeps beside the marks.
std::vector<UserTouch>& floor_touches()
{
    static std::vector<UserTouch> touches;
    touches.resize(size_t(user_count()));
    return touches;
}

// The masks applied to record k, and the bits they set or reset recorded as touched.
void apply_masks(uint8_t* table, UserTouch* touches, const uint8_t touched[4], int k)
{
    uint8_t* bytes = table + size_t(k) * USER_RECORD_SIZE + FLAG_BYTES_OFFSET;
    UserTouch& touch = touches[k];
    for (int g = 0; g < 4; ++g) {
        const auto next = uint8_t((bytes[g] & flags.keep_masks[g]) | flags.set_masks[g]);
        if (bytes[g] != next) bytes[g] = next;  // a byte that stays is not stored again
        touch.flags[g] |= touched[g];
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
    UserTouch* touches = floor_touches().data();
    uint8_t touched[4];
    for (int g = 0; g < 4; ++g) touched[g] = uint8_t(~flags.keep_masks[g] | flags.set_masks[g]);
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t words[4];
        std::memcpy(words, marks + i, sizeof words);
        if (!((words[0] | words[1] | words[2] | words[3]) & ON_BITS)) continue;
        for (int k = i; k < i + 32; ++k)
            if (marks[k] & MARK_ON) apply_masks(table, touches, touched, k);
    }
    for (; i < n; ++i)
        if (marks[i] & MARK_ON) apply_masks(table, touches, touched, i);
    benchmark::ClobberMemory();
}

void BM_UpdateFlags(benchmark::State& state)
{
    if (!ready(state)) return;
    const int count = int(state.range(0));
    choose_flags();
    mark(count, MARK_ON);
    floor_touches();  // made before the timing, as the program's touch table is at start-up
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
    state.SetLabel(count == ALL
                       ? "all records; floor: one pass applying the masks and recording the touched bits"
                       : "10 marked; floor: one pass applying the masks and recording the touched bits");
}

// Down or PgDn pressed in the manual user editor, MOVE_KEYS times, against the floor of the same
// moves and redraws done directly: what the editor's loop adds to each key (its dispatch, the
// cursor, the counts on the title bar left alone) at a million users.
constexpr int MOVE_KEYS = 2000;

void BM_EditorMoves(benchmark::State& state)
{
    if (!ready(state)) return;
    const bool page = state.range(0) == 1;
    std::vector<uint16_t> keys(MOVE_KEYS, page ? KEY_WORD_PGDN : KEY_WORD_DOWN);
    keys.push_back(KEY_WORD_ESC);
    auto to_top = [] { lists = {}; };
    auto floor = [page] {
        for (int k = 0; k < MOVE_KEYS; ++k) {
            if (page) page_list(USER_LIST, SCROLL_DOWN);
            else step_list(USER_LIST, SCROLL_DOWN);
            draw_user_list();
            draw_user_cursor(lists.current_user, highlight_attr());
        }
    };
    auto editor = [&keys] {
        null_terminal.keys = keys.data();
        null_terminal.key_count = keys.size();
        null_terminal.next_key = 0;
        edit_users();
        null_terminal.key_count = 0;
    };
    std::vector<double> subject_times, floor_times;
    long round = 0;
    for (auto _ : state) {
        double floor_seconds = 0, took = 0;
        time_pair(round++, to_top, floor, editor, floor_seconds, took);
        floor_times.push_back(floor_seconds);
        subject_times.push_back(took);
        state.SetIterationTime(took);
    }
    report_medians(state, subject_times, floor_times);
    state.counters["us_per_key"] = median(subject_times) / MOVE_KEYS * 1e6;
    state.SetLabel(std::string(page ? "PgDn" : "Down") +
                   " in the user editor; floor: the same moves and redraws called directly");
}

BENCHMARK(BM_EditorMoves)
    ->ArgName("page")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UpdateFlags)
    ->ArgName("records")
    ->Arg(10)
    ->Arg(ALL)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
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
