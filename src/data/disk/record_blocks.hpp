#pragma once
// The records of a write or of a journal's replay, taken block by block: records close together
// read, changed and written under one lock of their own, taken when the block's turn comes and
// given back at once. Shared by the write (data/disk/write_users.cpp) and the replay
// (data/disk/journal_replay.cpp); the rules they follow are numbered in data/disk/write_users.cpp.
#include <cstdint>
#include <cstdlib>

#include "data/disk/write_tables.hpp"
#include "data/disk/write_users.hpp"
#include "data/file_io.hpp"
#include "data/table/users.hpp"
#include "data/table_memory.hpp"

inline constexpr char USERS_FILE_NAME[] = "USERS.BBS";
// Lock waits, in all, for one write (and again for a replay or a rollback).
constexpr long LOCK_WAIT_MS = 2000;
// Records at most this many records apart go in one block.
constexpr int BLOCK_GAP = 32;

// What became of an entry. unplaced: a replay's entry whose user is on the board nowhere, or not
// once, that could not be kept aside either: it stays in the journal.
enum class EntryOutcome : uint8_t { pending, written, other_user, gone, locked, replaced, unplaced };

// The entries of one write (DueRecord) or replay (JournalEntry), with what became of each.
template <typename Entry>
struct Entries {
    Entry* entry = nullptr;
    EntryOutcome* outcome = nullptr;
    long count = 0;
    long table_room = 0;  // > 0: `entry` is table memory for this many entries (see grow_entries)
};

template <typename Entry>
bool allocate_entries(Entries<Entry>& e, long count)
{
    e.count = count;
    e.entry = static_cast<Entry*>(std::calloc(std::size_t(count > 0 ? count : 1), sizeof(Entry)));
    e.outcome =
        static_cast<EntryOutcome*>(std::calloc(std::size_t(count > 0 ? count : 1), sizeof(EntryOutcome)));
    return e.entry != nullptr && e.outcome != nullptr;
}

template <typename Entry>
void free_entries(Entries<Entry>& e)
{
    if (e.table_room > 0)
        table_memory_release(reinterpret_cast<uint8_t*>(e.entry), std::size_t(e.table_room) * sizeof(Entry));
    else std::free(e.entry);
    std::free(e.outcome);
    e = {};
}

inline int users_fd() { return fio_descriptor(users.users_file); }

inline long record_offset(long i) { return i * USER_RECORD_SIZE; }

// The entry's fields as the record in the file holds them.
void fields_of(const uint8_t* record, uint8_t* flags, int16_t& level);
// Whether memory's user at the entry's index is the entry's.
bool memory_is_entrys_user(const JournalEntry& e);
void count_outcome(UsersWriteReport& report, EntryOutcome outcome);

// The end of the block of entries that starts at `from`.
template <typename Entry>
long block_end(const Entries<Entry>& e, long from)
{
    long to = from + 1;
    while (to < e.count && e.entry[to].index - e.entry[to - 1].index <= BLOCK_GAP &&
           e.entry[to].index - e.entry[from].index < BLOCK_RECORDS)
        ++to;
    return to;
}

// Reads records [first, last] into the block buffer: the bytes read, -1 on failure.
long read_block(int first, int last);
// Record `index` of the block read from `first` (`got` bytes), or null past the end of the file.
uint8_t* in_block(int first, long got, long index);
// An exclusive lock of records [first, last], waited for until the deadline: done (held now),
// held (another holder kept it), or failed.
FioLocking lock_block(int first, int last, long deadline_ms);
void unlock_block(int first, int last);
// The records of the block being written (read from its first) that were changed, in order.
inline int changed_records[BLOCK_RECORDS];
// Rule 9: each of the `changed` records' span, the spans of adjacent records as one write, and
// nothing else. False on a failure (a short write: `short_write`, errno left as it was).
bool write_changed(int first, int changed, bool& short_write);

enum class BlockDone { done, failed, replaced };

// One block of entries [from, to) under its lock (rules 6, 10 and 11): rule 2 checked, the block
// read, `put(k, record)` told of each entry's record (null past the end of the file), true where
// it changed it, and the spans of the changed records written. When another program's lock is
// in the way of the block, each record is tried on its own (the wait is over by then: one try
// each), and `kept_out(k)` told of those still in the way.
template <typename Entry, typename KeptOut, typename Put>
BlockDone pass_block(Entries<Entry>& e, long from, long to, long deadline_ms, const KeptOut& kept_out,
                     const Put& put, bool& short_write)
{
    const int first = e.entry[from].index, last = e.entry[to - 1].index;
    const FioLocking locked = lock_block(first, last, deadline_ms);
    if (locked == FioLocking::failed) return BlockDone::failed;
    if (locked == FioLocking::held) {
        for (long k = from; k < to; ++k) {
            const BlockDone one = to - from == 1
                                      ? (kept_out(k), BlockDone::done)
                                      : pass_block(e, k, k + 1, deadline_ms, kept_out, put, short_write);
            if (one != BlockDone::done) return one;
        }
        return BlockDone::done;
    }
    // Rule 2 again, under the block's lock.
    const FioSameFile same = fio_same_file(users_fd(), USERS_FILE_NAME);
    const long got = same == FioSameFile::same ? read_block(first, last) : -1;
    if (same != FioSameFile::same || got < 0) {
        unlock_block(first, last);
        return same == FioSameFile::other ? BlockDone::replaced : BlockDone::failed;
    }
    int changed = 0;
    for (long k = from; k < to; ++k)
        if (put(k, in_block(first, got, e.entry[k].index))) changed_records[changed++] = e.entry[k].index;
    const bool written = changed == 0 || write_changed(first, changed, short_write);
    unlock_block(first, last);
    return written ? BlockDone::done : BlockDone::failed;
}

// Every block of the entries through pass_block; `replaced(k)` told of each entry from the
// block that found USERS.BBS replaced on. False on an I/O failure.
template <typename Entry, typename KeptOut, typename Put, typename Replaced>
bool pass_blocks(Entries<Entry>& e, long deadline_ms, const KeptOut& kept_out, const Put& put,
                 const Replaced& replaced, bool& short_write)
{
    for (long from = 0; from < e.count;) {
        const long to = block_end(e, from);
        const BlockDone done = pass_block(e, from, to, deadline_ms, kept_out, put, short_write);
        if (done == BlockDone::failed) return false;
        if (done == BlockDone::replaced) {
            for (long k = from; k < e.count; ++k) replaced(k);
            return true;
        }
        from = to;
    }
    return true;
}
