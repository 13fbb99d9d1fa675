#pragma once
// What a write of USERS.BBS works with, allocated at start-up with the other tables so that
// nothing is allocated while commands run: the base of every user (the changeable bytes as last
// read from or written to the file) and the buffers of one run of consecutive records.
//
// The base is kept apart only for users changed in memory since it was taken: every other user's
// base is memory's own bytes. So nothing is copied at start-up; a bit per user tells which bases
// are held, and set_flag_byte / set_security_level hold one before a user's first change.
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
    const uint8_t* name = nullptr;  // the held record, whose name must still be in the file; or
    uint64_t name_hash = 0;         // when name is null, the hash of that name (see name_hash)
    uint8_t base[CHANGEABLE_BYTES] = {};
    uint8_t next[CHANGEABLE_BYTES] = {};
};

struct WriteTables {
    uint8_t* base = nullptr;              // CHANGEABLE_BYTES per user, last_user + 1 users; an
                                          // entry counts only while the user's bit in base_held is set
    uint64_t* base_held = nullptr;        // one bit per user, all clear at first: user i is bit
                                          // i % 64 of word i / 64
    uint8_t* run_bytes = nullptr;         // RUN_RECORDS records
    RecordChange* run_changes = nullptr;  // RUN_RECORDS changes
    uint8_t* journal_bytes = nullptr;     // JOURNAL_BUFFER_BYTES
    int* due = nullptr;                   // DUE_LIST_RECORDS indexes
};
inline WriteTables write_tables;

// All six for last_user + 1 users, zero-filled; false when any is refused (a board of no users
// included).
bool allocate_write_tables();
void free_write_tables();
// The base of users [first, first + count) is user_table as it stands now, as just read or written.
void take_base(int first, int count);
// Before user i's flag bytes or level change in memory: its base is kept apart, unless it already is.
void hold_base(int i);
// The base of user i: the one held, or memory's own bytes for a user unchanged since the last
// read or write.
void base_of(int i, uint8_t* base);
