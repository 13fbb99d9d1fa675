#pragma once
// USERS.BBS.journal, the rollback journal of Write Users (its rules are numbered in
// data/disk/write_users.cpp). The file stays in the board folder between writes, its head zeroed and
// the file cut to its head when it holds no journal. A head names its format and USERS.BBS by
// device and inode, and says where its entries lie; each entry names a record and holds its
// touched fields with their values before and after the write.
#include <cstdint>

#include "data/file_io.hpp"
#include "data/table/users.hpp"

extern const char JOURNAL_FILE_NAME[];

constexpr int JOURNAL_HEAD_BYTES = 64;
constexpr int JOURNAL_ENTRY_BYTES = 32;
// The format this build writes; it reads format 1 as well.
constexpr char JOURNAL_FORMAT = '2';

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
    foreign_owner,  // owned by neither this user, root nor USERS.BBS's owner
    others_write,   // it lets someone write it whom USERS.BBS does not
    other_names,    // a hard link: the file has other names
    not_writable,   // this user may not write it (EACCES on opening it)
    bad_entries,    // an entry fails its check (its order, its values)
    other_format,   // a journal of a format this build does not read
    unreadable,     // it cannot be opened or read (errno kept)
};
const char* journal_trust_words(JournalTrust trust);

struct JournalFile {
    int fd = -1;
    JournalTrust trust = JournalTrust::missing;
    int error = 0;  // the errno of a failed open
    unsigned long long device = 0, inode = 0;
};
// Opens the journal for reading and writing without following a symbolic link, blocking on a
// FIFO or leaking into a child, and checks it against USERS.BBS (`users_file`): a regular file
// with one name, owned by this user, root or USERS.BBS's owner, that lets no one write it whom
// USERS.BBS does not. `create`: a missing one is made (O_EXCL) with USERS.BBS's owner, group and
// permission bits less execute, as far as the process may set them. A file failing a check is
// closed again at once.
JournalFile open_journal_file(bool create, const FioFileState& users_file);
void close_journal_file(JournalFile& file);
// A write lock on the journal's first byte, waited for until `deadline_ms`: done (held now),
// held (another holder kept it), or failed.
FioLocking lock_journal(const JournalFile& file, long deadline_ms);

// A journal's head, as read.
struct JournalHead {
    char format = 0;    // '1', '2'; another: a format this build does not read
    long count = 0;     // entries
    long offset = 0;    // of the first entry
    uint64_t hash = 0;  // of the entries' bytes
};
// Where the journal's entries end: a new journal written over a live one starts there.
inline long journal_end(const JournalHead& head) { return head.offset + head.count * JOURNAL_ENTRY_BYTES; }

// What the journal holds, read and checked whole before anything is put in.
enum class JournalRead { empty, found, other_file, other_format, bad, failed };
// Reads and checks the head, for USERS.BBS `device` and `inode`. empty: no journal (no whole
// head, its head zero, or entries the file does not hold: a journal cut off before it was
// complete, which no record was written after); found: `head.count` entries follow;
// other_file: it names another USERS.BBS; other_format: its format is not one this build reads
// (head.format says which); failed: a read failed (errno).
JournalRead read_journal_head(const JournalFile& file, unsigned long long device, unsigned long long inode,
                              JournalHead& head);
// Reads the head's entries into `entries` (room for head.count) and checks them: found, empty
// (the entries' hash disagrees: a journal not whole on the disk), bad (an entry no write of this
// program could have made, or out of order), failed (errno).
JournalRead read_journal_entries(const JournalFile& file, const JournalHead& head, JournalEntry* entries);

// A journal made entry by entry, as the entries are found: start_journal at the offset of its
// first entry (JOURNAL_HEAD_BYTES, or past a live journal's entries), add_to_journal for each
// (one touching no field is left out; the entries go to the file a chunk at a time), then
// finish_journal writes the head and syncs. `over_live`: the head it replaces names a journal
// still needed, so the entries are synced before the head is written. False with errno on a
// failure.
struct JournalWriter {
    uint64_t hash = 0;  // of the entries' bytes written so far
    long offset = JOURNAL_HEAD_BYTES;
    long written = 0;   // entries in the file
    long in_chunk = 0;  // entries made and not yet written
};
JournalWriter start_journal(long offset = JOURNAL_HEAD_BYTES);
bool add_to_journal(const JournalFile& file, JournalWriter& writer, const JournalEntry& entry);
bool finish_journal(const JournalFile& file, JournalWriter& writer, unsigned long long device,
                    unsigned long long inode, bool over_live = false);
// The whole journal of `count` entries at once.
bool write_journal(const JournalFile& file, unsigned long long device, unsigned long long inode,
                   const JournalEntry* entries, long count, long offset = JOURNAL_HEAD_BYTES,
                   bool over_live = false);
// Zeroes the head and syncs: the file holds no journal; then cuts it to its head. False with
// errno when the head could not be zeroed and synced.
bool empty_journal(const JournalFile& file);
// After a failed write_journal, before any record was touched: the file cut to its head and
// the head zeroed (at best: a head not whole is no journal either).
void discard_journal(const JournalFile& file);
