// Write Users. Every due record is written from the file's own bytes with the operator's changes
// merged in (the flag bits and level they touched), so what a running board wrote since
// start-up is kept. The changes go to the journal first, so that a write cut off at any point is
// finished at the next start. The journal is synced only when a record's write could tear; a write
// of a few records, each inside one sector, leaves it in the page cache, where it outlives a crash
// of the process. The ending signals wait until the records are synced.
#include "data/write_users.hpp"

#include <cerrno>

#include <cstring>

#include "data/due_records.hpp"
#include "data/file_io.hpp"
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
    touched_bytes(user_touch(i), change.touched);
    changeable_of(user_record_at(i), change.next);
    return change;
}

void settled(const RecordChange& change, RecordOutcome outcome, const uint8_t* record)
{
    const int i = change.index;
    switch (outcome) {
    case RecordOutcome::written:
        // Memory shows what the file holds now, changes of others included.
        user_written(i, record);
        break;
    case RecordOutcome::other_user: ++users_write_report.other_user; break;
    case RecordOutcome::gone: ++users_write_report.gone; break;
    case RecordOutcome::locked: ++users_write_report.locked; break;
    }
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
            if (touched_any(user_touch(i))) return true;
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
            if (!touched_any(user_touch(i))) continue;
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
    list_due(DUE);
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
        users.touch_table == nullptr || write_tables.run_bytes == nullptr)
        return 0;
    hold_ending_signals(true);
    const int done = write_due_users();
    const int failure = errno;  // the failing call's, for the error's explanation
    hold_ending_signals(false);
    errno = failure;
    return done;
}
