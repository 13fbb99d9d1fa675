#include "data/disk/journal_replay.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "data/disk/unwritten.hpp"
#include "data/table/user_names.hpp"
#include "kit/process.hpp"

namespace {

// An entry of a replay that cannot be written now and stays in the journal.
bool stays(EntryOutcome outcome)
{
    return outcome == EntryOutcome::locked || outcome == EntryOutcome::replaced ||
           outcome == EntryOutcome::unplaced;
}

// The entries that stay (stays()) moved to the front in the order of their indexes (an entry
// found by name may now lie before others); their count.
long keep_staying(Entries<JournalEntry>& e)
{
    long n = 0;
    for (long k = 0; k < e.count; ++k)
        if (stays(e.outcome[k])) {
            e.outcome[n] = e.outcome[k];
            e.entry[n++] = e.entry[k];
        }
    e.count = n;
    for (long k = 1; k < n; ++k)
        for (long j = k; j > 0 && e.entry[j].index < e.entry[j - 1].index; --j) {
            std::swap(e.entry[j], e.entry[j - 1]);
            std::swap(e.outcome[j], e.outcome[j - 1]);
        }
    return n;
}

// Rule 10 for entry k on its record as the file holds it (null past the end): the field rule
// where the record is the entry's user, memory told what the file holds now. True when it
// changed the record.
bool replay_onto(Entries<JournalEntry>& e, long k, uint8_t* record)
{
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
}

// Rule 10 over entries, block by block. False on an I/O failure.
bool replay_blocks(Entries<JournalEntry>& e, long deadline_ms, bool& short_write)
{
    const auto kept_out = [&](long k) { e.outcome[k] = EntryOutcome::locked; };
    const auto replaced = [&](long k) {
        if (e.outcome[k] == EntryOutcome::pending) e.outcome[k] = EntryOutcome::replaced;
    };
    const auto put = [&](long k, uint8_t* record) { return replay_onto(e, k, record); };
    return pass_blocks(e, deadline_ms, kept_out, put, replaced, short_write);
}

bool misplaced(EntryOutcome outcome)
{
    return outcome == EntryOutcome::other_user || outcome == EntryOutcome::gone;
}

// Rule 10 for the entries whose record holds another user now, or is gone (the board packed or
// sorted its file): each looked for by its name's hash among the users, and where one user alone
// has it (at no record another entry keeps), replayed there under that record's lock by the same
// field rule. An entry stays in the journal under its user's index if the lock is in the way.
// False on an I/O failure.
bool replay_found_by_name(Entries<JournalEntry>& e, long deadline_ms, bool& short_write, int& found)
{
    std::vector<long> from;  // the entries looked for
    for (long k = 0; k < e.count; ++k)
        if (misplaced(e.outcome[k])) from.push_back(k);
    if (from.empty()) return true;
    std::vector<int> taken;  // the records entries keep where they are
    for (long k = 0; k < e.count; ++k)
        if (!misplaced(e.outcome[k])) taken.push_back(e.entry[k].index);
    NameIndex names;
    std::vector<std::pair<int, long>> moves;  // user found, entry
    for (const long k : from) {
        const int user = names.find(e.entry[k].name_hash);
        if (user >= 0 && !std::binary_search(taken.begin(), taken.end(), user)) moves.push_back({user, k});
    }
    std::sort(moves.begin(), moves.end());
    Entries<JournalEntry> moved;
    // Without memory for them they are kept aside as entries that fit no user.
    if (!allocate_entries(moved, long(moves.size()))) {
        free_entries(moved);
        return true;
    }
    long n = 0;
    for (std::size_t m = 0; m < moves.size(); ++m) {
        if (m > 0 && moves[m].first == moves[m - 1].first) continue;  // one entry per user
        moved.entry[n] = e.entry[moves[m].second];
        moved.entry[n].index = moves[m].first;
        moves[std::size_t(n++)] = moves[m];
    }
    moved.count = n;
    const bool ok = replay_blocks(moved, deadline_ms, short_write);
    for (long m = 0; ok && m < n; ++m) {
        if (misplaced(moved.outcome[m])) continue;  // not the user under the lock either
        const long k = moves[std::size_t(m)].second;
        e.entry[k] = moved.entry[m];
        e.outcome[k] = moved.outcome[m];
        ++found;
    }
    free_entries(moved);
    return ok;
}

// The entries that fit no user now put aside into a kept file, which the next start looks for by
// name; where that file cannot be made they stay in the journal (unplaced). The count kept aside.
int keep_aside(Entries<JournalEntry>& e)
{
    std::vector<KeptEntry> aside;
    for (long k = 0; k < e.count; ++k) {
        if (!misplaced(e.outcome[k])) continue;
        const JournalEntry& entry = e.entry[k];
        KeptEntry kept;
        kept.index = uint32_t(entry.index);
        kept.hash = entry.name_hash;
        std::memcpy(kept.state.flags, entry.new_flags, FLAG_GROUPS);
        kept.state.level = entry.new_level;
        kept.state.mark = MARK_CHANGED;
        kept.state.touch = entry.touch;
        aside.push_back(kept);
    }
    if (keep_unplaced(aside)) return int(aside.size());
    for (long k = 0; k < e.count; ++k)
        if (misplaced(e.outcome[k])) e.outcome[k] = EntryOutcome::unplaced;
    return 0;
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
    const long deadline = monotonic_ms() + LOCK_WAIT_MS;
    if (!replay_blocks(e, deadline, short_write) ||
        !replay_found_by_name(e, deadline, short_write, counts.found_by_name))
        return false;
    // Rule 10: an entry leaves the journal only when its values are on the disk, or kept aside.
    counts.kept_aside = keep_aside(e);
    for (long k = 0; k < e.count; ++k) {
        const EntryOutcome o = e.outcome[k];
        const bool other = o == EntryOutcome::other_user ||
                           (o == EntryOutcome::unplaced && e.entry[k].index <= users.last_user);
        counts.other_user += other;
        counts.gone += (o == EntryOutcome::gone || o == EntryOutcome::unplaced) && !other;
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
            replay.found_by_name = counts.found_by_name;
            replay.kept_aside = counts.kept_aside;
            replay.kept = int(e.count);
            break;
        }
        }
        free_entries(e);
    }
    close_journal_file(file);
    return ok;
}
