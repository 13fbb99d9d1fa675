// Find User on the board of 1,000,000 users that the core benchmarks load: one search for a
// text no name holds, so every held name is looked at, against its floor timed in the same run:
// a plain loop that reads each held name's bytes (its length byte, then as many characters as the
// list holds, eight at a time, asked for ahead as the search asks) and nothing else, adding them up
// so that none is skipped: the least any search over the names must do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "data/table/users.hpp"
#include "editors/find_user.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BOARD_USERS = 1'000'000;
constexpr double TARGET_MS = 30.0;
constexpr double TARGET_RATIO = 1.5;
// Letters that the board's names use, in an order no name has.
constexpr std::string_view ABSENT = "Quentin Zyx";

// The bytes of every held name read once, eight at a time (the last word cut to the name's end),
// each name asked for from memory some records ahead, the fastest way to have them all come; their
// sum, which nothing needs, keeps the reads from being dropped.
constexpr int PREFETCH_AHEAD = 32;

int read_names()
{
    uint64_t sum = 0;
    for (int i = 0; i <= users.last_user; ++i) {
        const uint8_t* record = user_record_at(i);
        if (i + PREFETCH_AHEAD <= users.last_user) {
            const uint8_t* ahead = record + PREFETCH_AHEAD * USER_RECORD_SIZE;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + NAME_OFFSET + NAME_HELD_MAX);
        }
        int length = int8_t(record[NAME_LENGTH_OFFSET]);
        length = length < 0 ? 0 : length > NAME_HELD_MAX ? NAME_HELD_MAX : length;
        const uint8_t* name = record + NAME_OFFSET;
        // Whole words of the name, then its last bytes (the word there cut to the name's end).
        const int whole = length / 8, rest = length % 8;
        for (int w = 0; w < whole; ++w) {
            uint64_t word;
            std::memcpy(&word, name + 8 * w, sizeof word);
            sum += word;
        }
        if (rest != 0) {
            uint64_t word;
            std::memcpy(&word, name + 8 * whole, sizeof word);
            sum += word & ((uint64_t(1) << (8 * rest)) - 1);
        }
    }
    benchmark::DoNotOptimize(sum);
    return USER_NOT_FOUND;
}

int search() { return find_user(users.user_table, users.last_user, 0, ABSENT); }

template <class Run>
double timed(Run run, int& result)
{
    const Clock::time_point start = Clock::now();
    result = run();
    benchmark::DoNotOptimize(result);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FindUserNotFound(benchmark::State& state)
{
    if (users.last_user + 1 != BOARD_USERS) {
        state.SkipWithError("no board of 1,000,000 users loaded");
        return;
    }
    double subject_total = 0, floor_total = 0;
    long round = 0;
    for (auto _ : state) {
        int floor_result = 0, found = 0;
        double floor = 0, took = 0;
        // The floor first every other round, so that neither gains from what the other left in the caches.
        if (round % 2 == 0) floor = timed(read_names, floor_result);
        took = timed(search, found);
        if (round++ % 2 != 0) floor = timed(read_names, floor_result);
        if (found != USER_NOT_FOUND) {
            state.SkipWithError("a name holds the text that was to be absent");
            return;
        }
        floor_total += floor;
        subject_total += took;
        state.SetIterationTime(took);
    }
    const double n = double(state.iterations());
    const double ms = subject_total / n * 1e3, ratio = floor_total > 0 ? subject_total / floor_total : 0;
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floor_total / n * 1e3;
    state.counters["ratio"] = ratio;
    state.SetLabel(
        std::string("1,000,000 names, none found; floor: each held name's bytes read; target < 1.5x: ") +
        (ratio < TARGET_RATIO ? "met" : "MISSED") + ", < 30 ms: " + (ms < TARGET_MS ? "met" : "MISSED"));
}

BENCHMARK(BM_FindUserNotFound)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
