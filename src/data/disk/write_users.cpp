// Write Users, and the replay of its journal (data/disk/journal_replay.cpp); both take the records
// block by block through data/disk/record_blocks.hpp.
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
//     when it is a regular file with one name, owned by this user, root or USERS.BBS's owner,
//     that lets no one write it whom USERS.BBS does not; one this write makes gets USERS.BBS's
//     owner, group and permission bits less execute, so every account that writes the board
//     uses the same journal. A file failing a check is never read further, written or
//     removed: the write goes on without a journal and says why. So does a write in a folder
//     that lets this user make no file. A journal of a format this build does not read is left
//     alone and nothing is written.
//  4. The journal's lock is held from here to the end. A complete journal found under it was
//     left by a write cut off (the lock of a living writer would have kept us out): it is a hot
//     journal, and is replayed first (rule 10); the entries it cannot write now stay in it, and
//     this write leaves their records unwritten.
//  5. The journal is made: its head names USERS.BBS by device and inode, each entry a due
//     record, a hash of the user's name, the touched fields and their values before (as the
//     file holds them now) and after, with a hot journal's remaining entries among them. It is
//     synced, and the folder with it the first time this process uses the file, before any
//     record is touched. When it cannot be written (a full disk, an I/O error) nothing is
//     written: every change stays unwritten and the Messages window says why.
//  6. Records close together are taken as one block: under an exclusive lock of the block
//     only (taken when its turn comes, given back at once), rule 2 is checked again, the block
//     is read back, each record's name checked against memory's, the touched fields merged in
//     and each changed record's span written (adjacent records' spans as one write). A record
//     under another name, past the end of the file, or whose lock another program kept, is
//     left unwritten.
//  7. USERS.BBS is synced; then rule 2 is checked once more: records written into a file that
//     was replaced meanwhile count as not written.
//  8. The journal is emptied (its head zeroed and synced, the file cut to its head), or holds
//     only a hot journal's entries still not written: the commit. Only now does memory take
//     what was written, the touches and marks of the written users are cleared, and a write
//     that left nothing unwritten clears users_dirty.
//  9. The file never grows or shrinks; a write never touches a byte of another user, nor of a
//     record that is not due.
// 10. A replay (at start-up, or a hot journal at a write) holds the journal's lock throughout.
//     A journal that names another file than the USERS.BBS open now is not replayed. Every
//     entry is checked before anything is put in. Then, block by block as in rule 6, for each
//     touched flag bit and the level apart: one holding the entry's new value is done (the
//     cut-off write had finished it), one holding its old value gets the new, one holding
//     neither stays as the file has it (a later write of another program; one the board put
//     back to exactly the old value between the kill and the replay cannot be told from one
//     not yet written, and gets the new). An entry past the end of the file or under another
//     name now (a pack, a sort) is looked for by its name's hash among the users: where one user
//     alone has it (at no record another entry keeps), it is replayed there under that record's
//     lock by the same rule; one that fits no user is put into a kept file, found by name at the
//     next start (where no kept file can be made it stays), and reported either way. One that
//     cannot be written now (its lock held, the file replaced) stays. Then USERS.BBS is synced, and only then is the journal
//     emptied, or rewritten with only the entries that stay (written after the old ones and
//     synced before the head that names them).
// 11. A write that fails on USERS.BBS after touching records puts back at once what it wrote
//     (a touched field holding the new value gets the old), syncs and settles the journal as
//     in rule 8: then nothing of it reaches the file, and it says "not written". Where that
//     fails too, the journal stays whole and the next start finishes the write.
//
// The tests that guard them (tests/data/disk/journal_life_test.cpp unless named otherwise):
//  1 EachDueRecordIsWrittenAtItsOwnPlace (with 9); 2 and 7 FileReplacedAfterTheSyncCountsAsNotWritten,
//  Journal.PackerRenamingOverTheFileWhileTheWriteWaitsGetsNothingWritten; 3 OneJournalForEveryAccount,
//  WithoutAJournalGivesTheTrueReason, JournalOfAnotherFormatIsLeftAlone, JournalOfTheEarlierFormatIsReplayed,
//  Journal.UntrustedJournalsAreLeftAlone; 4 EntryLeavesTheJournalOnlyWhenItsValuesAreOnDisk; 5
//  FolderIsSyncedWheneverTheJournalIsNew, QuotaFullWritesNothing, Journal.FullDiskKeepsEveryChangeAndSaysSo;
//  6 UserReplacedBeforeTheBlocksLockIsNotWritten; 8 PackNeverTurnsJournalingOff; 10
//  ReplayTakesEachTouchedFlagApart, PackAfterAKillStillFinishesTheWrite, JournalSizesHashesAndOrderAreChecked,
//  Journal.ReplayThatCannotWriteKeepsTheEntryInTheJournal, RewrittenJournalIsNeverLostHalfWay,
//  ReplayFindsUsersTheBoardMovedByName, Journal.ReplayNeverWritesOntoAnotherUser,
//  CutOffReplay.* (tests/data/disk/crash_test.cpp); 11
//  WriteFaults.NothingIsLostAndTheCauseIsTold (tests/data/disk/write_users_test.cpp),
//  BatchRun.RetryAfterAFailedWriteAddsOnce (tests/app/batch_run_test.cpp); the held signals
//  EndingSignalWaitsForTheWritesEnd.
#include "data/disk/write_users.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "data/disk/journal_replay.hpp"
#include "data/disk/record_blocks.hpp"
#include "data/table/mark_scan.hpp"
#include "data/table/user_names.hpp"
#include "kit/process.hpp"

