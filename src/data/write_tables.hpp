#pragma once
// What a write of USERS.BBS works with, allocated at start-up with the other tables so that
// nothing is allocated while commands run: the buffers of one run of consecutive records.
#include <cstdint>

#include "data/record_merge.hpp"

// Consecutive records read, merged and written under one lock: about a mebibyte.
constexpr int RUN_RECORDS = 6400;
constexpr int JOURNAL_BUFFER_BYTES = 64 * 1024;
// The due records of a write listed by one pass over the marks, when there are no more.
constexpr int DUE_LIST_RECORDS = RUN_RECORDS;

// A due record: where it is, whose it is, and the change to put into it.
struct RecordChange {
    int index = 0;
    const uint8_t* name = nullptr;           // the held record, whose name must still be in the file; or
    uint64_t name_hash = 0;                  // when name is null, the hash of that name (see name_hash)
    uint8_t touched[CHANGEABLE_BYTES] = {};  // the touched masks (see touched_bytes)
    uint8_t next[CHANGEABLE_BYTES] = {};
};

struct WriteTables {
    uint8_t* run_bytes = nullptr;         // RUN_RECORDS records
    RecordChange* run_changes = nullptr;  // RUN_RECORDS changes
    uint8_t* journal_bytes = nullptr;     // JOURNAL_BUFFER_BYTES
    int* due = nullptr;                   // DUE_LIST_RECORDS indexes
};
inline WriteTables write_tables;

// All four, zero-filled; false when any is refused (a board of no users included).
bool allocate_write_tables();
void free_write_tables();
