// End-to-end benchmarks of the release binary in a pseudo-terminal under libvterm,
// each against its floor from the same run:
// - start-up to the first complete frame (every user row and the menu bar on
//   screen) against `cat USERS.BBS > /dev/null` (cat itself, no shell) and against a
//   minimal program, linked as the editor is, that reads the file into a fresh
//   huge-page buffer, all timed from the spawn to what the pty shows of them (the
//   frame; the end of cat's run; the read's line once it holds the file), the three
//   in rotated order;
// - bytes and write calls sent to the terminal for one key against the cells it changed;
// - peak memory (VmHWM) of a run on the large board against the file size.
// With --smoke every benchmark runs once on tiny boards: a check that they still work, no measure.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/process_io.hpp"
#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Frame;
using e2e::Key;
using e2e::PtyTerminal;
using std::chrono::milliseconds;

// The boards as measured; --smoke swaps in tiny ones.
int small_board = 32'767;
int large_board = 1'000'000;
bool smoke = false;
constexpr int RECORD_SIZE = 158;
constexpr int USER_ROWS = 13;      // rows of the user list
constexpr int FIRST_USER_ROW = 3;  // screen row of the first user
constexpr int NAME_COL = 4;        // screen column of the names
constexpr int NAME_SHOWN = 27;
constexpr int MENU_BAR_ROW = 24;
constexpr milliseconds START_TIMEOUT{30'000};
constexpr milliseconds GENERATE_TIMEOUT{120'000};
constexpr milliseconds SETTLE{80};  // no output for this long: the program waits for the next key

constexpr double START_TARGET_CAT = 1.5;         // the small board, against cat
constexpr double START_TARGET_READ_FLOOR = 1.2;  // the large board, against the huge-page read
constexpr double DOWN_TARGET_BYTES = 290;
constexpr double MEMORY_TARGET_BYTES = 16.0 * 1024 * 1024;

struct Board {
    int users = 0;
    e2e::TempDir dir;
    long size = 0;
    std::vector<std::string> names;  // the first rows' names as the list shows them
    std::string error;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Generates each board once per run; every benchmark on it shares it.
Board& board(int users)
{
    static Board small, large;
    Board& b = users == small_board ? small : large;
    if (b.users == users) return b;
    b.users = users;
    e2e::PipedRun run;
    auto ok = e2e::run_piped({DEMO_BOARD_BINARY, b.dir.file("USERS.BBS"), std::to_string(users), "1"},
                             b.dir.path, run, GENERATE_TIMEOUT);
    if (!ok || run.exit_code != 0) {
        b.error = "the demo board generator failed: " + run.err;
        return b;
    }
    std::string data = e2e::read_file(b.dir.file("USERS.BBS"));
    b.size = long(data.size());
    for (int k = 0; k < USER_ROWS && size_t(k + 1) * RECORD_SIZE <= data.size(); ++k) {
        const auto* record = reinterpret_cast<const unsigned char*>(data.data() + size_t(k) * RECORD_SIZE);
        int length = std::clamp(int(int8_t(record[0])), 0, NAME_SHOWN);
        b.names.emplace_back(reinterpret_cast<const char*>(record + 1), size_t(length));
    }
    return b;
}

bool frame_complete(const Frame& f, const Board& b)
{
    for (int k = 0; k < int(b.names.size()); ++k) {
        const std::string& name = b.names[size_t(k)];
        if (e2e::text_at(f, FIRST_USER_ROW + k, NAME_COL, int(name.size())) != name) return false;
    }
    return e2e::text_at(f, MENU_BAR_ROW, 9, 11) == " Mark/Edit " &&
           e2e::text_at(f, MENU_BAR_ROW, 64, 6) == " Quit ";
}

// Blocks until the pty has output (or the deadline passes), then reads it.
void await_output(PtyTerminal& t, Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{t.master, POLLIN, 0};
    if (t.master >= 0 && !t.output_closed) ::poll(&p, 1, int(std::max<long long>(left, 0)));
    e2e::pump(t);
}

// Times of one start-up from just before the spawn: to the first byte the program
// wrote (its terminal set up) and to the read that completed the first frame.
struct StartTimes {
    double first_output = -1;
    double complete = -1;  // negative: no complete frame came
};

StartTimes time_start_up(PtyTerminal& t, const Board& b, std::string& error)
{
    StartTimes times;
    e2e::SpawnOptions o;
    o.argv = {UFEDIT_BINARY};
    o.cwd = b.dir.path;
    const Clock::time_point start = Clock::now();
    if (auto r = e2e::spawn(t, o); !r) return error = r.message(), times;
    const Clock::time_point deadline = start + START_TIMEOUT;
    for (;;) {
        await_output(t, deadline);
        if (times.first_output < 0 && !t.raw.empty()) times.first_output = seconds(t.last_output - start);
        if (frame_complete(e2e::frame(t), b)) {
            times.complete = seconds(t.last_output - start);
            return times;
        }
        if (t.exited || t.output_closed || Clock::now() >= deadline) {
            error = "no complete first frame:\n" + e2e::dump(t);
            return times;
        }
    }
}

// A floor program on the same file, timed the same way as the editor: from the spawn to what the
// pty shows of it. With `held` it is the read that shows that line once it holds the file, as the
// editor shows its frame; without, the end of its run on the pty. Either way the run is waited
// for to its end (untimed), so that nothing of it overlaps the next run.
double run_floor(PtyTerminal& t, const e2e::SpawnOptions& o, std::string_view held, std::string& error)
{
    const std::string name = o.argv.front();
    const Clock::time_point start = Clock::now();
    if (auto r = e2e::spawn(t, o); !r) return error = r.message(), -1;
    const Clock::time_point deadline = start + START_TIMEOUT;
    double took = -1;
    while (!t.output_closed && Clock::now() < deadline) {
        await_output(t, deadline);
        if (took < 0 && !held.empty() && t.raw.find(held) != std::string::npos)
            took = seconds(t.last_output - start);
    }
    if (held.empty()) took = seconds(Clock::now() - start);
    if (auto r = e2e::wait_exit(t); !r || t.exit_code != 0 || took < 0)
        return error = name + " failed: " + t.raw, -1;
    return took;
}

// cat run straight, with no shell in front of it, its output put to /dev/null as a shell would.
double run_cat(PtyTerminal& t, const Board& b, std::string& error)
{
    e2e::SpawnOptions o;
    o.argv = {"/bin/cat", "USERS.BBS"};
    o.cwd = b.dir.path;
    o.stdout_file = "/dev/null";
    return run_floor(t, o, {}, error);
}

double run_read_floor(PtyTerminal& t, const Board& b, std::string& error)
{
    e2e::SpawnOptions o;
    o.argv = {READ_FLOOR_BINARY, "USERS.BBS"};
    o.cwd = b.dir.path;
    return run_floor(t, o, "held", error);
}

bool any_failed = false;  // the run ends with status 1 when a benchmark could not measure

void fail(benchmark::State& state, const std::string& error)
{
    static std::string message;  // kept alive for the report
    message = error;
    any_failed = true;
    state.SkipWithError(message.c_str());
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_StartUp(benchmark::State& state)
{
    Board& b = board(int(state.range(0)));
    if (!b.error.empty()) return fail(state, b.error);
    std::string error;
    {
        // One untimed run of each, so that all find the file and the binaries in the page cache.
        PtyTerminal warm_cat, warm_read, warm_editor;
        if (run_cat(warm_cat, b, error) < 0 || run_read_floor(warm_read, b, error) < 0 ||
            time_start_up(warm_editor, b, error).complete < 0)
            return fail(state, error);
    }
    // Medians: on a shared machine one run in a few stalls (a huge-page allocation that has to
    // compact memory first, another program's burst), and a mean would carry that stall.
    std::vector<double> subject_times, cat_times, read_times, first_output_times;
    long round = 0;
    for (auto _ : state) {
        // The three in an order rotated by one each round, so that none of them gains from its
        // place (what the one before left in the caches, or the memory it was giving back).
        PtyTerminal cat_run, read_run, editor;
        StartTimes times;
        double cat = 0, read = 0;
        const long first = round++ % 3;
        bool ok = true;
        for (long k = 0; k < 3 && ok; ++k) {
            switch ((first + k) % 3) {
            case 0:
                times = time_start_up(editor, b, error);
                ok = times.complete >= 0;
                break;
            case 1: ok = (cat = run_cat(cat_run, b, error)) >= 0; break;
            default: ok = (read = run_read_floor(read_run, b, error)) >= 0; break;
            }
        }
        if (!ok) {
            fail(state, error);
            break;
        }
        cat_times.push_back(cat);
        read_times.push_back(read);
        subject_times.push_back(times.complete);
        first_output_times.push_back(times.first_output);
        state.SetIterationTime(times.complete);
    }
    const double subject = median(subject_times), cat = median(cat_times), read = median(read_times);
    const double ratio_cat = cat > 0 ? subject / cat : 0;
    const double ratio_read = read > 0 ? subject / read : 0;
    state.counters["ms"] = subject * 1e3;
    state.counters["tty_ms"] = median(first_output_times) * 1e3;
    state.counters["cat_ms"] = cat * 1e3;
    state.counters["read_ms"] = read * 1e3;
    state.counters["ratio_cat"] = ratio_cat;
    state.counters["ratio_read"] = ratio_read;
    if (b.users == large_board)
        state.SetLabel(std::string("floors: cat, huge-page read; target <= 1.2x the read: ") +
                       (ratio_read <= START_TARGET_READ_FLOOR ? "met" : "MISSED"));
    else
        state.SetLabel(std::string("floors: cat, huge-page read; target <= 1.5x cat: ") +
                       (ratio_cat <= START_TARGET_CAT ? "met" : "MISSED"));
}

// The cells whose character or look differ between two frames.
int changed_cells(const Frame& a, const Frame& b)
{
    int changed = 0;
    for (size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i) {
        const e2e::Cell &x = a.cells[i], &y = b.cells[i];
        if (x.text != y.text || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold ||
            x.underline != y.underline || x.blink != y.blink || x.reverse != y.reverse)
            ++changed;
    }
    return changed;
}

// What the bytes written for a key were spent on.
struct ByteKinds {
    double text = 0;    // characters shown (a UTF-8 sequence counts all its bytes)
    double colour = 0;  // SGR, and the character-set choice that comes with resetting it
    double cursor = 0;  // cursor addressing, CR, LF, save and restore
    double other = 0;   // erasing, scroll regions, modes

    void add(const ByteKinds& k)
    {
        text += k.text;
        colour += k.colour;
        cursor += k.cursor;
        other += k.other;
    }
};

// Sorts a stretch of terminal output by what each escape sequence or character does.
ByteKinds classify(std::string_view out)
{
    ByteKinds kinds;
    size_t i = 0;
    while (i < out.size()) {
        const auto c = uint8_t(out[i]);
        if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            size_t end = i + 2;
            while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7e)) ++end;
            const char final = end < out.size() ? out[end] : '\0';
            const double length = double(std::min(end + 1, out.size()) - i);
            if (final == 'm') kinds.colour += length;
            else if (std::string_view("HfGdABCDe`").find(final) != std::string_view::npos)
                kinds.cursor += length;
            else kinds.other += length;
            i = end + 1;
        } else if (c == 0x1b && i + 1 < out.size()) {
            const char next = out[i + 1];
            const bool charset = next == '(' || next == ')';
            const size_t length = charset ? 3 : 2;
            if (charset) kinds.colour += double(length);
            else if (next == '7' || next == '8' || next == 'M') kinds.cursor += double(length);
            else kinds.other += double(length);
            i += length;
        } else if (c == '\r' || c == '\n' || c == '\b') {
            kinds.cursor += 1;
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            kinds.other += 1;
            ++i;
        } else {
            kinds.text += 1;
            ++i;
        }
    }
    return kinds;
}

// Waits until the program has answered a key: some output, then a quiet spell.
bool settle(PtyTerminal& t, size_t before)
{
    const Clock::time_point deadline = Clock::now() + START_TIMEOUT;
    while (t.raw.size() == before && Clock::now() < deadline && !t.exited) await_output(t, deadline);
    return t.raw.size() > before && e2e::wait_quiet(t, SETTLE);
}

bool press_and_settle(PtyTerminal& t, Key key, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        const size_t before = t.raw.size();
        if (!e2e::press(t, key) || !settle(t, before)) return false;
    }
    return true;
}

