#pragma once
// USERS.BBS.journal, the rollback journal of Write Users (its rules are numbered in
// data/write_users.cpp). The file stays in the board folder between writes, its head zeroed
// when it holds no journal (the file is kept, as in SQLite's PERSIST mode). A head names
// USERS.BBS by device and inode; each entry names a record and holds its touched fields with
// their values before and after the write.
#include <cstdint>

#include "data/users.hpp"

extern const char JOURNAL_FILE_NAME[];

constexpr int JOURNAL_HEAD_BYTES = 64;
constexpr int JOURNAL_ENTRY_BYTES = 32;

// The hash first: the fields then pack into 32 bytes (a long write holds one for each user).
struct JournalEntry {
    uint64_t name_hash = 0;  // of the user's name (see name_hash)
    int index = 0;
    UserTouch touch;
    uint8_t old_flags[FLAG_GROUPS] = {};  // the file's bytes as the journal was made
    int16_t old_level = 0;
    uint8_t new_flags[FLAG_GROUPS] = {};  // the touched fields put in
    int16_t new_level = 0;
};

// Why a journal file in the folder is not used. The first lines of each are the words of the
// Messages window and the manual.
enum class JournalTrust {
    trusted,
    missing,        // no file of the name
    symlink,        // a symbolic link stands there
    not_regular,    // a FIFO, directory, device ...
    foreign_owner,  // owned by neither this user nor root
    others_write,   // group or others may write it
    other_names,    // a hard link: the file has other names
    bad_size,       // longer than any journal of this board, or shorter than its head says
    bad_entries,    // an entry names no record of the file, or holds values out of range
    unreadable,     // it cannot be opened or read (errno kept)
};
const char* journal_trust_words(JournalTrust trust);

struct JournalFile {
    int fd = -1;
    JournalTrust trust = JournalTrust::missing;
    bool made = false;  // created by this open: the folder must be synced with it
    int error = 0;      // the errno of a failed open
};
// Opens the journal for reading and writing without following a symbolic link, blocking on a
// FIFO or leaking into a child, and checks it: a regular file of this user (or root) that no
// other may write, with one name and a size a journal of `records` records can have. `create`:
// a missing one is made (O_EXCL, mode 0600). A file failing a check is closed again at once.
JournalFile open_journal_file(bool create, long records);
void close_journal_file(JournalFile& file);
// A write lock on the journal's first byte, waited for until `deadline_ms`: 0 held, 1 another
// holder kept it, -1 the call failed.
int lock_journal(const JournalFile& file, long deadline_ms);

// What the journal holds, read and checked whole before anything is put in.
enum class JournalRead { empty, found, other_file, bad, failed };
// Reads the journal of USERS.BBS (`device`, `inode`, `records` long) into `entries` (room for
// `records`). empty: no journal (its head zero, or a journal cut off before it was complete,
// which no record was written after); other_file: it names another USERS.BBS; bad: an entry
// fails its check (index out of the file, values out of range, out of order); failed: a read
// failed (errno).
JournalRead read_journal(const JournalFile& file, unsigned long long device, unsigned long long inode,
                         long records, JournalEntry* entries, long& count);
// Whether the journal's file (`size` bytes long) starts with a whole head, so that read_journal
// may find a journal: 1 yes, 0 no (the file holds none), -1 with errno when the read failed.
int journal_has_head(const JournalFile& file, long size);
// Writes the journal of the entries among `count` that touch a field, and syncs it (and the folder, when the file was made);
// false with errno on a failure.
bool write_journal(JournalFile& file, unsigned long long device, unsigned long long inode,
                   const JournalEntry* entries, long count);
// The same journal made entry by entry, as the entries are found: start_journal, add_to_journal
// for each (one touching no field is left out; the entries go to the file a chunk at a time),
// then finish_journal writes the head and syncs. False with errno on a failure.
struct JournalWriter {
    uint64_t hash = 0;  // of the entries' bytes written so far
    long written = 0;   // entries in the file
    long in_chunk = 0;  // entries made and not yet written
};
JournalWriter start_journal();
bool add_to_journal(const JournalFile& file, JournalWriter& writer, const JournalEntry& entry);
bool finish_journal(JournalFile& file, JournalWriter& writer, unsigned long long device,
                    unsigned long long inode);
// Zeroes the head and syncs: the file holds no journal. False with errno on a failure.
bool empty_journal(const JournalFile& file);
// After a failed write_journal, before any record was touched: the file cut to nothing (at
// best: a head not whole is no journal either).
void discard_journal(const JournalFile& file);
