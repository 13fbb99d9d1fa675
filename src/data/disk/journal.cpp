// The journal's file: its checks, its bytes, its lock.
//
// Head (64 bytes): "UFEDJRN" and the format's character ('2'), the device and inode of
// USERS.BBS (u64 each), the entry count (u64), an FNV-1a hash of the entries (u64), the offset
// of the first entry (u64), an FNV-1a hash of the 48 bytes before it (u64), zeros. Format 1,
// which this build still reads, had no offset (its entries start at 64) and its head's hash at
// byte 40. Entries (32 bytes each, ascending by index): the index (u32), a hash of the user's
// name (u64), the touched flag masks (4 bytes) and level (1 byte: 0 or 1), the old flag bytes
// and level (4 + 2), the new (4 + 2), three zero bytes. Numbers are little-endian. A journal is
// complete when the head's mark and both hashes agree; the rest of the file is not read.
#include "data/disk/journal.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "data/table/record_bytes.hpp"
#include "kit/process.hpp"

const char JOURNAL_FILE_NAME[] = "USERS.BBS.journal";

namespace {

constexpr char MARK_STEM[8] = "UFEDJRN";  // the head's first 7 bytes; the 8th names the format
constexpr int CHUNK_ENTRIES = 2048;
// Entries written between two starts of write-out in a long journal: 2 MiB.
constexpr long WRITEBACK_ENTRIES = 32L * CHUNK_ENTRIES;
uint8_t chunk[CHUNK_ENTRIES * JOURNAL_ENTRY_BYTES];

constexpr unsigned GROUP_WRITE = 0020, OTHERS_WRITE = 0002;
constexpr unsigned NO_CHANGE = ~0u;  // fchown's "leave as it is"

// The journal file whose entry in the folder this process has synced: a file made and not yet
// synced with the folder is synced with it at its next journal, whoever made it.
unsigned long long folder_synced_device = 0, folder_synced_inode = 0;

void put_le(uint8_t* at, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k) at[k] = uint8_t(value >> (8 * k));
}

uint64_t get_le(const uint8_t* at, int bytes)
{
    uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | at[k];
    return value;
}

void encode_entry(const JournalEntry& e, uint8_t* at)
{
    std::memset(at, 0, JOURNAL_ENTRY_BYTES);
    put_le(at, uint32_t(e.index), 4);
    put_le(at + 4, e.name_hash, 8);
    std::memcpy(at + 12, e.touch.flags, FLAG_GROUPS);
    at[16] = e.touch.level;
    std::memcpy(at + 17, e.old_flags, FLAG_GROUPS);
    put_le(at + 21, uint16_t(e.old_level), 2);
    std::memcpy(at + 23, e.new_flags, FLAG_GROUPS);
    put_le(at + 27, uint16_t(e.new_level), 2);
}

// Decodes and checks an entry: false when it could not have been written by a write after the
// entry with index `after`. An index past the end of the file is not refused here: the file may
// have been cut since (a pack), and the replay reports such entries.
bool decode_entry(const uint8_t* at, long after, JournalEntry& e)
{
    const long index = long(get_le(at, 4));
    if (index <= after || index > INT_MAX - 1) return false;
    e.index = int(index);
    e.name_hash = get_le(at + 4, 8);
    std::memcpy(e.touch.flags, at + 12, FLAG_GROUPS);
    e.touch.level = at[16];
    std::memcpy(e.old_flags, at + 17, FLAG_GROUPS);
    e.old_level = int16_t(uint16_t(get_le(at + 21, 2)));
    std::memcpy(e.new_flags, at + 23, FLAG_GROUPS);
    e.new_level = int16_t(uint16_t(get_le(at + 27, 2)));
    if (at[29] != 0 || at[30] != 0 || at[31] != 0 || e.touch.level > 1 || !touched_any(e.touch)) return false;
    // What was not touched stays as it was; a level put in lies within the range the program sets.
    for (int g = 0; g < FLAG_GROUPS; ++g)
        if (((e.old_flags[g] ^ e.new_flags[g]) & ~e.touch.flags[g]) != 0) return false;
    if (e.touch.level == 0) return e.new_level == e.old_level;
    return e.new_level >= LEVEL_MIN && e.new_level <= LEVEL_MAX;
}

