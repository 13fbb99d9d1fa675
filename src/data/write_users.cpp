// Write Users, and the replay of its journal.
//
// A write puts into each due record (marked or changed) the fields the operator's commands
// touched, as memory holds them, and leaves every other byte as the file holds it now: what the
// board wrote since start-up stays. It is a rollback journal's commit, in these rules:
//
//  1. Every due record is read back and memory takes what the file holds; only a touched field
//     is ever written, so a due record with nothing touched is read, not written. Without a
//     touched field no journal is made and nothing is synced.
//  2. The path USERS.BBS must name the file opened at start-up: a file put in its place is not
//     written at all.
//  3. The journal, USERS.BBS.journal, is opened without following a symbolic link and used only
//     when it is a regular file of this user (or root) with one name, that no other may write,
//     of a size a journal of this board can have. A file failing a check is never read further,
//     written or removed: the write goes on without a journal and says so. So does a write in a
//     folder that lets this user make no file.
//  4. The journal's lock is held from here to the end. A complete journal found under it was
//     left by a write cut off (the lock of a living writer would have kept us out): it is a hot
//     journal, and is replayed first (rule 10).
//  5. The journal is made: its head names USERS.BBS by device and inode, each entry a due
//     record, a hash of the user's name, the touched fields and their values before (as the
//     file holds them now) and after. It is synced, and the folder with it when the file was
//     made, before any record is touched. When it cannot be written (a full disk, an I/O error)
//     nothing is written: every change stays unwritten and the Messages window says why.
//  6. Records close together are written as one block: under an exclusive lock of the block
//     only (taken when its turn comes, given back at once), rule 2 is checked again, the block
//     is read back, each record's name checked against memory's, the touched fields merged in
//     and the bytes from the first changed field to the last written. A record under another
//     name, past the end of the file, or whose lock another program kept, is left unwritten.
//  7. USERS.BBS is synced; then rule 2 is checked once more: records written into a file that
//     was replaced meanwhile count as not written.
//  8. The journal is emptied (its head zeroed) and synced: the commit. Only now does memory
//     take what was written, the touches and marks of the written users are cleared, and a
//     write that left nothing unwritten clears users_dirty.
//  9. The file never grows or shrinks; a write never touches a byte of another user.
// 10. A replay (at start-up, or a hot journal at a write) holds the journal's lock throughout.
//     A journal that names another file than the USERS.BBS open now is not replayed. Every
//     entry is checked before anything is put in. Then, block by block as in rule 6: a field
//     holding the entry's new value is done (the cut-off write had finished it), one holding
//     its old value gets the new, one holding neither stays as the file has it (a later write
//     of another program; one the board put back to exactly the old value between the kill
//     and the replay cannot be told from one not yet written, and gets the new). An entry that
//     cannot be written now (its lock held, another name
//     there, the file replaced) becomes an unwritten change in memory, unless memory's user is
//     not the entry's either. Then USERS.BBS is synced and the journal emptied.
#include "data/write_users.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "data/file_io.hpp"
#include "data/mark_scan.hpp"
#include "data/table_memory.hpp"
#include "data/user_names.hpp"
#include "data/users.hpp"
#include "data/write_tables.hpp"
#include "kit/process.hpp"

