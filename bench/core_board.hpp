#pragma once
// The board of 1,000,000 users that the in-process benchmarks share (loaded by the program's own
// start-up in a temporary folder, the working directory while they run), and the timing of a
// subject against its floor in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

using BenchClock = std::chrono::steady_clock;

struct CoreBench {
    std::string dir;  // the board folder
    std::string previous_dir;
    int fd = -1;  // USERS.BBS for the floors
    long file_size = 0;
    std::string error;        // why the board could not be set up
    bool any_failed = false;  // a benchmark could not measure: the run ends with status 1
};
extern CoreBench bench;

// 1,000,000 (1,000 with --smoke).
int user_count();
// Record k of `count` records spread evenly over the board: the middle of each of `count` equal parts.
int spread(int k, int count);

double seconds_since(BenchClock::time_point start);
double median(std::vector<double> values);

// Times the floor and the subject once each, the floor first every other round, so that neither
// gains from what the other left in the caches; `prepare` runs untimed before each of them.
template <class Prepare, class Floor, class Subject>
void time_pair(long round, Prepare prepare, Floor floor, Subject subject, double& floor_seconds,
               double& subject_seconds)
{
    auto timed = [&prepare](auto& run) {
        prepare();
        const BenchClock::time_point start = BenchClock::now();
        run();
        return seconds_since(start);
    };
    if (round % 2 == 0) floor_seconds = timed(floor);
    subject_seconds = timed(subject);
    if (round % 2 != 0) floor_seconds = timed(floor);
}

// The means of the timed pairs (ms, floor_ms, ratio).
void report(benchmark::State& state, double subject_total, double floor_total);
// For writes that end in a sync: the medians of the timed pairs. One sync in a few stalls on a
// shared machine (for milliseconds, in either program), and a mean would carry that stall.
void report_medians(benchmark::State& state, const std::vector<double>& subject,
                    const std::vector<double>& floor);

void fail(benchmark::State& state, const char* error);
// False (the benchmark skipped with the set-up's error) when the board could not be set up.
bool ready(benchmark::State& state);
