#pragma once
// The journal of a write of USERS.BBS, the file "USERS.BBS.journal" in the board folder: the
// operator's changes of the write (per record its index, a hash of the user's name, the base and
// the new changeable bytes), written before the first record is written, removed once the records
// are synced. Found at start-up, it means a write was cut off: its changes are put in again by the
// same merge (which leaves records already written as they are), then it is removed.
// It is synced (with the folder) before the records only when some record's write could tear.
// Otherwise it is left to the page cache: a crash of the process keeps it for the next start, and
// a power loss that takes it leaves every record whole, old or new (the write perhaps partly done).
// A journal that is not complete was cut off itself, before any record was written, or was not
// synced and partly lost with the power: it is removed, and every record is whole either way.
// A synced journal's removal is synced too: otherwise a power loss could bring back a complete
// journal after later writes were reported done, and putting it in would undo them where they
// changed the same flag bit or level. The removal of a journal never synced is not synced: its
// creation and removal reach the disk together in all but a sliver of a second.
#include <cstdint>
#include <cstdio>

#include "data/write_tables.hpp"
#include "data/write_users.hpp"

extern const char JOURNAL_FILE_NAME[];

// The journal stays open, with a lock on it, from its creation to its removal, so that another
// ufedit starting meanwhile leaves it to its writer.
// refused: the folder does not let this user make a file (the write goes on without a journal).
enum class JournalOpen { opened, busy, refused, failed };
// Creates the journal; busy when another ufedit's journal is there until `deadline_ms`.
JournalOpen open_journal(long deadline_ms);
bool add_to_journal(const RecordChange& change);
// Ends and flushes the journal into the kernel; when `durable`, syncs it and the folder too.
// False on any failure.
bool seal_journal(bool durable);
// Removes the journal and closes it, syncing the folder when the journal was synced; false on
// failure.
bool remove_journal();
// Removes and closes a journal still open (after a failure, before any record was written).
void discard_journal();

struct JournalReplay {
    bool found = false;            // a complete journal was there and has been put in
    UsersWriteReport not_written;  // its users that could not be written, and why
};
// At start-up, with USERS.BBS open: puts in a journal left behind, then removes it. False on an
// I/O failure of USERS.BBS or of the journal's removal.
bool replay_journal(JournalReplay& replay);
