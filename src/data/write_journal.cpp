// The journal's bytes: a head, entries of 24 bytes (index u32, name hash u64, touched masks 6 bytes, new 6
// bytes; little-endian), then the entry count u64, an FNV-1a hash u64 of the head and the entries,
// and "JRNL-END". The head is "UFEDJRNL" for a durable journal, or "UFEDJRNP" and the 16 bytes of
// the boot's identity for one left to the page cache. Complete only when its length, count, hash
// and both marks agree, and a page-cache one only within the boot it names.
#include "data/write_journal.hpp"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "data/board_share.hpp"
#include "data/file_io.hpp"
#include "data/record_runs.hpp"
#include "data/users.hpp"
#include "kit/process.hpp"

const char JOURNAL_FILE_NAME[] = "USERS.BBS.journal";

namespace {

constexpr char DURABLE_MARK[9] = "UFEDJRNL";
constexpr char PAGE_CACHE_MARK[9] = "UFEDJRNP";
constexpr char END_MARK[9] = "JRNL-END";
constexpr int MARK_BYTES = 8;
constexpr int BOOT_ID_BYTES = 16;
constexpr int ENTRY_BYTES = 4 + 8 + 2 * CHANGEABLE_BYTES;
constexpr int TAIL_BYTES = 8 + 8 + MARK_BYTES;

struct Journal {
    std::FILE* file = nullptr;  // the session's journal, open from its first write to the end
    bool name_synced = false;   // its name is on the disk: the folder was synced since it was made
    bool locked = false;        // a write holds it
    bool durable = false;       // the journal being written is synced before the records
    long file_bytes = 0;        // the file's length when the write locked it
    long length = 0;            // bytes of the journal being written
    bool boot_known = false;    // boot_id read (has_boot_id: the system told it)
    bool has_boot_id = false;
    uint8_t boot_id[BOOT_ID_BYTES] = {};
    int filled = 0;  // bytes in write_tables.journal_bytes
    uint64_t entries = 0;
    uint64_t hash = 0;
};
Journal journal;

constexpr uint64_t HASH_START = 0xcbf29ce484222325ULL;
// What an emptied journal starts with: its head mark overwritten, so that it is no journal.
constexpr uint8_t NO_MARK[MARK_BYTES] = {};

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
    if (fio_write(write_tables.journal_bytes, 1, filled, journal.file) != filled) return false;
    // A journal to be synced goes to the disk while the rest of it is made.
    if (journal.durable && journal.length > long(filled)) {
        if (fio_flush(journal.file) != 0) return false;
        fio_start_writeback(journal.file, journal.length - long(filled), long(filled));
    }
    return true;
}

bool put_bytes(const uint8_t* bytes, int count)
{
    if (journal.filled + count > JOURNAL_BUFFER_BYTES && !flush_buffer()) return false;
    journal.hash = hash_bytes(journal.hash, bytes, count);
    std::memcpy(write_tables.journal_bytes + journal.filled, bytes, std::size_t(count));
    journal.filled += count;
    journal.length += count;
    return true;
}

void encode_entry(const RecordChange& change, uint8_t* entry)
{
    put_le(entry, uint32_t(change.index), 4);
    put_le(entry + 4, change.name ? name_hash(change.name) : change.name_hash, 8);
    std::memcpy(entry + 12, change.touched, CHANGEABLE_BYTES);
    std::memcpy(entry + 12 + CHANGEABLE_BYTES, change.next, CHANGEABLE_BYTES);
}

RecordChange decode_entry(const uint8_t* entry)
{
    RecordChange change;
    change.index = int(get_le(entry, 4));
    change.name_hash = get_le(entry + 4, 8);
    std::memcpy(change.touched, entry + 12, CHANGEABLE_BYTES);
    std::memcpy(change.next, entry + 12 + CHANGEABLE_BYTES, CHANGEABLE_BYTES);
    return change;
}

// Reads up to `count` bytes of the journal into the buffer; the number read.
long read_chunk(std::FILE* file, int count)
{
    return long(fio_read(write_tables.journal_bytes, 1, std::size_t(count), file));
}

