#pragma once
// A journal's entries read back, replayed and settled (rules 8, 10 and 11 of
// data/disk/write_users.cpp): the replay of a hot journal, at start-up (replay_journal) or at a write,
// and the journal's end once its write is on the disk.
#include "data/disk/journal.hpp"
#include "data/disk/record_blocks.hpp"

// USERS.BBS as a journal names it.
struct Identity {
    unsigned long long device = 0, inode = 0;
};

// The entries of the journal whose head was read, into `e` (allocated): the read's result.
JournalRead read_entries(const JournalFile& file, const JournalHead& head, Entries<JournalEntry>& e);
// Rule 8's end of a journal that held `head`: emptied, or rewritten with only the entries of
// `left`, after the old ones.
bool settle_journal(const JournalFile& file, const Identity& users_id, const JournalHead& head,
                    const Entries<JournalEntry>& left);
// The field rule for one entry on a record as the file holds it, per touched bit and for the
// level: forward (rule 10), one holding the old value gets the new, one holding the new or
// neither is left; back (rule 11), one holding the new value gets the old. True when something
// is put in.
bool move_fields(const JournalEntry& e, bool forward, uint8_t* record);
// A hot journal replayed and settled: false on an I/O failure (the journal then stays as it
// was). `e` keeps the entries that stay in the journal (their reasons counted in `counts`);
// `head` becomes the settled journal's.
bool replay_hot(const JournalFile& file, const Identity& users_id, JournalHead& head,
                Entries<JournalEntry>& e, UsersWriteReport::ReplayLeft& counts, bool& short_write);