namespace {

constexpr uint8_t DUE = MARK_ON | MARK_CHANGED;

// A due record of a write, as the write keeps it once its journal entry is made: the entry's
// old values and name hash are in the journal's file only.
struct DueRecord {
    int index = 0;
    UserTouch touch;
    uint8_t new_flags[FLAG_GROUPS] = {};  // the fields as written, what memory takes at the commit
    int16_t new_level = 0;
};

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
        auto* outcome = static_cast<EntryOutcome*>(
            std::realloc(e.outcome, std::size_t(users_room) * sizeof(EntryOutcome)));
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
    auto* outcome =
        static_cast<EntryOutcome*>(std::realloc(e.outcome, std::size_t(more) * sizeof(EntryOutcome)));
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
        e.outcome[e.count++] = EntryOutcome::pending;
    }
    return true;
}

long touched_entries(const Entries<DueRecord>& e)
{
    long n = 0;
    for (long k = 0; k < e.count; ++k) n += touched_any(e.entry[k].touch);
    return n;
}

// What one write holds while it runs.
struct Write {
    Entries<DueRecord> due;
    JournalFile journal;
    Identity users_id;
    JournalHead hot;             // the journal in the file before this write's: a hot one's leftovers
    Entries<JournalEntry> left;  // those leftovers (rule 4)
    JournalWriter own;           // this write's journal, once made
    bool journaled = false;      // `own` is in the file
    bool short_write = false;
};

// Rule 5: the journal made as the due records are read back, an entry for each record with a
// touched field: its name hash and fields as the file holds them now, and its fields with
// memory's touched ones merged in; the hot journal's leftovers among them, in order. Records
// gone or under another name get no entry, nor records a leftover names (they stay unwritten
// with its reason). On a failure errno says why.
enum class JournalMade { made, read_failed, journal_failed };

JournalMade journal_old_values(Write& w)
{
    Entries<DueRecord>& e = w.due;
    w.own = start_journal(w.left.count > 0 ? journal_end(w.hot) : JOURNAL_HEAD_BYTES);
    long next_left = 0;
    const auto leftovers_before = [&](long index) {
        for (; next_left < w.left.count && w.left.entry[next_left].index < index; ++next_left)
            if (!add_to_journal(w.journal, w.own, w.left.entry[next_left])) return false;
        return true;
    };
    for (long from = 0; from < e.count;) {
        const long to = block_end(e, from);
        const int first = e.entry[from].index;
        const long got = read_block(first, e.entry[to - 1].index);
        if (got < 0) return JournalMade::read_failed;
        for (long k = from; k < to; ++k) {
            const DueRecord& due = e.entry[k];
            if (!leftovers_before(due.index)) return JournalMade::journal_failed;
            if (next_left < w.left.count && w.left.entry[next_left].index == due.index) {
                e.outcome[k] = w.left.outcome[next_left];
                continue;
            }
            uint8_t* record = in_block(first, got, due.index);
            if (record == nullptr) e.outcome[k] = EntryOutcome::gone;
            else if (!same_name(record, user_record_at(due.index))) e.outcome[k] = EntryOutcome::other_user;
            if (record == nullptr || e.outcome[k] != EntryOutcome::pending || !touched_any(due.touch))
                continue;
            JournalEntry entry;
            entry.index = due.index;
            entry.touch = due.touch;
            entry.name_hash = name_hash(record);
            fields_of(record, entry.old_flags, entry.old_level);
            merge_memory(due, record);
            fields_of(record, entry.new_flags, entry.new_level);
            if (!add_to_journal(w.journal, w.own, entry)) return JournalMade::journal_failed;
        }
        from = to;
    }
    if (!leftovers_before(long(1) << 40)) return JournalMade::journal_failed;
    if (w.own.written + w.own.in_chunk == 0) return JournalMade::made;
    if (!finish_journal(w.journal, w.own, w.users_id.device, w.users_id.inode, w.left.count > 0))
        return JournalMade::journal_failed;
    w.journaled = true;
    return JournalMade::made;
}

