#include "data/journal_replay.hpp"

#include <cerrno>

#include "data/user_names.hpp"
#include "kit/process.hpp"

namespace {

// An entry of a replay that cannot be written now and stays in the journal.
bool stays(EntryOutcome outcome)
{
    return outcome == EntryOutcome::locked || outcome == EntryOutcome::replaced;
}

// The entries that stay (stays()) moved to the front, in order; their count.
long keep_staying(Entries<JournalEntry>& e)
{
    long n = 0;
    for (long k = 0; k < e.count; ++k)
        if (stays(e.outcome[k])) {
            e.outcome[n] = e.outcome[k];
            e.entry[n++] = e.entry[k];
        }
    e.count = n;
    return n;
}

// Rule 10 for every entry: outcomes set, memory told what the file holds now. False on an I/O
// failure.
bool replay_entries(Entries<JournalEntry>& e, long deadline_ms, bool& short_write)
{
    const auto kept_out = [&](long k) { e.outcome[k] = EntryOutcome::locked; };
    const auto replaced = [&](long k) {
        if (e.outcome[k] == EntryOutcome::pending) e.outcome[k] = EntryOutcome::replaced;
    };
    const auto put = [&](long k, uint8_t* record) {
        const JournalEntry& entry = e.entry[k];
        if (record == nullptr || name_hash(record) != entry.name_hash) {
            e.outcome[k] = record == nullptr ? EntryOutcome::gone : EntryOutcome::other_user;
            return false;
        }
        e.outcome[k] = EntryOutcome::written;
        const bool changed = move_fields(entry, true, record);
        uint8_t flags[FLAG_GROUPS];
        int16_t level = 0;
        fields_of(record, flags, level);
        if (memory_is_entrys_user(entry)) user_file_fields(entry.index, flags, level);
        return changed;
    };
    return pass_blocks(e, deadline_ms, kept_out, put, replaced, short_write);
}

}  // namespace

// The entries of the journal whose head was read, into `e`: the read's result.
JournalRead read_entries(const JournalFile& file, const JournalHead& head, Entries<JournalEntry>& e)
{
    if (!allocate_entries(e, head.count)) {
        errno = ENOMEM;
        return JournalRead::failed;
    }
    return read_journal_entries(file, head, e.entry);
}

// Rule 8's end of a journal that held `head`: emptied, or rewritten with only the entries of
// `left`, after the old ones.
bool settle_journal(const JournalFile& file, const Identity& users_id, const JournalHead& head,
                    const Entries<JournalEntry>& left)
{
    if (left.count == 0) return empty_journal(file);
    return write_journal(file, users_id.device, users_id.inode, left.entry, left.count, journal_end(head),
                         true);
}

bool move_fields(const JournalEntry& e, bool forward, uint8_t* record)
{
    const uint8_t* from = forward ? e.old_flags : e.new_flags;
    const uint8_t* to = forward ? e.new_flags : e.old_flags;
    bool put = false;
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        uint8_t& byte = record[FLAG_BYTES_OFFSET + g];
        // The touched bits that still hold `from` where `to` differs.
        const auto due = uint8_t(e.touch.flags[g] & (from[g] ^ to[g]) & ~(byte ^ from[g]));
        if (due == 0) continue;
        byte = uint8_t((byte & ~due) | (to[g] & due));
        put = true;
    }
    const int16_t from_level = forward ? e.old_level : e.new_level;
    const int16_t to_level = forward ? e.new_level : e.old_level;
    if (e.touch.level != 0 && from_level != to_level && level_of(record) == from_level) {
        put_level(record, to_level);
        put = true;
    }
    return put;
}

// A hot journal replayed and settled: false on an I/O failure (the journal then stays as it
// was). `left` keeps the entries that stay in the journal; `head` is the settled journal's.
bool replay_hot(const JournalFile& file, const Identity& users_id, JournalHead& head,
                Entries<JournalEntry>& e, UsersWriteReport::ReplayLeft& counts, bool& short_write)
{
    if (!replay_entries(e, monotonic_ms() + LOCK_WAIT_MS, short_write)) return false;
    for (long k = 0; k < e.count; ++k) {
        const EntryOutcome o = e.outcome[k];
        counts.other_user += o == EntryOutcome::other_user;
        counts.gone += o == EntryOutcome::gone;
        counts.locked += o == EntryOutcome::locked;
        counts.replaced += o == EntryOutcome::replaced;
    }
    keep_staying(e);
    // Rule 10: what was put in reaches the disk before the journal lets go of it.
    if (fio_sync(users_fd()) != 0 || !settle_journal(file, users_id, head, e)) return false;
    if (e.count > 0) {
        head.offset = journal_end(head);
        head.count = e.count;
    } else {
        head = {};
    }
    return true;
}

bool replay_journal(JournalReplay& replay)
{
    replay = {};
    FioFileState state;
    if (users.users_file == nullptr || fio_file_state(users_fd(), &state) != 0) return false;
    JournalFile file = open_journal_file(false, state);
    if (file.trust == JournalTrust::missing) return true;
    if (file.trust != JournalTrust::trusted) {
        replay.left_alone = file.trust;
        return true;
    }
    bool ok = true;
    const Identity users_id{state.device, state.inode};
    JournalHead head;
    // A living ufedit's write holds the lock: its journal is no hot one, and it settles it itself.
    if (lock_journal(file, monotonic_ms() + LOCK_WAIT_MS) == FioLocking::done) {
        Entries<JournalEntry> e;
        JournalRead read = read_journal_head(file, users_id.device, users_id.inode, head);
        if (read == JournalRead::found) read = read_entries(file, head, e);
        switch (read) {
        case JournalRead::empty:
            // A head of this program's whose entries never reached the disk: no journal, and
            // zeroed so that it does not look like one.
            if (head.format != 0) empty_journal(file);
            break;
        case JournalRead::other_file: replay.other_file = true; break;
        case JournalRead::other_format:
            replay.left_alone = JournalTrust::other_format;
            replay.other_format = head.format;
            break;
        case JournalRead::bad: replay.left_alone = JournalTrust::bad_entries; break;
        case JournalRead::failed: replay.left_alone = JournalTrust::unreadable; break;
        case JournalRead::found: {
            replay.found = true;
            UsersWriteReport::ReplayLeft counts;
            bool short_write = false;
            ok = replay_hot(file, users_id, head, e, counts, short_write);
            replay.not_written.other_user = counts.other_user;
            replay.not_written.gone = counts.gone;
            replay.not_written.locked = counts.locked;
            replay.not_written.replaced = counts.replaced;
            replay.kept = int(e.count);
            break;
        }
        }
        free_entries(e);
    }
    close_journal_file(file);
    return ok;
}