enum KeyCase { DOWN_IN_EDITOR, DOWN_AT_PAGE_FOOT, PGDN_IN_EDITOR, RIGHT_ON_MENU_BAR };

const char* const KEY_CASE_NAMES[] = {"Down in the user editor", "Down at the foot of the page (scrolls)",
                                      "PgDn in the user editor", "Right on the menu bar"};

// Brings a fresh run to where the case's key is pressed.
bool prepare_key_case(PtyTerminal& t, KeyCase which, const Board& b, std::string& error)
{
    if (time_start_up(t, b, error).complete < 0) return false;
    if (!e2e::wait_quiet(t, SETTLE)) return error = "the start-up did not settle", false;
    if (which == RIGHT_ON_MENU_BAR) return true;
    // Mark/Edit -> Mark Selected Users -> Manual: the user list in the manual user editor.
    if (!e2e::open_user_editor(t) || !e2e::wait_quiet(t, SETTLE))
        return error = "the manual user editor did not open:\n" + e2e::dump(t), false;
    // The cursor onto the last row of the page: every Down from there scrolls the list by one.
    if (which == DOWN_AT_PAGE_FOOT && !press_and_settle(t, Key::Down, USER_ROWS - 1))
        return error = "the cursor did not reach the foot of the page", false;
    return true;
}

