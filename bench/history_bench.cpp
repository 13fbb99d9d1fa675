// The history of undo on the board of 1,000,000 users that the core benchmarks load, every user
// marked, each Update Flags changing every user:
// - the undo of Update Flags (Ctrl+U as the operator presses it: the step put back, the list
//   redrawn, the line in Messages) against the Update Flags itself, timed in the same round:
//   target at most 1.5 times;
// - Update Flags, which keeps its step in the history, against the same pass without it (the
//   command's loop with the history calls left out, the list redrawn alike): target at most 1.1
//   times;
// - the bytes the history holds for that step, per user: target at most 12.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "commands/set_reset.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/mark_scan.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"
#include "screen/undo_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double UNDO_TARGET = 1.5;
constexpr double KEEPING_TARGET = 1.10;
constexpr double BYTES_TARGET = 12;

template <class Run>
double timed(Run run)
{
    const Clock::time_point start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool board_loaded(benchmark::State& state)
{
    if (users.last_user < 0) state.SkipWithError("no board loaded");
    return users.last_user >= 0;
}

void mark_everyone()
{
    std::memset(const_cast<uint8_t*>(users.mark_table), MARK_ON | MARK_PREVIOUS,
                std::size_t(users.last_user) + 1);
}

// A1 set on every marked user, or reset on odd rounds: each Update Flags changes every user.
void choose(long round)
{
    for (char& c : flags.set_reset) c = ' ';
    flags.set_reset[0] = round % 2 == 0 ? 'S' : 'R';
    flags.set_reset[12] = round % 2 == 0 ? 'R' : 'S';
    derive_masks();
}

// Update Flags as the command does it, without its history step.
void update_flags_without_history()
{
    for (int i = next_marked(0, MARK_ON); i <= users.last_user; i = next_marked(i + 1, MARK_ON)) {
        apply_flag_masks(i, flags.keep_masks, flags.set_masks);
        record_user_change(i);
    }
    refresh_user_list();
}

std::string verdict(double value, double target) { return value <= target ? "met" : "MISSED"; }

void BM_UndoOfUpdateFlags(benchmark::State& state)
{
    if (!board_loaded(state)) return;
    reset_history();
    mark_everyone();
    double update_total = 0, undo_total = 0;
    long round = 0;
    for (auto _ : state) {
        choose(round++);
        update_total += timed(update_flags);
        const double undo = timed(undo_key);
        undo_total += undo;
        state.SetIterationTime(undo);
    }
    const double ratio = update_total > 0 ? undo_total / update_total : 0;
    state.counters["undo_ms"] = undo_total / double(state.iterations()) * 1e3;
    state.counters["update_ms"] = update_total / double(state.iterations()) * 1e3;
    state.counters["ratio"] = ratio;
    state.SetLabel("undo vs Update Flags, every user changed; target <= 1.5: " + verdict(ratio, UNDO_TARGET));
}

void BM_UpdateFlagsKeepingHistory(benchmark::State& state)
{
    if (!board_loaded(state)) return;
    reset_history();
    mark_everyone();
    double with_total = 0, without_total = 0;
    long round = 0;
    for (auto _ : state) {
        // Each first every other round, so that neither gains from what the other left in the caches.
        const bool history_first = round % 2 == 0;
        if (!history_first) {
            choose(round++);
            without_total += timed(update_flags_without_history);
        }
        choose(round++);
        const double with = timed(update_flags);
        with_total += with;
        if (history_first) {
            choose(round++);
            without_total += timed(update_flags_without_history);
        }
        state.SetIterationTime(with);
    }
    const double ratio = without_total > 0 ? with_total / without_total : 0;
    state.counters["with_ms"] = with_total / double(state.iterations()) * 1e3;
    state.counters["without_ms"] = without_total / double(state.iterations()) * 1e3;
    state.counters["ratio"] = ratio;
    state.SetLabel("Update Flags with its step vs without; target <= 1.10: " +
                   verdict(ratio, KEEPING_TARGET));
}

void BM_HistoryBytesPerUser(benchmark::State& state)
{
    if (!board_loaded(state)) return;
    double per_user = 0;
    for (auto _ : state) {
        reset_history();
        mark_everyone();
        choose(0);
        update_flags();
        if (history.steps.empty()) {
            state.SkipWithError("Update Flags kept no step");
            return;
        }
        per_user = double(history_step_bytes(history.steps.back())) / double(users.last_user + 1);
        choose(1);
        update_flags();
    }
    state.counters["bytes_per_user"] = per_user;
    state.SetLabel("history of Update Flags over every user; target <= 12: " +
                   verdict(per_user, BYTES_TARGET));
}

BENCHMARK(BM_UndoOfUpdateFlags)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpdateFlagsKeepingHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HistoryBytesPerUser)->Iterations(1);

}  // namespace