// Whether the journal lets someone write it whom USERS.BBS does not: its group, where that is
// not USERS.BBS's group with write, or everyone.
bool grants_more_write(const FioFileState& journal, const FioFileState& users_file)
{
    const bool all_write_users = (users_file.mode & OTHERS_WRITE) != 0;
    if ((journal.mode & OTHERS_WRITE) != 0 && !all_write_users) return true;
    const bool group_writes_users = (users_file.mode & GROUP_WRITE) != 0 && journal.group == users_file.group;
    return (journal.mode & GROUP_WRITE) != 0 && !all_write_users && !group_writes_users;
}

// Rule 3: a regular file with one name, owned by this user, root or USERS.BBS's owner, that lets
// no one write it whom USERS.BBS does not.
JournalTrust trust_of(const FioFileState& state, const FioFileState& users_file)
{
    if (!state.regular) return JournalTrust::not_regular;
    if (state.owner != effective_user() && state.owner != 0 && state.owner != users_file.owner)
        return JournalTrust::foreign_owner;
    if (grants_more_write(state, users_file)) return JournalTrust::others_write;
    if (state.links != 1) return JournalTrust::other_names;
    return JournalTrust::trusted;
}

// Rule 3: USERS.BBS's owner and group, and its permission bits less execute, for the journal, as far
// as the process may set them: every account that may write USERS.BBS may then use it. Group
// write is given only where the group is USERS.BBS's.
void take_users_file_owner(int fd, const FioFileState& users_file)
{
    if (fio_owner_fd(fd, users_file.owner, users_file.group) != 0)
        fio_owner_fd(fd, NO_CHANGE, users_file.group);
    FioFileState now;
    if (fio_file_state(fd, &now) != 0) return;
    unsigned mode = users_file.mode & 0666;
    if (now.group != users_file.group) mode &= ~GROUP_WRITE;
    if (now.mode != mode) fio_mode_fd(fd, mode);
}

bool read_exactly(int fd, uint8_t* into, std::size_t bytes, long offset)
{
    const long got = fio_pread(fd, into, bytes, offset);
    if (got == long(bytes)) return true;
    if (got >= 0) errno = EIO;  // shorter than its head says: the file was cut under us
    return false;
}

bool write_exactly(int fd, const uint8_t* from, std::size_t bytes, long offset)
{
    const long put = fio_pwrite(fd, from, bytes, offset);
    if (put == long(bytes)) return true;
    if (put >= 0) errno = ENOSPC;  // a short write: the file system had no room for the rest
    return false;
}

}  // namespace

const char* journal_trust_words(JournalTrust trust)
{
    switch (trust) {
    case JournalTrust::trusted: return "";
    case JournalTrust::missing: return "it is not there";
    case JournalTrust::symlink: return "it is a symbolic link";
    case JournalTrust::not_regular: return "it is not a regular file";
    case JournalTrust::foreign_owner: return "another user owns it";
    case JournalTrust::others_write: return "others may write it";
    case JournalTrust::other_names: return "it has other names (links)";
    case JournalTrust::not_writable: return "this user may not write it";
    case JournalTrust::bad_entries: return "its entries fit no record";
    case JournalTrust::other_format: return "another version's format";
    case JournalTrust::unreadable: return "it cannot be opened";
    }
    return "";
}

// Rule 3: opened without following a symbolic link; a file failing a check is closed at once.
JournalFile open_journal_file(bool create, const FioFileState& users_file)
{
    JournalFile file;
    constexpr int FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    file.fd = fio_open_fd(JOURNAL_FILE_NAME, FLAGS, 0);
    bool made = false, making = false;
    if (file.fd < 0 && errno == ENOENT && create) {
        making = true;
        file.fd = fio_open_fd(JOURNAL_FILE_NAME, FLAGS | O_CREAT | O_EXCL, 0600);
        made = file.fd >= 0;
        // Another ufedit made it first: it is opened as any journal there is.
        if (file.fd < 0 && errno == EEXIST) {
            making = false;
            file.fd = fio_open_fd(JOURNAL_FILE_NAME, FLAGS, 0);
        }
    }
    if (file.fd < 0) {
        file.error = errno;
        file.trust = errno == ENOENT                     ? JournalTrust::missing
                     : errno == ELOOP                    ? JournalTrust::symlink
                     : errno == EISDIR || errno == ENXIO ? JournalTrust::not_regular
                     : errno == EACCES && !making        ? JournalTrust::not_writable
                                                         : JournalTrust::unreadable;
        return file;
    }
    if (made) {
        take_users_file_owner(file.fd, users_file);
        // The new name reaches the disk before anything relies on the file.
        if (fio_sync_dir() != 0) {
            file.error = errno;
            file.trust = JournalTrust::unreadable;
            fio_close_fd(file.fd);
            file.fd = -1;
            return file;
        }
    }
    FioFileState state;
    if (fio_file_state(file.fd, &state) != 0) {
        file.error = errno;
        file.trust = JournalTrust::unreadable;
    } else {
        file.trust = trust_of(state, users_file);
        file.device = state.device;
        file.inode = state.inode;
        if (made) {
            folder_synced_device = state.device;
            folder_synced_inode = state.inode;
        }
        // One made by an older build for its account alone is given to every account of the board.
        if (file.trust == JournalTrust::trusted && !made &&
            (state.owner == effective_user() || effective_user() == 0) &&
            (state.owner != users_file.owner || state.group != users_file.group))
            take_users_file_owner(file.fd, users_file);
    }
    if (file.trust != JournalTrust::trusted) {
        fio_close_fd(file.fd);
        file.fd = -1;
    }
    return file;
}

