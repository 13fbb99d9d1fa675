// The journal's bytes: "UFEDJRNL", entries of 24 bytes (index u32, name hash u64, base 6 bytes,
// new 6 bytes; little-endian), then the entry count u64, an FNV-1a hash u64 of the head mark and
// the entries, and "JRNL-END". Complete only when its length, count, hash and both marks agree.
#include "data/write_journal.hpp"

#include <cerrno>
#include <cstring>

#include "data/file_io.hpp"
#include "data/record_runs.hpp"
#include "data/users.hpp"
#include "kit/process.hpp"

const char JOURNAL_FILE_NAME[] = "USERS.BBS.journal";

namespace {

constexpr char HEAD_MARK[9] = "UFEDJRNL";
constexpr char END_MARK[9] = "JRNL-END";
constexpr int MARK_BYTES = 8;
constexpr int ENTRY_BYTES = 4 + 8 + 2 * CHANGEABLE_BYTES;
constexpr int TAIL_BYTES = 8 + 8 + MARK_BYTES;

struct Journal {
    std::FILE* file = nullptr;
    int filled = 0;  // bytes in write_tables.journal_bytes
    uint64_t entries = 0;
    uint64_t hash = 0;
    bool synced = false;  // on the disk: its removal must be too (see write_journal.hpp)
};
Journal journal;

constexpr uint64_t HASH_START = 0xcbf29ce484222325ULL;

uint64_t hash_bytes(uint64_t hash, const uint8_t* bytes, int count)
{
    for (int k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 0x100000001b3ULL;
    return hash;
}

void put_le(uint8_t* at, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k) at[k] = uint8_t(value >> (8 * k));
}

uint64_t get_le(const uint8_t* at, int bytes)
{
    uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | at[k];
    return value;
}

bool flush_buffer()
{
    const auto filled = std::size_t(journal.filled);
    journal.filled = 0;
    return fio_write(write_tables.journal_bytes, 1, filled, journal.file) == filled;
}

bool put_bytes(const uint8_t* bytes, int count)
{
    if (journal.filled + count > JOURNAL_BUFFER_BYTES && !flush_buffer()) return false;
    journal.hash = hash_bytes(journal.hash, bytes, count);
    std::memcpy(write_tables.journal_bytes + journal.filled, bytes, std::size_t(count));
    journal.filled += count;
    return true;
}

void encode_entry(const RecordChange& change, uint8_t* entry)
{
    put_le(entry, uint32_t(change.index), 4);
    put_le(entry + 4, change.name ? name_hash(change.name) : change.name_hash, 8);
    std::memcpy(entry + 12, change.base, CHANGEABLE_BYTES);
    std::memcpy(entry + 12 + CHANGEABLE_BYTES, change.next, CHANGEABLE_BYTES);
}

RecordChange decode_entry(const uint8_t* entry)
{
    RecordChange change;
    change.index = int(get_le(entry, 4));
    change.name_hash = get_le(entry + 4, 8);
    std::memcpy(change.base, entry + 12, CHANGEABLE_BYTES);
    std::memcpy(change.next, entry + 12 + CHANGEABLE_BYTES, CHANGEABLE_BYTES);
    return change;
}

// Reads up to `count` bytes of the journal into the buffer; the number read.
long read_chunk(std::FILE* file, int count)
{
    return long(fio_read(write_tables.journal_bytes, 1, std::size_t(count), file));
}

// Whether the journal open for reading is complete; its entry count in `entries`.
bool journal_complete(std::FILE* file, uint64_t& entries)
{
    // The buffer holds whole entries with room for the tail, so the tail never straddles two reads.
    constexpr int CHUNK = (JOURNAL_BUFFER_BYTES - TAIL_BYTES) / ENTRY_BYTES * ENTRY_BYTES;
    uint8_t head[MARK_BYTES];
    if (fio_read(head, 1, MARK_BYTES, file) != MARK_BYTES || std::memcmp(head, HEAD_MARK, MARK_BYTES) != 0)
        return false;
    uint64_t hash = hash_bytes(HASH_START, head, MARK_BYTES);
    uint64_t count = 0;
    long held = 0;  // bytes in the buffer not yet taken as entries
    for (;;) {
        const long got = long(
            fio_read(write_tables.journal_bytes + held, 1, std::size_t(CHUNK + TAIL_BYTES - held), file));
        held += got;
        if (held <= TAIL_BYTES || got == 0) break;
        const long usable = (held - TAIL_BYTES) / ENTRY_BYTES * ENTRY_BYTES;
        hash = hash_bytes(hash, write_tables.journal_bytes, int(usable));
        count += uint64_t(usable / ENTRY_BYTES);
        std::memmove(write_tables.journal_bytes, write_tables.journal_bytes + usable,
                     std::size_t(held - usable));
        held -= usable;
    }
    const uint8_t* tail = write_tables.journal_bytes;
    entries = count;
    return held == TAIL_BYTES && get_le(tail, 8) == count && get_le(tail + 8, 8) == hash &&
           std::memcmp(tail + 16, END_MARK, MARK_BYTES) == 0;
}

JournalReplay* replaying = nullptr;

void replayed(const RecordChange&, RecordOutcome outcome, const uint8_t*)
{
    if (outcome == RecordOutcome::other_user) ++replaying->not_written.other_user;
    if (outcome == RecordOutcome::gone) ++replaying->not_written.gone;
    if (outcome == RecordOutcome::locked) ++replaying->not_written.locked;
}

// Puts in the `entries` entries of the journal open for reading, after its head mark.
bool put_in_entries(std::FILE* file, uint64_t entries)
{
    constexpr int CHUNK = JOURNAL_BUFFER_BYTES / ENTRY_BYTES * ENTRY_BYTES;
    if (fio_seek(file, MARK_BYTES, SEEK_SET) != 0) return false;
    RecordRuns runs = begin_runs(users.users_file, replayed);
    int last = -1;
    while (entries > 0) {
        const int want = int(entries < CHUNK / ENTRY_BYTES ? entries : CHUNK / ENTRY_BYTES) * ENTRY_BYTES;
        if (read_chunk(file, want) != want) return false;
        for (int at = 0; at < want; at += ENTRY_BYTES) {
            const RecordChange change = decode_entry(write_tables.journal_bytes + at);
            // Entries are written in ascending order; any other is no journal of ours.
            if (change.index <= last) return false;
            last = change.index;
            if (!add_to_runs(runs, change)) return false;
        }
        entries -= uint64_t(want / ENTRY_BYTES);
    }
    return end_runs(runs) && fio_sync(users.users_file) == 0;
}

}  // namespace

