#pragma once
// Due records put into USERS.BBS in runs of consecutive records: each run is locked, read as the
// file holds it now, merged with the changes and written back in one piece, then unlocked.
#include <cstdio>

#include "data/write_tables.hpp"

enum class RecordOutcome { written, other_user, gone, locked };

// Told of every change once its record is settled; `record` is what the file now holds (written only).
using RecordDone = void (*)(const RecordChange& change, RecordOutcome outcome, const uint8_t* record);

struct RecordRuns {
    std::FILE* file = nullptr;
    long deadline_ms = 0;  // waiting for others' locks ends here, for the whole write
    RecordDone done = nullptr;
    int count = 0;         // changes gathered in write_tables.run_changes
};

// Lock waits, in all, for one write.
constexpr long LOCK_WAIT_MS = 2000;

RecordRuns begin_runs(std::FILE* file, RecordDone done);
// Adds a change (indexes ascending); a run that can grow no more is written first. False on an
// I/O failure.
bool add_to_runs(RecordRuns& runs, const RecordChange& change);
// Writes the run still gathered; false on an I/O failure.
bool end_runs(RecordRuns& runs);