namespace {

constexpr uint8_t DUE = MARK_ON | MARK_CHANGED;
const char USERS_FILE_NAME[] = "USERS.BBS";
// Lock waits, in all, for one write.
constexpr long LOCK_WAIT_MS = 2000;
// Due records at most this many records apart go in one block.
constexpr int BLOCK_GAP = 32;
// A block written of at least this many bytes has its write-out started at once.
constexpr long LONG_BLOCK_BYTES = 256L * 1024;

enum class Outcome : uint8_t { pending, written, other_user, gone, locked, replaced };

// A due record of a write, as the write keeps it once its journal entry is made: the entry's
// old values and name hash are in the journal's file only.
struct DueRecord {
    int index = 0;
    UserTouch touch;
    uint8_t new_flags[FLAG_GROUPS] = {};  // the fields as written, what memory takes at the commit
    int16_t new_level = 0;
};

// The entries of one write (DueRecord) or replay (JournalEntry), with what became of each.
template <typename Entry>
struct Entries {
    Entry* entry = nullptr;
    Outcome* outcome = nullptr;
    long count = 0;
    long table_room = 0;  // > 0: `entry` is table memory for this many entries (see grow_entries)
};

template <typename Entry>
bool allocate_entries(Entries<Entry>& e, long count)
{
    e.count = count;
    e.entry = static_cast<Entry*>(std::calloc(std::size_t(count > 0 ? count : 1), sizeof(Entry)));
    e.outcome = static_cast<Outcome*>(std::calloc(std::size_t(count > 0 ? count : 1), sizeof(Outcome)));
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

int users_fd() { return fio_descriptor(users.users_file); }

long record_offset(long i) { return i * USER_RECORD_SIZE; }

int16_t level_of(const uint8_t* record)
{
    return int16_t(uint16_t(record[SECURITY_OFFSET] | (record[SECURITY_OFFSET + 1] << 8)));
}

void put_level(uint8_t* record, int16_t level)
{
    record[SECURITY_OFFSET] = uint8_t(uint16_t(level) & 0xFF);
    record[SECURITY_OFFSET + 1] = uint8_t(uint16_t(level) >> 8);
}

// The end of the block of entries that starts at `from`.
template <typename Entry>
long block_end(const Entries<Entry>& e, long from)
{
    long to = from + 1;
    while (to < e.count && e.entry[to].index - e.entry[to - 1].index <= BLOCK_GAP &&
           e.entry[to].index - e.entry[from].index < RUN_RECORDS)
        ++to;
    return to;
}

// Reads records [first, last] into the block buffer: the bytes read, -1 on failure.
long read_block(int first, int last)
{
    return fio_pread(users_fd(), write_tables.run_bytes, std::size_t(last - first + 1) * USER_RECORD_SIZE,
                     record_offset(first));
}

// Record `index` of the block read from `first` (`got` bytes), or null past the end of the file.
uint8_t* in_block(int first, long got, int index)
{
    const long at = record_offset(index - first);
    return at + USER_RECORD_SIZE <= got ? write_tables.run_bytes + at : nullptr;
}

// An exclusive lock of records [first, last], waited for until the deadline: 0 held, 1 another
// holder kept it, -1 the call failed.
int lock_block(int first, int last, long deadline_ms)
{
    for (;;) {
        const int locked =
            fio_lock(users_fd(), record_offset(first), record_offset(last - first + 1), FIO_WRITE_LOCK);
        if (locked != 1 || monotonic_ms() >= deadline_ms) return locked;
        pause_briefly();
    }
}

void unlock_block(int first, int last)
{
    fio_lock(users_fd(), record_offset(first), record_offset(last - first + 1), FIO_UNLOCK);
}

// Writes the bytes of the block from the first written record's span to the last one's.
bool write_block(int first, int from, int to)
{
    const long start = record_offset(from - first) + SPAN_OFFSET;
    const long end = record_offset(to - first) + SPAN_OFFSET + SPAN_BYTES;
    const auto bytes = std::size_t(end - start);
    if (fio_pwrite(users_fd(), write_tables.run_bytes + start, bytes, record_offset(first) + start) !=
        long(bytes))
        return false;
    // A long block starts on its way to the disk now, so that the sync of rule 7 finds little left.
    if (long(bytes) >= LONG_BLOCK_BYTES)
        fio_start_writeback(users_fd(), record_offset(first) + start, long(bytes));
    return true;
}

// Memory's touched fields merged into a record as the file holds it.
void merge_memory(const DueRecord& e, uint8_t* record)
{
    const uint8_t* memory = user_record_at(e.index);
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        uint8_t& byte = record[FLAG_BYTES_OFFSET + g];
        byte = uint8_t((byte & ~e.touch.flags[g]) | (memory[FLAG_BYTES_OFFSET + g] & e.touch.flags[g]));
    }
    if (e.touch.level != 0) put_level(record, level_of(memory));
}

// The entry's fields as the record in the file holds them.
void fields_of(const uint8_t* record, uint8_t* flags, int16_t& level)
{
    std::memcpy(flags, record + FLAG_BYTES_OFFSET, FLAG_GROUPS);
    level = level_of(record);
}

bool memory_is_entrys_user(const JournalEntry& e)
{
    return e.index <= users.last_user && name_hash(user_record_at(e.index)) == e.name_hash;
}

// ---- The write ----

// Entries past this many move to table memory with room for every user: pages (huge ones where
// the system has them) are given only as they are filled, so a long write neither copies its
// entries as they grow nor takes a page fault for every 4 KiB of them.
constexpr long TABLE_ENTRIES = 4096;

// Room for more entries (at least 64): false when refused.
bool grow_entries(Entries<DueRecord>& e, long& room)
{
    const long more = room > 0 ? room * 2 : 64;
    const long users_room = long(users.last_user) + 1;
    if (more > TABLE_ENTRIES && more < users_room && e.table_room == 0) {
        auto* table =
            reinterpret_cast<DueRecord*>(table_memory_allocate(std::size_t(users_room) * sizeof(DueRecord)));
        auto* outcome =
            static_cast<Outcome*>(std::realloc(e.outcome, std::size_t(users_room) * sizeof(Outcome)));
        if (outcome != nullptr) e.outcome = outcome;
        if (table == nullptr || outcome == nullptr) {
            table_memory_release(reinterpret_cast<uint8_t*>(table),
                                 std::size_t(users_room) * sizeof(DueRecord));
            return false;
        }
        std::memcpy(table, e.entry, std::size_t(e.count) * sizeof(DueRecord));
        std::free(e.entry);
        e.entry = table;
        e.table_room = room = users_room;
        return true;
    }
    auto* entry = static_cast<DueRecord*>(std::realloc(e.entry, std::size_t(more) * sizeof(DueRecord)));
    if (entry != nullptr) e.entry = entry;
    auto* outcome = static_cast<Outcome*>(std::realloc(e.outcome, std::size_t(more) * sizeof(Outcome)));
    if (outcome != nullptr) e.outcome = outcome;
    if (entry == nullptr || outcome == nullptr) return false;
    room = more;
    return true;
}

// Rule 1: the due records become entries, in one pass over the marks. False when memory for
// them is refused.
bool collect_entries(Entries<DueRecord>& e)
{
    free_entries(e);
    long room = 0;
    if (!grow_entries(e, room)) return false;
    for (int i = next_marked(0, DUE); i <= users.last_user; i = next_marked(i + 1, DUE)) {
        if (e.count == room && !grow_entries(e, room)) return false;
        DueRecord& entry = e.entry[e.count];
        entry = DueRecord{};
        entry.index = i;
        entry.touch = user_touch(i);
        e.outcome[e.count++] = Outcome::pending;
    }
    return true;
}

long touched_entries(const Entries<DueRecord>& e)
{
    long n = 0;
    for (long k = 0; k < e.count; ++k) n += touched_any(e.entry[k].touch);
    return n;
}

// Rule 5: the journal made as the due records are read back, an entry for each record with a
// touched field: its name hash and fields as the file holds them now, and its fields with
// memory's touched ones merged in. Records gone or under another name get no entry. False with
// errno on a failure: `read_failed` tells a failed read of USERS.BBS from a failed journal.
bool journal_old_values(Entries<DueRecord>& e, JournalFile& journal, const FioFileState& state,
                        bool& read_failed)
{
    JournalWriter writer = start_journal();
    read_failed = false;
    for (long from = 0; from < e.count;) {
        const long to = block_end(e, from);
        const int first = e.entry[from].index;
        const long got = read_block(first, e.entry[to - 1].index);
        if (got < 0) {
            read_failed = true;
            return false;
        }
        for (long k = from; k < to; ++k) {
            const DueRecord& due = e.entry[k];
            uint8_t* record = in_block(first, got, due.index);
            if (record == nullptr) e.outcome[k] = Outcome::gone;
            else if (!same_name(record, user_record_at(due.index))) e.outcome[k] = Outcome::other_user;
            if (record == nullptr || e.outcome[k] != Outcome::pending || !touched_any(due.touch)) continue;
            JournalEntry entry;
            entry.index = due.index;
            entry.touch = due.touch;
            entry.name_hash = name_hash(record);
            fields_of(record, entry.old_flags, entry.old_level);
            merge_memory(due, record);
            fields_of(record, entry.new_flags, entry.new_level);
            if (!add_to_journal(journal, writer, entry)) return false;
        }
        from = to;
    }
    return writer.written + writer.in_chunk == 0 ||
           finish_journal(journal, writer, state.device, state.inode);
}

// The entries still pending moved to the front, in order, for the write; the count of them.
long pending_to_front(Entries<DueRecord>& e)
{
    long n = 0;
    for (long k = 0; k < e.count; ++k)
        if (e.outcome[k] == Outcome::pending) e.entry[n++] = e.entry[k];
    return n;
}

void count_outcome(UsersWriteReport& report, Outcome outcome)
{
    switch (outcome) {
    case Outcome::other_user: ++report.other_user; break;
    case Outcome::gone: ++report.gone; break;
    case Outcome::locked: ++report.locked; break;
    case Outcome::replaced: ++report.replaced; break;
    default: break;
    }
}

enum class BlockDone { done, failed, replaced };

// One block of entries [from, to) under its lock (rules 6 and 10): rule 2 checked, the block read,
// `put(k, record)` told of each entry's record (null past the end of the file), true where it
// changed it, and the bytes from the first changed record's span to the last one's written.
// When another program's lock is in the way of the block, each record is tried on its own (the
// wait is over by then: one try each), and `kept_out(k)` told of those still in the way.
template <typename Entry, typename KeptOut, typename Put>
BlockDone pass_block(Entries<Entry>& e, long from, long to, long deadline_ms, const KeptOut& kept_out,
                     const Put& put)
{
    const int first = e.entry[from].index, last = e.entry[to - 1].index;
    const int locked = lock_block(first, last, deadline_ms);
    if (locked < 0) return BlockDone::failed;
    if (locked == 1) {
        for (long k = from; k < to; ++k) {
            const BlockDone one = to - from == 1 ? (kept_out(k), BlockDone::done)
                                                 : pass_block(e, k, k + 1, deadline_ms, kept_out, put);
            if (one != BlockDone::done) return one;
        }
        return BlockDone::done;
    }
    const int same = fio_same_file(users_fd(), USERS_FILE_NAME);
    const long got = same == 1 ? read_block(first, last) : -1;
    if (same != 1 || got < 0) {
        unlock_block(first, last);
        return same == 0 ? BlockDone::replaced : BlockDone::failed;
    }
    int from_index = -1, to_index = -1;
    for (long k = from; k < to; ++k) {
        if (!put(k, in_block(first, got, e.entry[k].index))) continue;
        if (from_index < 0) from_index = e.entry[k].index;
        to_index = e.entry[k].index;
    }
    const bool written = from_index < 0 || write_block(first, from_index, to_index);
    unlock_block(first, last);
    return written ? BlockDone::done : BlockDone::failed;
}

// Every block of the entries through pass_block; `replaced(k)` told of each entry from the
// block that found USERS.BBS replaced on. False on an I/O failure.
template <typename Entry, typename KeptOut, typename Put, typename Replaced>
bool pass_blocks(Entries<Entry>& e, long deadline_ms, const KeptOut& kept_out, const Put& put,
                 const Replaced& replaced)
{
    for (long from = 0; from < e.count;) {
        const long to = block_end(e, from);
        const BlockDone done = pass_block(e, from, to, deadline_ms, kept_out, put);
        if (done == BlockDone::failed) return false;
        if (done == BlockDone::replaced) {
            for (long k = from; k < e.count; ++k) replaced(k);
            return true;
        }
        from = to;
    }
    return true;
}

// Rule 6 for every entry: false on an I/O failure.
bool write_blocks(Entries<DueRecord>& e, long deadline_ms)
{
    const auto kept_out = [&](long k) { e.outcome[k] = Outcome::locked; };
    const auto replaced = [&](long k) {
        if (e.outcome[k] == Outcome::pending) e.outcome[k] = Outcome::replaced;
    };
    const auto put = [&](long k, uint8_t* record) {
        DueRecord& entry = e.entry[k];
        if (record == nullptr) e.outcome[k] = Outcome::gone;
        else if (!same_name(record, user_record_at(entry.index))) e.outcome[k] = Outcome::other_user;
        if (e.outcome[k] != Outcome::pending) return false;
        merge_memory(entry, record);
        fields_of(record, entry.new_flags, entry.new_level);  // what memory takes at the commit
        e.outcome[k] = Outcome::written;
        return touched_any(entry.touch);  // with nothing touched, its bytes in the file are its bytes
    };
    return pass_blocks(e, deadline_ms, kept_out, put, replaced);
}

// The journal for a write (rules 3 and 4): open, checked, locked, a hot journal replayed.
bool replay_entries(Entries<JournalEntry>& e, long deadline_ms, bool count_attached,
                    UsersWriteReport& report);
bool finish_replay(const JournalFile& file);

enum class JournalStep { use, without, locked, failed };

JournalStep take_journal(JournalFile& file, const FioFileState& users_file, long deadline_ms,
                         UsersWriteReport& report)
{
    const long records = users_file.size / USER_RECORD_SIZE;
    file = open_journal_file(true, records);
    if (file.trust != JournalTrust::trusted) {
        const int why = file.error;
        if (why == ENOSPC || why == EDQUOT || why == EIO) {
            report.journal_error = why;
            return JournalStep::failed;
        }
        report.without_journal = true;
        if (why == EACCES || why == EPERM || why == EROFS) report.folder_refused = true;
        else report.left_alone = file.trust;
        return JournalStep::without;
    }
    const int locked = lock_journal(file, deadline_ms);
    if (locked == 1) return JournalStep::locked;
    FioFileState state;
    if (locked < 0 || fio_file_state(file.fd, &state) != 0) {
        report.journal_error = errno;
        return JournalStep::failed;
    }
    const long room = (state.size - JOURNAL_HEAD_BYTES) / JOURNAL_ENTRY_BYTES;
    if (room <= 0) return JournalStep::use;
    // The file is kept at its longest journal's size: room for its entries only when its head is whole.
    const int head = journal_has_head(file, state.size);
    if (head < 0) {
        report.journal_error = errno;
        return JournalStep::failed;
    }
    if (head == 0) return JournalStep::use;
    Entries<JournalEntry> hot;
    if (!allocate_entries(hot, room)) {
        free_entries(hot);
        report.journal_error = ENOMEM;
        return JournalStep::failed;
    }
    const JournalRead read =
        read_journal(file, users_file.device, users_file.inode, records, hot.entry, hot.count);
    JournalStep step = JournalStep::use;
    if (read == JournalRead::bad) {
        report.without_journal = true;
        report.left_alone = JournalTrust::bad_entries;
        close_journal_file(file);
        step = JournalStep::without;
    } else if (read == JournalRead::failed) {
        report.journal_error = errno;
        step = JournalStep::failed;
    } else if (read == JournalRead::found &&
               !(replay_entries(hot, deadline_ms, false, report) && finish_replay(file))) {
        report.failed_step = UsersWriteReport::RECORDS;
        step = JournalStep::failed;
    }
    report.redone = read == JournalRead::found;
    free_entries(hot);
    return step;
}

// Rules 1 to 8: 1 when every due record was settled (written, or left unwritten with a reason
// in the report), 0 on an I/O failure.
int commit(Entries<DueRecord>& e, JournalFile& journal, UsersWriteReport& report)
{
    // Rule 2.
    FioFileState state;
    const int same = fio_same_file(users_fd(), USERS_FILE_NAME);
    if (same < 0 || fio_file_state(users_fd(), &state) != 0) {
        report.failed_step = UsersWriteReport::RECORDS;
        return 0;
    }
    const long deadline = monotonic_ms() + LOCK_WAIT_MS;
    // Rule 1.
    if (!collect_entries(e)) {
        report.journal_error = ENOMEM;
        return 1;
    }
    const bool any = touched_entries(e) > 0;
    // Rules 3 and 4.
    const JournalStep step =
        same == 0 || !any ? JournalStep::without : take_journal(journal, state, deadline, report);
    if (step == JournalStep::failed) return report.failed_step == UsersWriteReport::NO_FAILURE ? 1 : 0;
    // Rule 1 again after a hot journal's replay: it may have left changes unwritten in memory.
    if (report.redone && !collect_entries(e)) {
        report.journal_error = ENOMEM;
        return 1;
    }
    if (same == 0 || step == JournalStep::locked) {
        report.replaced += same == 0 ? int(e.count) : 0;
        report.locked += same == 0 ? 0 : int(e.count);
        return 1;
    }
    // Rule 5.
    if (step == JournalStep::use) {
        bool read_failed = false;
        if (!journal_old_values(e, journal, state, read_failed)) {
            const int why = errno;
            // No record was touched: a head that reached the file would only replay what the
            // operator was told is not written (memory still holds it as unwritten).
            discard_journal(journal);
            errno = why;
            if (read_failed) {
                report.failed_step = UsersWriteReport::RECORDS;
                return 0;
            }
            report.journal_error = why;
            return 1;
        }
        UsersWriteReport left;
        for (long k = 0; k < e.count; ++k) count_outcome(left, e.outcome[k]);
        e.count = pending_to_front(e);
        std::memset(e.outcome, 0, std::size_t(e.count) * sizeof(Outcome));
        report.other_user += left.other_user;
        report.gone += left.gone;
    }
    // Rules 6 and 7.
    if (!write_blocks(e, deadline)) {
        report.failed_step = UsersWriteReport::RECORDS;
        return 0;
    }
    if (any && fio_sync(users_fd()) != 0) {
        report.failed_step = UsersWriteReport::SYNC;
        return 0;
    }
    const int still = fio_same_file(users_fd(), USERS_FILE_NAME);
    if (still < 0) {
        report.failed_step = UsersWriteReport::RECORDS;
        return 0;
    }
    if (still == 0)
        for (long k = 0; k < e.count; ++k)
            if (e.outcome[k] == Outcome::written) e.outcome[k] = Outcome::replaced;
    // Rule 8.
    if (step == JournalStep::use && touched_entries(e) > 0 && !empty_journal(journal)) {
        report.failed_step = UsersWriteReport::JOURNAL_REMOVAL;
        return 0;
    }
    for (long k = 0; k < e.count; ++k) {
        const DueRecord& entry = e.entry[k];
        if (e.outcome[k] == Outcome::written) user_written(entry.index, entry.new_flags, entry.new_level);
        else count_outcome(report, e.outcome[k]);
    }
    return 1;
}

int write_due_users(UsersWriteReport& report)
{
    Entries<DueRecord> e;
    JournalFile journal;
    const int done = next_marked(0, DUE) <= users.last_user ? commit(e, journal, report) : 1;
    close_journal_file(journal);
    free_entries(e);
    if (done == 1 && report.journal_error == 0 && users_not_written(report) == 0) users.users_dirty = 0;
    return done;
}

// ---- The replay (rule 10) ----

// The field rule for one entry on a record as the file holds it: true when something is put in.
bool replay_fields(const JournalEntry& e, uint8_t* record)
{
    bool put = false;
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        const uint8_t mask = e.touch.flags[g];
        uint8_t& byte = record[FLAG_BYTES_OFFSET + g];
        if ((byte & mask) == (e.new_flags[g] & mask) || (byte & mask) != (e.old_flags[g] & mask)) continue;
        byte = uint8_t((byte & ~mask) | (e.new_flags[g] & mask));
        put = true;
    }
    const int16_t level = level_of(record);
    if (e.touch.level != 0 && level != e.new_level && level == e.old_level) {
        put_level(record, e.new_level);
        put = true;
    }
    return put;
}