void close_journal_file(JournalFile& file)
{
    if (file.fd >= 0) fio_close_fd(file.fd);  // also gives back its lock
    file.fd = -1;
}

// Rules 4 and 10: the lock a write or a replay holds throughout.
FioLocking lock_journal(const JournalFile& file, long deadline_ms)
{
    for (;;) {
        const FioLocking locked = fio_lock(file.fd, 0, 1, FIO_WRITE_LOCK);
        if (locked != FioLocking::held || monotonic_ms() >= deadline_ms) return locked;
        pause_briefly();
    }
}

JournalRead read_journal_head(const JournalFile& file, unsigned long long device, unsigned long long inode,
                              JournalHead& head)
{
    head = {};
    FioFileState state;
    if (fio_file_state(file.fd, &state) != 0) return JournalRead::failed;
    if (state.size < JOURNAL_HEAD_BYTES) return JournalRead::empty;
    uint8_t bytes[JOURNAL_HEAD_BYTES];
    if (!read_exactly(file.fd, bytes, sizeof bytes, 0)) return JournalRead::failed;
    if (std::memcmp(bytes, MARK_STEM, 7) != 0) return JournalRead::empty;
    head.format = char(bytes[7]);
    int hash_at = 0;
    if (head.format == '1') {
        hash_at = 40;
        head.offset = JOURNAL_HEAD_BYTES;
    } else if (head.format == JOURNAL_FORMAT) {
        hash_at = 48;
        const uint64_t offset = get_le(bytes + 40, 8);
        if (offset < uint64_t(JOURNAL_HEAD_BYTES) || offset > uint64_t(state.size) ||
            (offset - JOURNAL_HEAD_BYTES) % JOURNAL_ENTRY_BYTES != 0)
            return JournalRead::empty;
        head.offset = long(offset);
    } else {
        return JournalRead::other_format;
    }
    if (get_le(bytes + hash_at, 8) != fnv1a(FNV_START, bytes, std::size_t(hash_at)))
        return JournalRead::empty;
    if (get_le(bytes + 8, 8) != device || get_le(bytes + 16, 8) != inode) return JournalRead::other_file;
    const uint64_t count = get_le(bytes + 24, 8);
    // Entries the file does not hold: the head reached the disk before them, and no record was
    // written after (that waits for the journal's sync).
    if (count == 0 || count > uint64_t(state.size - head.offset) / JOURNAL_ENTRY_BYTES)
        return JournalRead::empty;
    head.count = long(count);
    head.hash = get_le(bytes + 32, 8);
    return JournalRead::found;
}

JournalRead read_journal_entries(const JournalFile& file, const JournalHead& head, JournalEntry* entries)
{
    // Every entry is read and checked before the hash is compared: a journal whose entries were
    // not all on the disk yet (a power loss as it was made) is no journal, and one that is whole
    // and still wrong was not made by a write of this program.
    uint64_t hash = FNV_START;
    long after = -1;
    bool entries_ok = true;
    for (long first = 0; first < head.count; first += CHUNK_ENTRIES) {
        const long in_chunk = std::min<long>(CHUNK_ENTRIES, head.count - first);
        const auto bytes = std::size_t(in_chunk) * JOURNAL_ENTRY_BYTES;
        if (!read_exactly(file.fd, chunk, bytes, head.offset + first * JOURNAL_ENTRY_BYTES))
            return JournalRead::failed;
        hash = fnv1a(hash, chunk, bytes);
        for (long k = 0; k < in_chunk && entries_ok; ++k) {
            JournalEntry& e = entries[first + k];
            entries_ok = decode_entry(chunk + k * JOURNAL_ENTRY_BYTES, after, e);
            after = e.index;
        }
    }
    if (hash != head.hash) return JournalRead::empty;
    return entries_ok ? JournalRead::found : JournalRead::bad;
}