JournalOpen open_journal(long deadline_ms)
{
    journal = {};
    for (;;) {
        journal.file = fio_open(JOURNAL_FILE_NAME, "wbx");
        if (journal.file != nullptr) break;
        // Another ufedit's write is under way: wait for it like for a lock.
        if (errno == EACCES || errno == EPERM) return JournalOpen::refused;
        if (errno != EEXIST) return JournalOpen::failed;
        if (monotonic_ms() >= deadline_ms) return JournalOpen::busy;
        pause_briefly();
    }
    journal.hash = HASH_START;
    const bool started = fio_lock(journal.file, 0, 1, FIO_WRITE_LOCK) == 0 &&
                         put_bytes(reinterpret_cast<const uint8_t*>(HEAD_MARK), MARK_BYTES);
    if (!started) {
        discard_journal();
        return JournalOpen::failed;
    }
    return JournalOpen::opened;
}

bool add_to_journal(const RecordChange& change)
{
    uint8_t entry[ENTRY_BYTES];
    encode_entry(change, entry);
    ++journal.entries;
    return put_bytes(entry, ENTRY_BYTES);
}

bool seal_journal(bool durable)
{
    uint8_t tail[TAIL_BYTES];
    put_le(tail, journal.entries, 8);
    const uint64_t hash = journal.hash;
    bool done = put_bytes(tail, 8);
    put_le(tail + 8, hash, 8);
    std::memcpy(tail + 16, END_MARK, MARK_BYTES);
    done = done && put_bytes(tail + 8, TAIL_BYTES - 8);
    done = done && flush_buffer() && fio_flush(journal.file) == 0;
    if (!durable) return done;
    journal.synced = done && fio_sync(journal.file) == 0 && fio_sync_dir() == 0;
    return journal.synced;
}

bool remove_journal()
{
    bool removed = fio_remove(JOURNAL_FILE_NAME) == 0;
    if (removed && journal.synced) removed = fio_sync_dir() == 0;
    if (journal.file != nullptr) removed = fio_close(journal.file) == 0 && removed;
    journal.file = nullptr;
    journal.synced = false;
    return removed;
}

void discard_journal()
{
    fio_remove(JOURNAL_FILE_NAME);
    if (journal.file != nullptr) fio_close(journal.file);
    journal.file = nullptr;
}

bool replay_journal(JournalReplay& replay)
{
    replay = {};
    std::FILE* file = fio_open(JOURNAL_FILE_NAME, "rb");
    if (file == nullptr) return true;
    // Locked: another ufedit is writing right now, and the journal is its own.
    if (fio_lock_held(file, 0, 1) == 1) {
        fio_close(file);
        return true;
    }
    uint64_t entries = 0;
    bool put_in = true;
    if (journal_complete(file, entries) && users.users_file != nullptr) {
        // Putting it in is a write like any other: the ending signals wait for it.
        hold_ending_signals(true);
        replaying = &replay;
        put_in = put_in_entries(file, entries);
        replaying = nullptr;
        replay.found = put_in;
        hold_ending_signals(false);
    }
    fio_close(file);
    return put_in && fio_remove(JOURNAL_FILE_NAME) == 0 && fio_sync_dir() == 0;
}