// An entry not written now: an unwritten change in memory when memory's user is the entry's
// (counted only when `count_attached`: a write that replays a hot journal counts them as its own
// due records), else dropped as under another user.
void leave_unwritten(const JournalEntry& e, Outcome why, bool count_attached, UsersWriteReport& report)
{
    const bool attached = memory_is_entrys_user(e);
    if (attached) add_unwritten_change(e.index, e.touch, e.new_flags, e.new_level);
    if (!attached) count_outcome(report, Outcome::other_user);
    else if (count_attached) count_outcome(report, why);
}

bool replay_entries(Entries<JournalEntry>& e, long deadline_ms, bool count_attached, UsersWriteReport& report)
{
    const auto kept_out = [&](long k) {
        leave_unwritten(e.entry[k], Outcome::locked, count_attached, report);
    };
    const auto replaced = [&](long k) {
        leave_unwritten(e.entry[k], Outcome::replaced, count_attached, report);
    };
    const auto put = [&](long k, uint8_t* record) {
        const JournalEntry& entry = e.entry[k];
        if (record == nullptr || name_hash(record) != entry.name_hash) {
            leave_unwritten(entry, record == nullptr ? Outcome::gone : Outcome::other_user, count_attached,
                            report);
            return false;
        }
        const bool changed = replay_fields(entry, record);
        uint8_t flags[FLAG_GROUPS];
        int16_t level = 0;
        fields_of(record, flags, level);
        if (entry.index <= users.last_user) user_file_fields(entry.index, flags, level);
        return changed;
    };
    return pass_blocks(e, deadline_ms, kept_out, put, replaced);
}