// Whether the journal open for reading is complete and may be put in now; its entry count in
// `entries`, and in `head_bytes` where the entries start.
bool journal_complete(std::FILE* file, uint64_t& entries, long& head_bytes)
{
    // The buffer holds whole entries with room for the tail, so the tail never straddles two reads.
    constexpr int CHUNK = (JOURNAL_BUFFER_BYTES - TAIL_BYTES) / ENTRY_BYTES * ENTRY_BYTES;
    uint8_t head[MARK_BYTES + BOOT_ID_BYTES];
    if (fio_read(head, 1, MARK_BYTES, file) != MARK_BYTES) return false;
    head_bytes = MARK_BYTES;
    if (std::memcmp(head, PAGE_CACHE_MARK, MARK_BYTES) == 0) {
        // Left to the page cache: only this boot's page cache holds it as it was last written.
        uint8_t now[BOOT_ID_BYTES];
        if (fio_read(head + MARK_BYTES, 1, BOOT_ID_BYTES, file) != BOOT_ID_BYTES || !fio_boot_id(now) ||
            std::memcmp(head + MARK_BYTES, now, BOOT_ID_BYTES) != 0)
            return false;
        head_bytes += BOOT_ID_BYTES;
    } else if (std::memcmp(head, DURABLE_MARK, MARK_BYTES) != 0) {
        return false;
    }
    uint64_t hash = hash_bytes(HASH_START, head, int(head_bytes));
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

// The entries of the journal open for reading, from its position on, put into the runs.
bool add_entries(std::FILE* file, uint64_t entries, RecordRuns& runs)
{
    constexpr int CHUNK = JOURNAL_BUFFER_BYTES / ENTRY_BYTES * ENTRY_BYTES;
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
    return true;
}

// Puts in the `entries` entries of the journal open for reading, which start at `head_bytes`.
bool put_in_entries(std::FILE* file, long head_bytes, uint64_t entries)
{
    if (fio_seek(file, head_bytes, SEEK_SET) != 0) return false;
    RecordRuns runs = begin_runs(users.users_file, replayed);
    if (!add_entries(file, entries, runs)) {
        drop_runs(runs);
        return false;
    }
    return finish_runs(runs) && fio_sync(users.users_file) == 0;
}

void close_stream()
{
    if (journal.file != nullptr) fio_close(journal.file);
    journal.file = nullptr;
    journal.locked = false;
    journal.name_synced = false;
}

void unlock()
{
    if (journal.locked) fio_lock(journal.file, 0, 1, FIO_UNLOCK);
    journal.locked = false;
}

// The session's stream on the journal, opened for reading and writing; the file is made when it
// is not there. A journal another ufedit made is shared. Either way its name is synced at the
// first synced journal: the one who made it may never have.
JournalOpen open_stream()
{
    journal.name_synced = false;
    for (;;) {
        for (const char* mode : {"r+b", "w+bx"}) {
            journal.file = fio_open(JOURNAL_FILE_NAME, mode);
            if (journal.file != nullptr) return JournalOpen::opened;
            if (errno == EACCES || errno == EPERM) return JournalOpen::refused;
            // Not there yet: made; made by another ufedit since the look: shared.
            if (errno != (mode[0] == 'r' ? ENOENT : EEXIST)) return JournalOpen::failed;
        }
    }
}

enum class Held { empty, cut_off, waiting, failed };

// What the journal, locked by this run and `size` bytes long, holds now: nothing (or an emptied
// journal); a journal that was cut off (or one of an earlier boot) that may be written over; or
// the complete journal of another run's cut-off write, left for the next start.
Held journal_held(long size)
{
    if (size == 0) return Held::empty;
    uint8_t head[MARK_BYTES] = {};
    const long got = fio_pread(journal.file, head, MARK_BYTES, 0);
    if (got < 0) return Held::failed;
    if (got == MARK_BYTES && std::memcmp(head, NO_MARK, MARK_BYTES) == 0) return Held::empty;
    // Read through the session's stream, which never reads otherwise (so holds no bytes read
    // before another run wrote the file): a stream of its own, closed, would drop this run's lock
    // where the system has only the process's own locks.
    if (fio_seek(journal.file, 0, SEEK_SET) != 0) return Held::failed;
    uint64_t entries = 0;
    long head_bytes = 0;
    const bool complete = journal_complete(journal.file, entries, head_bytes);
    return complete ? Held::waiting : Held::cut_off;
}

}  // namespace