void BM_KeyBytes(benchmark::State& state)
{
    const auto which = KeyCase(state.range(0));
    const Board& b = board(state.range(1) == 0 ? small_board : large_board);
    if (!b.error.empty()) return fail(state, b.error);
    PtyTerminal t;
    std::string error;
    if (!prepare_key_case(t, which, b, error)) return fail(state, error);
    const Key key = which == PGDN_IN_EDITOR ? Key::PgDn : which == RIGHT_ON_MENU_BAR ? Key::Right : Key::Down;
    double bytes_total = 0, cells_total = 0, writes_total = 0;
    ByteKinds kinds;
    for (auto _ : state) {
        const Frame before = e2e::frame(t);
        const size_t raw_before = t.raw.size();
        const long writes_before = e2e::write_calls(t.pid);
        const Clock::time_point sent = Clock::now();
        if (!e2e::press(t, key) || !settle(t, raw_before)) {
            fail(state, "no answer to the key:\n" + e2e::dump(t));
            break;
        }
        const long writes_after = e2e::write_calls(t.pid);
        if (writes_before < 0 || writes_after < 0) {
            fail(state, "the write calls of the program cannot be read from /proc");
            break;
        }
        writes_total += double(writes_after - writes_before);
        state.SetIterationTime(seconds(t.last_output - sent));
        const std::string_view out = std::string_view(t.raw).substr(raw_before);
        kinds.add(classify(out));
        bytes_total += double(out.size());
        cells_total += changed_cells(before, e2e::frame(t));
    }
    const double n = double(state.iterations());
    const double ratio = cells_total > 0 ? bytes_total / cells_total : 0;
    state.counters["bytes"] = bytes_total / n;
    state.counters["writes"] = writes_total / n;
    state.counters["cells"] = cells_total / n;
    state.counters["ratio"] = ratio;
    state.counters["text_B"] = kinds.text / n;
    state.counters["colour_B"] = kinds.colour / n;
    state.counters["cursor_B"] = kinds.cursor / n;
    state.counters["other_B"] = kinds.other / n;
    std::string label = std::string(KEY_CASE_NAMES[which]) + "; floor: changed cells";
    if (which == DOWN_IN_EDITOR)
        label += std::string("; target <= 290 bytes: ") +
                 (bytes_total / n <= DOWN_TARGET_BYTES ? "met" : "MISSED");
    if (which == DOWN_IN_EDITOR || which == PGDN_IN_EDITOR)
        label += std::string("; target 1 write: ") + (writes_total == n ? "met" : "MISSED");
    state.SetLabel(label);
}