// The entries still pending moved to the front, in order, for the write; the count of them.
long pending_to_front(Entries<DueRecord>& e)
{
    long n = 0;
    for (long k = 0; k < e.count; ++k)
        if (e.outcome[k] == EntryOutcome::pending) e.entry[n++] = e.entry[k];
    return n;
}

// Rule 6 for every entry: false on an I/O failure.
bool write_blocks(Write& w, long deadline_ms)
{
    Entries<DueRecord>& e = w.due;
    const auto kept_out = [&](long k) { e.outcome[k] = EntryOutcome::locked; };
    const auto replaced = [&](long k) {
        if (e.outcome[k] == EntryOutcome::pending) e.outcome[k] = EntryOutcome::replaced;
    };
    const auto put = [&](long k, uint8_t* record) {
        DueRecord& entry = e.entry[k];
        if (record == nullptr) e.outcome[k] = EntryOutcome::gone;
        else if (!same_name(record, user_record_at(entry.index))) e.outcome[k] = EntryOutcome::other_user;
        if (e.outcome[k] != EntryOutcome::pending) return false;
        merge_memory(entry, record);
        fields_of(record, entry.new_flags, entry.new_level);  // what memory takes at the commit
        e.outcome[k] = EntryOutcome::written;
        return touched_any(entry.touch);  // with nothing touched, its bytes in the file are its bytes
    };
    return pass_blocks(e, deadline_ms, kept_out, put, replaced, w.short_write);
}

// Rule 11: what this write put in taken out again, from its own journal's entries, USERS.BBS
// synced and the journal settled. False when any of it failed: the journal then still holds
// this write whole, and the next start finishes it.
bool roll_back(Write& w)
{
    if (!w.journaled) return true;
    const JournalHead own{JOURNAL_FORMAT, w.own.written, w.own.offset, w.own.hash};
    Entries<JournalEntry> back;
    bool done = read_entries(w.journal, own, back) == JournalRead::found;
    if (done) {
        // Only the records this write reached: a hot journal's leftovers were never touched.
        long n = 0, d = 0;
        for (long k = 0; k < back.count; ++k) {
            while (d < w.due.count && w.due.entry[d].index < back.entry[k].index) ++d;
            if (d < w.due.count && w.due.entry[d].index == back.entry[k].index &&
                w.due.outcome[d] == EntryOutcome::written)
                back.entry[n++] = back.entry[k];
        }
        back.count = n;
        bool unsure = false;
        const auto not_back = [&](long) { unsure = true; };
        const auto put = [&](long k, uint8_t* record) {
            return record != nullptr && name_hash(record) == back.entry[k].name_hash &&
                   move_fields(back.entry[k], false, record);
        };
        bool ignored = false;
        done = pass_blocks(back, monotonic_ms() + LOCK_WAIT_MS, not_back, put, not_back, ignored) &&
               !unsure && fio_sync(users_fd()) == 0 && settle_journal(w.journal, w.users_id, own, w.left);
    }
    free_entries(back);
    return done;
}

// The journal for a write (rules 3 and 4): open, checked, locked, a hot journal replayed.
enum class JournalStep { use, without, locked, failed, refused };

