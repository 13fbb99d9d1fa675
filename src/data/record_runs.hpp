#pragma once
// Due records put into USERS.BBS in runs of consecutive records: each run is locked, read as the
// file holds it now, merged with the changes and written back, then unlocked. A long run is
// written in one piece; the records of a short run each as their changeable span only (the flag
// bytes to the level), which leaves the other bytes to the file and, inside one sector, cannot
// tear.
#include <cstdio>

#include "data/users.hpp"
#include "data/write_tables.hpp"

enum class RecordOutcome { written, other_user, gone, locked };

// Told of every change once its record is settled; `record` is what the file now holds (written only).
using RecordDone = void (*)(const RecordChange& change, RecordOutcome outcome, const uint8_t* record);

struct RecordRuns {
    std::FILE* file = nullptr;
    long deadline_ms = 0;  // waiting for others' locks ends here, for the whole write
    RecordDone done = nullptr;
    int count = 0;          // changes gathered in write_tables.run_changes
    bool long_run = false;  // the gathered changes continue a run already longer than a short one
    // Short runs written and still locked: their locks go with one unlock of the bytes they
    // span, once HELD_RUNS are held, before a long run, and at the end of the write.
    int held = 0;
    long held_from = 0, held_to = 0;
};

// Short runs whose locks are released together.
constexpr int HELD_RUNS = 32;

// A run of more consecutive due records than this is written in whole records, in large blocks.
constexpr int SHORT_RUN_RECORDS = 32;
// The bytes of a record the merge can change: the flag bytes up to the end of the level.
constexpr int SPAN_OFFSET = FLAG_BYTES_OFFSET;
constexpr int SPAN_BYTES = SECURITY_OFFSET + 2 - FLAG_BYTES_OFFSET;
// The unit the storage writes whole.
constexpr long SECTOR_BYTES = 512;

// Whether the changeable span of record `index` lies inside one sector of the file.
bool span_in_one_sector(int index);
// Whether the write of record `index`, in a run of `run_length` consecutive due records, can be
// cut in two: a whole-record block, or a span across two sectors. Such a write needs the journal
// on the disk (synced) before it starts; any other is done whole or not at all, even by a power loss.
bool write_can_tear(int index, int run_length);

// Lock waits, in all, for one write.
constexpr long LOCK_WAIT_MS = 2000;

RecordRuns begin_runs(std::FILE* file, RecordDone done);
// Adds a change (indexes ascending); a run that can grow no more is written first. False on an
// I/O failure.
bool add_to_runs(RecordRuns& runs, const RecordChange& change);
// Writes the run still gathered; false on an I/O failure.
bool end_runs(RecordRuns& runs);
// Writes the run still gathered and releases every lock still held: the end of a write.
bool finish_runs(RecordRuns& runs);
// Releases the locks still held without writing more: the end of a write that failed.
void drop_runs(RecordRuns& runs);
