#pragma once
// The journal of a write of USERS.BBS, the file "USERS.BBS.journal" in the board folder: the
// operator's changes of the write (per record its index, a hash of the user's name, the touched masks and
// the new changeable bytes), written before the first record is written and emptied (its head
// mark overwritten) once the records are synced. Found complete at start-up, it means a write was cut off: its changes
// are put in again by the same merge (which leaves records already written as they are).
//
// The file is made at the first write of a session and kept, empty between writes, until the
// session ends: a file made and removed at every write would cost the sync of USERS.BBS the
// folder's changes as well. Two ufedits on one board share it, one write at a time, under a lock
// on its first byte; the last one to end removes it.
//
// It is synced before the records only when some record's write could tear (durable). Otherwise
// it is left to the page cache: a crash of the process keeps it for the next start, and a power
// loss that takes it leaves every record whole, old or new (the write perhaps partly done). Such
// a journal carries the identity of the boot it was written in and is put in only within that
// boot: after a reboot, what reached the disk of it may be older than writes reported done since,
// and putting it in would undo them where they changed the same flag bit or level. For the same
// reason a durable journal's emptying is synced too. A journal that is not complete was cut off itself,
// before any record was written: every record is whole, and it is dropped.
#include <cstdint>
#include <cstdio>

#include "data/write_tables.hpp"
#include "data/write_users.hpp"

extern const char JOURNAL_FILE_NAME[];

// refused: the folder (or the journal already there) does not let this user write it: the write
// goes on without a journal.
enum class JournalOpen { opened, busy, refused, failed };
// Opens and locks the journal for one write, making the file at the first; busy when another
// ufedit's write holds it, or its cut-off journal waits there for a start, until `deadline_ms`.
// `durable`: the journal is synced before the records (always, where the system tells no boot).
JournalOpen open_journal(long deadline_ms, bool durable);
bool add_to_journal(const RecordChange& change);
// Ends and flushes the journal into the kernel, the file cut to its length when an earlier
// journal was longer; a durable one is synced, and the folder too after the file was made. False
// on any failure.
bool seal_journal();
// After the records are synced: overwrites the journal's head mark, so that the file holds no
// journal (synced when the journal was), and unlocks it; false on failure.
bool empty_journal();
// Drops a journal being written (after a failure, before any record was written).
void discard_journal();
// At the end of the session, with USERS.BBS still open: closes the journal, and removes it when
// it is empty and no other ufedit has the board open (also when another run made it).
void close_journal();
// The journal's stream while a session holds it, else null; and its release without a file call.
std::FILE* journal_file();
void reset_journal();

struct JournalReplay {
    bool found = false;            // a complete journal was there and has been put in
    UsersWriteReport not_written;  // its users that could not be written, and why
};
// At start-up, with USERS.BBS open: puts in a journal left behind, then removes it (or, while
// another ufedit has the board open, cuts it to nothing). False on an I/O failure of USERS.BBS or
// of the journal's removal.
bool replay_journal(JournalReplay& replay);