bool finish_replay(const JournalFile& file) { return fio_sync(users_fd()) == 0 && empty_journal(file); }

}  // namespace

int users_not_written(const UsersWriteReport& report)
{
    return report.other_user + report.gone + report.locked + report.replaced;
}

int write_users()
{
    if (users.users_file == nullptr || users.user_table == nullptr || users.mark_table == nullptr ||
        users.touch_table == nullptr || write_tables.run_bytes == nullptr)
        return 0;
    users_write_report = {};
    hold_ending_signals(true);
    const int done = write_due_users(users_write_report);
    const int failure = errno;  // the failing call's, for the error's explanation
    hold_ending_signals(false);
    errno = failure;
    return done;
}

bool replay_journal(JournalReplay& replay)
{
    replay = {};
    FioFileState state;
    if (users.users_file == nullptr || fio_file_state(users_fd(), &state) != 0) return false;
    const long records = state.size / USER_RECORD_SIZE;
    JournalFile file = open_journal_file(false, records);
    if (file.trust == JournalTrust::missing) return true;
    if (file.trust != JournalTrust::trusted) {
        replay.left_alone = file.trust;
        return true;
    }
    bool ok = true;
    FioFileState journal_state;
    // A living ufedit's write holds the lock: its journal is no hot one, and it empties it itself.
    if (lock_journal(file, monotonic_ms() + LOCK_WAIT_MS) == 0 &&
        fio_file_state(file.fd, &journal_state) == 0 && journal_state.size > JOURNAL_HEAD_BYTES) {
        Entries<JournalEntry> e;
        if (!allocate_entries(e, (journal_state.size - JOURNAL_HEAD_BYTES) / JOURNAL_ENTRY_BYTES)) {
            replay.left_alone = JournalTrust::unreadable;
        } else {
            long count = 0;
            switch (read_journal(file, state.device, state.inode, records, e.entry, count)) {
            case JournalRead::empty: break;
            case JournalRead::other_file: replay.other_file = true; break;
            case JournalRead::bad: replay.left_alone = JournalTrust::bad_entries; break;
            case JournalRead::failed: replay.left_alone = JournalTrust::unreadable; break;
            case JournalRead::found:
                e.count = count;
                replay.found = true;
                ok = replay_entries(e, monotonic_ms() + LOCK_WAIT_MS, true, replay.not_written) &&
                     finish_replay(file);
                break;
            }
        }
        free_entries(e);
    }
    close_journal_file(file);
    return ok;
}
