// Runs of consecutive due records: one lock, one read, the merge, one write per stretch to write.
#include "data/record_runs.hpp"

#include <cstring>

#include "data/file_io.hpp"
#include "data/users.hpp"
#include "kit/process.hpp"

namespace {

long offset_of(int i) { return long(i) * USER_RECORD_SIZE; }

// 0 locked, 1 another holder kept it until the deadline, -1 failure.
int lock_until(const RecordRuns& runs, long offset, long length)
{
    for (;;) {
        const int got = fio_lock(runs.file, offset, length, FIO_WRITE_LOCK);
        if (got != 1 || monotonic_ms() >= runs.deadline_ms) return got;
        pause_briefly();
    }
}

// Writes the written records of [from, to): in whole records, one block per stretch, or each as
// its span.
bool write_out(const RecordRuns& runs, const uint8_t* bytes, long start, int from, int to, bool blocks)
{
    if (blocks) {
        const std::size_t length = std::size_t(to - from) * USER_RECORD_SIZE;
        if (fio_pwrite(runs.file, bytes + std::size_t(from) * USER_RECORD_SIZE, length,
                       start + offset_of(from)) != long(length))
            return false;
        // The disk starts on this block while the next is read and merged: the sync at the end
        // then waits for little more than the last one.
        fio_start_writeback(runs.file, start + offset_of(from), long(length));
        return true;
    }
    for (int k = from; k < to; ++k)
        if (fio_pwrite(runs.file, bytes + std::size_t(k) * USER_RECORD_SIZE + SPAN_OFFSET, SPAN_BYTES,
                       start + offset_of(k) + SPAN_OFFSET) != SPAN_BYTES)
            return false;
    return true;
}

// Writes the records [first, first + count) of the gathered run, which are locked.
bool write_locked(RecordRuns& runs, int first, int count, bool blocks)
{
    const RecordChange* changes = write_tables.run_changes + first;
    uint8_t* bytes = write_tables.run_bytes;
    const long start = offset_of(changes[0].index);
    const long got = fio_pread(runs.file, bytes, std::size_t(count) * USER_RECORD_SIZE, start);
    if (got < 0) return false;
    // Only whole records still in the file are written: the file never grows.
    const int whole = int(got / USER_RECORD_SIZE);
    RecordOutcome outcome[RUN_RECORDS];
    for (int k = 0; k < count; ++k) {
        uint8_t* record = bytes + std::size_t(k) * USER_RECORD_SIZE;
        const RecordChange& c = changes[k];
        if (k >= whole) outcome[k] = RecordOutcome::gone;
        else if (c.name ? !same_name(record, c.name) : name_hash(record) != c.name_hash)
            outcome[k] = RecordOutcome::other_user;
        else {
            merge_changes(record, c.touched, c.next);
            outcome[k] = RecordOutcome::written;
        }
    }
    for (int k = 0; k < count;) {
        if (outcome[k] != RecordOutcome::written) {
            ++k;
            continue;
        }
        int end = k;
        while (end < count && outcome[end] == RecordOutcome::written) ++end;
        if (!write_out(runs, bytes, start, k, end, blocks)) return false;
        k = end;
    }
    for (int k = 0; k < count; ++k)
        runs.done(changes[k], outcome[k], bytes + std::size_t(k) * USER_RECORD_SIZE);
    return true;
}

// One unlock of the bytes the held short runs span: a range holding none of this run's other
// locks (those are far past any record).
bool release_held(RecordRuns& runs)
{
    if (runs.held == 0) return true;
    runs.held = 0;
    return fio_lock(runs.file, runs.held_from, runs.held_to - runs.held_from, FIO_UNLOCK) == 0;
}

// The gathered run under one lock; when another holder keeps part of it locked, record by record.
// A short run's lock is held on with the others (see RecordRuns), a long run's given back at once.
bool write_run(RecordRuns& runs, bool blocks)
{
    const int count = runs.count;
    runs.count = 0;
    if (count == 0) return true;
    if (blocks && !release_held(runs)) return false;
    const RecordChange* changes = write_tables.run_changes;
    const long start = offset_of(changes[0].index);
    const long length = long(count) * USER_RECORD_SIZE;
    const int whole = lock_until(runs, start, length);
    if (whole < 0) return false;
    if (whole == 0) {
        const bool written = write_locked(runs, 0, count, blocks);
        if (blocks) return fio_lock(runs.file, start, length, FIO_UNLOCK) == 0 && written;
        if (runs.held == 0) runs.held_from = start;
        runs.held_to = start + length;
        ++runs.held;
        return written && (runs.held < HELD_RUNS || release_held(runs));
    }
    for (int k = 0; k < count; ++k) {
        const long offset = offset_of(changes[k].index);
        const int one = lock_until(runs, offset, USER_RECORD_SIZE);
        if (one < 0) return false;
        if (one == 1) {
            runs.done(changes[k], RecordOutcome::locked, nullptr);
            continue;
        }
        const bool written = write_locked(runs, k, 1, blocks);
        if (fio_lock(runs.file, offset, USER_RECORD_SIZE, FIO_UNLOCK) != 0 || !written) return false;
    }
    return true;
}

}  // namespace

RecordRuns begin_runs(std::FILE* file, RecordDone done)
{
    RecordRuns runs;
    runs.file = file;
    runs.deadline_ms = monotonic_ms() + LOCK_WAIT_MS;
    runs.done = done;
    return runs;
}

bool add_to_runs(RecordRuns& runs, const RecordChange& change)
{
    if (runs.count > 0) {
        if (write_tables.run_changes[runs.count - 1].index + 1 != change.index) {
            if (!end_runs(runs)) return false;
        } else if (runs.count == RUN_RECORDS) {
            // The run goes on past the buffer: a long one, in blocks to its end.
            if (!write_run(runs, true)) return false;
            runs.long_run = true;
        }
    }
    write_tables.run_changes[runs.count++] = change;
    return true;
}

bool end_runs(RecordRuns& runs)
{
    const bool blocks = runs.long_run || runs.count > SHORT_RUN_RECORDS;
    runs.long_run = false;
    return write_run(runs, blocks);
}

bool finish_runs(RecordRuns& runs)
{
    const bool written = end_runs(runs);
    return release_held(runs) && written;
}

void drop_runs(RecordRuns& runs)
{
    runs.count = 0;
    release_held(runs);
}

bool span_in_one_sector(int index)
{
    const long first = offset_of(index) + SPAN_OFFSET;
    return first / SECTOR_BYTES == (first + SPAN_BYTES - 1) / SECTOR_BYTES;
}

bool write_can_tear(int index, int run_length)
{
    return run_length > SHORT_RUN_RECORDS || !span_in_one_sector(index);
}