JournalStep take_journal(Write& w, const FioFileState& users_file, long deadline_ms, UsersWriteReport& report)
{
    // Rule 3: opened without following a link and checked (data/disk/journal.cpp); a file failing a
    // check, or a folder that lets this user make none, means a write without a journal.
    JournalFile& file = w.journal;
    file = open_journal_file(true, users_file);
    if (file.trust != JournalTrust::trusted) {
        const int why = file.error;
        if (why == ENOSPC || why == EDQUOT || why == EIO) {
            report.journal_error = why;
            return JournalStep::failed;
        }
        report.without_journal = true;
        // Only a file the folder would not let this user make is the folder's refusal.
        if (file.trust == JournalTrust::unreadable && (why == EACCES || why == EPERM || why == EROFS))
            report.folder_refused = true;
        else report.left_alone = file.trust;
        return JournalStep::without;
    }
    // Rule 4: the journal's lock, held to the end of the write.
    const FioLocking locked = lock_journal(file, deadline_ms);
    if (locked == FioLocking::held) return JournalStep::locked;
    if (locked == FioLocking::failed) {
        report.journal_error = errno;
        return JournalStep::failed;
    }
    // Rule 3: a journal of a format this build does not read is left alone, nothing written.
    switch (read_journal_head(file, w.users_id.device, w.users_id.inode, w.hot)) {
    case JournalRead::empty:
    case JournalRead::other_file: w.hot = {}; return JournalStep::use;
    case JournalRead::other_format: report.other_format = w.hot.format; return JournalStep::refused;
    case JournalRead::failed: report.journal_error = errno; return JournalStep::failed;
    case JournalRead::bad:
    case JournalRead::found: break;
    }
    const JournalRead read = read_entries(file, w.hot, w.left);
    if (read == JournalRead::failed) {
        report.journal_error = errno;
        return JournalStep::failed;
    }
    if (read == JournalRead::bad) {
        report.without_journal = true;
        report.left_alone = JournalTrust::bad_entries;
        close_journal_file(file);
        return JournalStep::without;
    }
    if (read == JournalRead::empty) {
        free_entries(w.left);
        w.hot = {};
        return JournalStep::use;
    }
    // Rule 4: a complete journal under the lock is a hot one, replayed first (rule 10).
    report.redone = true;
    if (!replay_hot(file, w.users_id, w.hot, w.left, report.replay, w.short_write)) {
        report.failed_step = UsersWriteReport::RECORDS;
        report.error = errno;
        report.partly_written = true;  // the hot journal stays whole: the next start finishes it
        return JournalStep::failed;
    }
    report.journal_kept = int(w.left.count);
    return JournalStep::use;
}

// A write ended by an I/O failure at `step`, the failing call's errno with it.
UsersWrite failed_at(UsersWrite& result, UsersWriteReport::Step step)
{
    result.end = WriteEnd::failed;
    result.report.failed_step = step;
    result.report.error = errno;
    return result;
}

// Rule 11 after a failure at `step`: what this write put in taken back where it can be.
UsersWrite roll_back_after(Write& w, UsersWrite& result, UsersWriteReport::Step step)
{
    failed_at(result, step);
    UsersWriteReport& report = result.report;
    report.short_write = w.short_write;
    bool touched = false;
    for (long k = 0; k < w.due.count && !touched; ++k)
        touched = w.due.outcome[k] == EntryOutcome::written && touched_any(w.due.entry[k].touch);
    // With its journal whole, even a write that touched no record yet would be finished by the
    // next start: it is settled too. Without a journal, what was written stays.
    if (w.journaled) {
        if (roll_back(w)) report.rolled_back = touched;
        else report.partly_written = true;
    } else if (touched) {
        report.partly_written = true;
    }
    return result;
}