JournalWriter start_journal(long offset)
{
    JournalWriter writer;
    writer.hash = FNV_START;
    writer.offset = offset;
    return writer;
}

namespace {

// The entries gathered in the chunk written after those before them.
bool write_chunk(const JournalFile& file, JournalWriter& writer)
{
    const auto bytes = std::size_t(writer.in_chunk) * JOURNAL_ENTRY_BYTES;
    writer.hash = fnv1a(writer.hash, chunk, bytes);
    if (!write_exactly(file.fd, chunk, bytes, writer.offset + writer.written * JOURNAL_ENTRY_BYTES))
        return false;
    writer.written += writer.in_chunk;
    writer.in_chunk = 0;
    // A long journal's entries start on their way to the disk while the rest is made, so that
    // its sync finds little left; the head, written last, is what makes it one.
    if (writer.written % WRITEBACK_ENTRIES == 0)
        fio_start_writeback(file.fd,
                            writer.offset + (writer.written - WRITEBACK_ENTRIES) * JOURNAL_ENTRY_BYTES,
                            long(WRITEBACK_ENTRIES) * JOURNAL_ENTRY_BYTES);
    return true;
}

}  // namespace

bool add_to_journal(const JournalFile& file, JournalWriter& writer, const JournalEntry& entry)
{
    if (!touched_any(entry.touch)) return true;
    encode_entry(entry, chunk + writer.in_chunk++ * JOURNAL_ENTRY_BYTES);
    return writer.in_chunk < CHUNK_ENTRIES || write_chunk(file, writer);
}

bool finish_journal(const JournalFile& file, JournalWriter& writer, unsigned long long device,
                    unsigned long long inode, bool over_live)
{
    if (writer.in_chunk > 0 && !write_chunk(file, writer)) return false;
    // Rule 10: over a live journal, the new head must never reach the disk before its entries do.
    if (over_live && fio_sync(file.fd) != 0) return false;
    uint8_t head[JOURNAL_HEAD_BYTES] = {};
    std::memcpy(head, MARK_STEM, 7);
    head[7] = uint8_t(JOURNAL_FORMAT);
    put_le(head + 8, device, 8);
    put_le(head + 16, inode, 8);
    put_le(head + 24, uint64_t(writer.written), 8);
    put_le(head + 32, writer.hash, 8);
    put_le(head + 40, uint64_t(writer.offset), 8);
    put_le(head + 48, fnv1a(FNV_START, head, 48), 8);
    // Rule 5: the journal synced, and the folder with it the first time, before any record is touched.
    if (!write_exactly(file.fd, head, sizeof head, 0) || fio_sync(file.fd) != 0) return false;
    if (folder_synced_device != file.device || folder_synced_inode != file.inode) {
        if (fio_sync_dir() != 0) return false;
        folder_synced_device = file.device;
        folder_synced_inode = file.inode;
    }
    return true;
}

bool write_journal(const JournalFile& file, unsigned long long device, unsigned long long inode,
                   const JournalEntry* entries, long count, long offset, bool over_live)
{
    JournalWriter writer = start_journal(offset);
    for (long k = 0; k < count; ++k)
        if (!add_to_journal(file, writer, entries[k])) return false;
    return finish_journal(file, writer, device, inode, over_live);
}

// Rule 8: the commit, when nothing stays.
bool empty_journal(const JournalFile& file)
{
    const uint8_t head[JOURNAL_HEAD_BYTES] = {};
    if (!write_exactly(file.fd, head, sizeof head, 0) || fio_sync(file.fd) != 0) return false;
    // Empty whatever its length: the cut only keeps a longer write's entries from lingering.
    fio_truncate(file.fd, JOURNAL_HEAD_BYTES);
    return true;
}

void discard_journal(const JournalFile& file)
{
    if (fio_truncate(file.fd, 0) != 0) empty_journal(file);
}
