// Write Users. Every due record is written from the file's own bytes with the operator's changes
// merged in (flag bits and level that differ from the base), so what a running board wrote since
// start-up is kept. The changes go to the journal first, so that a write cut off at any point is
// finished at the next start. The journal is synced only when a record's write could tear; a write
// of a few records, each inside one sector, leaves it in the page cache, where it outlives a crash
// of the process. The ending signals wait until the records are synced.
#include "data/write_users.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <cstring>

#include "data/file_io.hpp"
#include "data/mark_scan.hpp"
#include "data/record_runs.hpp"
#include "data/users.hpp"
#include "data/write_journal.hpp"
#include "kit/process.hpp"

namespace {

constexpr uint8_t DUE = MARK_ON | MARK_CHANGED;
const char USERS_FILE_NAME[] = "USERS.BBS";

RecordChange change_of(int i)
{
    RecordChange change;
    change.index = i;
    change.name = user_record_at(i);
    base_of(i, change.base);
    changeable_of(user_record_at(i), change.next);
    return change;
}

void settled(const RecordChange& change, RecordOutcome outcome, const uint8_t* record)
{
    const int i = change.index;
    switch (outcome) {
    case RecordOutcome::written:
        // Memory shows what the file holds now, changes of others included, and is the base again.
        std::memcpy(user_record_at(i), record, USER_RECORD_SIZE);
        take_base(i, 1);
        users.mark_table[i] &= uint8_t(~DUE);
        break;
    case RecordOutcome::other_user: ++users_write_report.other_user; break;
    case RecordOutcome::gone: ++users_write_report.gone; break;
    case RecordOutcome::locked: ++users_write_report.locked; break;
    }
}

// The due records of one write. A pass over the marks of a large board costs about as much as
// the write of a few records, so the write makes at most one, over the blocks of entries that may
// be due (users.due_blocks): it lists them when they fit the list, and only beyond that does each
// later step find them again in those blocks.
struct DueList {
    int count = 0;
    bool whole = false;  // every due record is in write_tables.due
};
DueList due_list;

bool block_may_be_due(int block)
{
    return users.due_blocks == nullptr || (users.due_blocks[block / 64] >> (block % 64) & 1) != 0;
}

// The first due entry at or after `from` in a block that may hold one; last_user + 1 when none.
int next_due_entry(int from)
{
    const int entries = users.last_user + 1;
    while (from < entries) {
        const int block = from / DUE_BLOCK;
        const int block_end = std::min(entries, (block + 1) * DUE_BLOCK);
        if (block_may_be_due(block)) {
            const int i = next_marked_below(from, DUE, block_end);
            if (i < block_end) return i;
        }
        from = block_end;
    }
    return entries;
}

// Where a block said to hold nothing due holds a due entry, a write would leave it unwritten:
// builds with checks look at every entry.
void check_due_blocks()
{
#ifndef NDEBUG
    for (int i = next_marked(0, DUE); i <= users.last_user; i = next_marked(i + 1, DUE))
        if (!block_may_be_due(i / DUE_BLOCK)) {
            std::fprintf(stderr, "ufedit: entry %d is due in a block marked as holding none\n", i);
            std::abort();
        }
#endif
}

void list_due()
{
    due_list = {};
    check_due_blocks();
    if (write_tables.due == nullptr) return;
    int n = 0;
    for (int i = next_due_entry(0); i <= users.last_user; i = next_due_entry(i + 1)) {
        if (n == DUE_LIST_RECORDS) return;
        write_tables.due[n++] = i;
    }
    due_list.count = n;
    due_list.whole = true;
}

// After the write: only the blocks of the listed records still due (not written, with their
// reasons) may hold due entries.
void narrow_due_blocks()
{
    if (!due_list.whole || users.due_blocks == nullptr) return;
    std::fill(users.due_blocks, users.due_blocks + due_block_words(), uint64_t(0));
    for (int k = 0; k < due_list.count; ++k) {
        const int i = write_tables.due[k];
        if ((users.mark_table[i] & DUE) != 0) may_be_due(i);
    }
}

// A walk over the due records in ascending order: the first due record at or after `from`
// (last_user + 1 when there is none). `from` never goes back within one walk.
struct DueWalk {
    int at = 0;  // the next entry of the list to look at
};

int due_from(DueWalk& walk, int from)
{
    if (!due_list.whole) return next_due_entry(from);
    while (walk.at < due_list.count && write_tables.due[walk.at] < from) ++walk.at;
    return walk.at < due_list.count ? write_tables.due[walk.at] : users.last_user + 1;
}

// The end of the run of consecutive due records that starts at `first`.
int run_end(int first)
{
    int end = first + 1;
    while (end <= users.last_user && (users.mark_table[end] & DUE) != 0) ++end;
    return end;
}

void count_due_as(int& reason)
{
    DueWalk walk;
    for (int i = due_from(walk, 0); i <= users.last_user; i = due_from(walk, i + 1)) ++reason;
}

// Whether any changed due record's write can tear (see write_can_tear): then the journal is
// synced before the records. False too when no due record is changed.
bool journal_must_be_synced()
{
    DueWalk walk;
    for (int first = due_from(walk, 0); first <= users.last_user;) {
        const int end = run_end(first);
        for (int i = first; i < end; ++i) {
            if (!write_can_tear(i, end - first)) continue;
            const RecordChange change = change_of(i);
            if (changeable_differs(change.base, change.next)) return true;
        }
        first = due_from(walk, end);
    }
    return false;
}

// The journal of the operator's changes, every changed due record in it. Records marked but
// unchanged need no entry, since what is written into them is what the file holds already; with
// no entry no journal is written. It is synced only when some journaled record's write can tear:
// any other write is whole or not done even after a power loss, so the journal only has to
// outlive a crash of the process, which the page cache does. `any` tells whether there was one;
// `busy` that another ufedit's write kept the journal for the whole wait.
bool write_journal(long deadline_ms, bool& any, bool& busy)
{
    any = busy = false;
    DueWalk walk;
    for (int first = due_from(walk, 0); first <= users.last_user;) {
        const int end = run_end(first);
        for (int i = first; i < end; ++i) {
            const RecordChange change = change_of(i);
            if (!changeable_differs(change.base, change.next)) continue;
            if (!any) {
                const JournalOpen opened = open_journal(deadline_ms, journal_must_be_synced());
                busy = opened == JournalOpen::busy;
                if (opened == JournalOpen::refused) {
                    // Refusing the operator's write for it would lose more than a journal guards.
                    users_write_report.without_journal = true;
                    return true;
                }
                if (opened != JournalOpen::opened) return busy;
            }
            any = true;
            if (!add_to_journal(change)) {
                discard_journal();
                return false;
            }
        }
        first = due_from(walk, end);
    }
    if (any && !seal_journal()) {
        discard_journal();
        return false;
    }
    return true;
}

bool write_records(const RecordRuns& started)
{
    RecordRuns runs = started;
    DueWalk walk;
    for (int i = due_from(walk, 0); i <= users.last_user; i = due_from(walk, i + 1))
        if (!add_to_runs(runs, change_of(i))) {
            drop_runs(runs);
            return false;
        }
    return finish_runs(runs) && fio_sync(users.users_file) == 0;
}

int write_due_users()
{
    users_write_report = {};
    list_due();
    const int same = fio_same_file(users.users_file, USERS_FILE_NAME);
    if (same < 0) {
        users_write_report.failed_step = UsersWriteReport::RECORDS;
        return 0;
    }
    if (same == 0) {
        count_due_as(users_write_report.replaced);
        return 1;
    }
    // One wait, for the journal and the locks together.
    const RecordRuns runs = begin_runs(users.users_file, settled);
    bool journal = false, busy = false;
    if (!write_journal(runs.deadline_ms, journal, busy)) {
        users_write_report.failed_step = UsersWriteReport::JOURNAL;
        return 0;
    }
    if (busy) {
        count_due_as(users_write_report.locked);
        return 1;
    }
    if (!write_records(runs)) {
        users_write_report.failed_step = UsersWriteReport::RECORDS;
        return 0;
    }
    narrow_due_blocks();
    if (journal && !empty_journal()) {
        users_write_report.failed_step = UsersWriteReport::JOURNAL_REMOVAL;
        return 0;
    }
    if (users_not_written(users_write_report) == 0) users.users_dirty = 0;
    return 1;
}

}  // namespace

int users_not_written(const UsersWriteReport& report)
{
    return report.other_user + report.gone + report.locked + report.replaced;
}

// 1 when every due record was settled (written, or left with a reason in users_write_report),
// 0 on an I/O failure.
int write_users()
{
    if (users.users_file == nullptr || users.user_table == nullptr || users.mark_table == nullptr ||
        write_tables.base == nullptr)
        return 0;
    hold_ending_signals(true);
    const int done = write_due_users();
    const int failure = errno;  // the failing call's, for the error's explanation
    hold_ending_signals(false);
    errno = failure;
    return done;
}