// Rules 1 to 9, in their order: settled when every due record was written or left unwritten
// with a reason in the report, failed on an I/O failure.
UsersWrite commit(Write& w)
{
    UsersWrite result;
    UsersWriteReport& report = result.report;
    Entries<DueRecord>& e = w.due;
    // Rule 1: the due records become entries; with nothing touched there is no journal.
    if (!collect_entries(e)) {
        report.journal_error = ENOMEM;
        return result;
    }
    const bool any = touched_entries(e) > 0;
    // Rule 2: the path still names the file opened at start-up, or nothing is written.
    FioFileState state;
    const FioSameFile same = fio_same_file(users_fd(), USERS_FILE_NAME);
    if (same == FioSameFile::failed || fio_file_state(users_fd(), &state) != 0)
        return failed_at(result, UsersWriteReport::RECORDS);
    w.users_id = {state.device, state.inode};
    const long deadline = monotonic_ms() + LOCK_WAIT_MS;
    if (same == FioSameFile::other) {
        report.replaced += int(e.count);
        return result;
    }
    // Rules 3 and 4.
    const JournalStep step = !any ? JournalStep::without : take_journal(w, state, deadline, report);
    if (step == JournalStep::refused) return result;
    if (step == JournalStep::failed) {
        if (report.failed_step != UsersWriteReport::NO_FAILURE) result.end = WriteEnd::failed;
        return result;
    }
    if (step == JournalStep::locked) {
        report.locked += int(e.count);
        return result;
    }
    // Rule 5: the journal made and synced before any record is touched.
    if (step == JournalStep::use) {
        const JournalMade made = journal_old_values(w);
        if (made != JournalMade::made) {
            const int why = errno;
            // No record was touched: a head that reached the file would only replay what the
            // operator was told is not written (memory still holds it as unwritten). Over a
            // hot journal's leftovers the old head still names them.
            if (w.left.count == 0) discard_journal(w.journal);
            errno = why;
            if (made == JournalMade::read_failed) return failed_at(result, UsersWriteReport::RECORDS);
            report.journal_error = why;
            return result;
        }
        UsersWriteReport left;
        for (long k = 0; k < e.count; ++k) count_outcome(left, e.outcome[k]);
        e.count = pending_to_front(e);
        std::memset(e.outcome, 0, std::size_t(e.count) * sizeof(EntryOutcome));
        report.other_user += left.other_user;
        report.gone += left.gone;
        report.locked += left.locked;
        report.replaced += left.replaced;
    }
    // Rule 6 (and rule 9 in write_changed).
    if (!write_blocks(w, deadline)) return roll_back_after(w, result, UsersWriteReport::RECORDS);
    // Rule 7: USERS.BBS synced, then rule 2 once more.
    if (any && fio_sync(users_fd()) != 0) return roll_back_after(w, result, UsersWriteReport::SYNC);
    const FioSameFile still = fio_same_file(users_fd(), USERS_FILE_NAME);
    if (still == FioSameFile::failed) return roll_back_after(w, result, UsersWriteReport::RECORDS);
    if (still == FioSameFile::other)
        for (long k = 0; k < e.count; ++k)
            if (e.outcome[k] == EntryOutcome::written) e.outcome[k] = EntryOutcome::replaced;
    // Rule 8: the commit. A journal that cannot be settled stays whole: every record of it is on
    // the disk, and the next start's replay finds them done.
    if (step == JournalStep::use && w.journaled &&
        !settle_journal(w.journal, w.users_id, {JOURNAL_FORMAT, w.own.written, w.own.offset, w.own.hash},
                        w.left)) {
        failed_at(result, UsersWriteReport::JOURNAL_REMOVAL);
        report.partly_written = true;
        return result;
    }
    // Only now does memory take what was written.
    for (long k = 0; k < e.count; ++k) {
        const DueRecord& entry = e.entry[k];
        if (e.outcome[k] == EntryOutcome::written)
            user_written(entry.index, entry.new_flags, entry.new_level);
        else count_outcome(report, e.outcome[k]);
    }
    return result;
}

}  // namespace

int users_not_written(const UsersWriteReport& report)
{
    return report.other_user + report.gone + report.locked + report.replaced;
}

UsersWrite write_due_users()
{
    if (users.users_file == nullptr || users.user_table == nullptr || users.mark_table == nullptr ||
        users.touch_table == nullptr || write_tables.block_bytes == nullptr)
        return {WriteEnd::failed, {}};
    hold_ending_signals(true);
    Write w;
    UsersWrite result = next_marked(0, DUE) <= users.last_user ? commit(w) : UsersWrite{};
    close_journal_file(w.journal);
    free_entries(w.due);
    free_entries(w.left);
    hold_ending_signals(false);
    const UsersWriteReport& report = result.report;
    if (result.end == WriteEnd::settled && report.journal_error == 0 && report.other_format == 0 &&
        users_not_written(report) == 0)
        users.users_dirty = 0;
    return result;
}

int write_users()
{
    const UsersWrite result = write_due_users();
    users_write_report = result.report;
    errno = result.report.error;
    return result.end == WriteEnd::settled ? 1 : 0;
}