JournalOpen open_journal(long deadline_ms, bool durable)
{
    // The boot's identity, once a session: it stays what it is while the process lives.
    if (!journal.boot_known) journal.has_boot_id = fio_boot_id(journal.boot_id);
    journal.boot_known = true;
    const uint8_t* boot = journal.boot_id;
    journal.durable = durable || !journal.has_boot_id;
    journal.filled = 0;
    journal.entries = 0;
    journal.length = 0;
    for (;;) {
        if (journal.file == nullptr) {
            const JournalOpen opened = open_stream();
            if (opened != JournalOpen::opened) return opened;
        }
        const int lock = fio_lock(journal.file, 0, 1, FIO_WRITE_LOCK);
        if (lock < 0) return JournalOpen::failed;
        if (lock == 0) {
            journal.locked = true;
            long links = 0, size = 0;
            if (fio_file_state(journal.file, &links, &size) != 0) {
                unlock();
                return JournalOpen::failed;
            }
            if (links == 0) {
                // Removed (or another file put in its place) since it was opened: the journal is
                // the file of that name.
                close_stream();
                continue;
            }
            const Held held = journal_held(size);
            if (held == Held::failed) {
                unlock();
                return JournalOpen::failed;
            }
            journal.file_bytes = size;
            if (held != Held::waiting) break;
            unlock();
        }
        // Another ufedit's write is under way, or its cut-off journal waits: wait as for a lock.
        if (monotonic_ms() >= deadline_ms) return JournalOpen::busy;
        pause_briefly();
    }
    journal.hash = HASH_START;
    const bool started =
        fio_seek(journal.file, 0, SEEK_SET) == 0 &&
        put_bytes(reinterpret_cast<const uint8_t*>(journal.durable ? DURABLE_MARK : PAGE_CACHE_MARK),
                  MARK_BYTES) &&
        (journal.durable || put_bytes(boot, BOOT_ID_BYTES));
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

bool seal_journal()
{
    uint8_t tail[TAIL_BYTES];
    put_le(tail, journal.entries, 8);
    const uint64_t hash = journal.hash;
    bool done = put_bytes(tail, 8);
    put_le(tail + 8, hash, 8);
    std::memcpy(tail + 16, END_MARK, MARK_BYTES);
    done = done && put_bytes(tail + 8, TAIL_BYTES - 8);
    done = done && flush_buffer() && fio_flush(journal.file) == 0;
    // An earlier, longer journal's bytes past this one's end go: a journal ends with its tail.
    if (done && journal.file_bytes > journal.length) done = fio_truncate(journal.file, journal.length) == 0;
    if (!done) return false;
    journal.file_bytes = journal.length;
    if (!journal.durable) return true;
    if (fio_sync(journal.file) != 0) return false;
    if (!journal.name_synced) journal.name_synced = fio_sync_dir() == 0;
    return journal.name_synced;
}

bool empty_journal()
{
    // The head mark overwritten, the length kept: a write in place, where a cut of the file would
    // cost the file system's own bookkeeping.
    bool emptied = fio_pwrite(journal.file, NO_MARK, MARK_BYTES, 0) == MARK_BYTES;
    if (emptied && journal.durable) emptied = fio_sync(journal.file) == 0;
    // A lock that stayed would keep another ufedit's writes waiting for the rest of the session.
    const bool unlocked = fio_lock(journal.file, 0, 1, FIO_UNLOCK) == 0;
    journal.locked = false;
    if (!unlocked) close_stream();
    return emptied && unlocked;
}

void discard_journal()
{
    if (journal.file == nullptr) return;
    journal.filled = 0;
    // Nothing of it may count as a journal: a failed cut leaves it to the next open's look.
    fio_truncate(journal.file, 0);
    unlock();
}

void close_journal()
{
    // A run that wrote no journal may still be the last of those that shared one.
    if (journal.file == nullptr) journal.file = fio_open(JOURNAL_FILE_NAME, "r+b");
    if (journal.file == nullptr) return;
    long links = 0, size = 0;
    // Taken while another ufedit writes: that one removes it in its turn.
    if (fio_lock(journal.file, 0, 1, FIO_WRITE_LOCK) == 0 &&
        fio_file_state(journal.file, &links, &size) == 0 && links > 0 && journal_held(size) == Held::empty &&
        !ufedit_open_elsewhere())
        fio_remove(JOURNAL_FILE_NAME);
    close_stream();
}

std::FILE* journal_file() { return journal.file; }

void reset_journal()
{
    if (journal.file != nullptr) std::fclose(journal.file);
    journal = {};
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
    long head_bytes = 0;
    bool put_in = true;
    const bool complete = journal_complete(file, entries, head_bytes);
    if (complete && users.users_file != nullptr) {
        // Putting it in is a write like any other: the ending signals wait for it.
        hold_ending_signals(true);
        replaying = &replay;
        put_in = put_in_entries(file, head_bytes, entries);
        replaying = nullptr;
        replay.found = put_in;
        hold_ending_signals(false);
    }
    fio_close(file);
    if (!put_in) return false;
    if (!ufedit_open_elsewhere()) return fio_remove(JOURNAL_FILE_NAME) == 0 && fio_sync_dir() == 0;
    // Another ufedit shares the file as its own session's journal: it stays, emptied of what was
    // put in.
    if (!complete) return true;
    std::FILE* cut = fio_open(JOURNAL_FILE_NAME, "r+b");
    if (cut == nullptr) return false;
    const bool emptied = fio_truncate(cut, 0) == 0 && fio_sync(cut) == 0;
    return fio_close(cut) == 0 && emptied;
}