// VmHWM of a running process, in bytes; -1 when it cannot be read.
long peak_memory(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return -1;
}

void BM_PeakMemory(benchmark::State& state)
{
    Board& b = board(large_board);
    if (!b.error.empty()) return fail(state, b.error);
    double peak_total = 0;
    std::string error;
    for (auto _ : state) {
        PtyTerminal t;
        const double took = time_start_up(t, b, error).complete;
        const long peak = took < 0 ? -1 : peak_memory(t.pid);
        if (peak < 0) {
            fail(state, took < 0 ? error : "VmHWM cannot be read");
            break;
        }
        state.SetIterationTime(took);
        peak_total += double(peak);
    }
    const double peak = peak_total / double(state.iterations());
    const double mib = 1024.0 * 1024.0;
    state.counters["peak_MiB"] = peak / mib;
    state.counters["file_MiB"] = double(b.size) / mib;
    state.counters["over_MiB"] = (peak - double(b.size)) / mib;
    state.counters["ratio"] = peak / double(b.size);
    state.SetLabel(std::string("floor: file size; target < file + 16 MiB: ") +
                   (peak < double(b.size) + MEMORY_TARGET_BYTES ? "met" : "MISSED"));
}

// Each benchmark with its iterations; a smoke run does each once.
void register_benchmarks()
{
    auto times = [](int measured) { return smoke ? 1 : measured; };
    for (auto [users, iterations] : {std::pair{small_board, 20}, std::pair{large_board, 8}})
        benchmark::RegisterBenchmark("BM_StartUp", BM_StartUp)
            ->ArgName("users")
            ->Arg(users)
            ->Iterations(times(iterations))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    // Every key on the small board; Down and PgDn in the editor on the large one too, where a
    // pass over the marks per key would show.
    benchmark::RegisterBenchmark("BM_KeyBytes", BM_KeyBytes)
        ->ArgNames({"key", "large"})
        ->ArgsProduct({benchmark::CreateDenseRange(DOWN_IN_EDITOR, RIGHT_ON_MENU_BAR, 1), {0}})
        ->Args({DOWN_IN_EDITOR, 1})
        ->Args({PGDN_IN_EDITOR, 1})
        ->Iterations(times(6))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeakMemory", BM_PeakMemory)
        ->ArgName("users")
        ->Arg(large_board)
        ->Iterations(times(3))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--smoke") {
            smoke = true;
            small_board = 300;
            large_board = 2'000;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return any_failed ? 1 : 0;
}
