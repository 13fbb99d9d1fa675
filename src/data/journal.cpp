// The journal's file: its checks, its bytes, its lock.
//
// Head (64 bytes): "UFEDJRN1", the device and inode of USERS.BBS (u64 each), the entry count
// (u64), an FNV-1a hash of the entries (u64), an FNV-1a hash of the 40 bytes before it (u64),
// zeros. Entries (32 bytes each, ascending by index): the index (u32), a hash of the user's name
// (u64), the touched flag masks (4 bytes) and level (1 byte: 0 or 1), the old flag bytes and
// level (4 + 2), the new (4 + 2), three zero bytes. Numbers are little-endian. A journal is
// complete when the head's mark and both hashes agree; the rest of the file past its entries is
// left over from a longer one and not read.
#include "data/journal.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/file_io.hpp"
#include "kit/process.hpp"

const char JOURNAL_FILE_NAME[] = "USERS.BBS.journal";

namespace {

constexpr char HEAD_MARK[9] = "UFEDJRN1";
constexpr int CHUNK_ENTRIES = 2048;
// Entries written between two starts of write-out in a long journal: 2 MiB.
constexpr long WRITEBACK_ENTRIES = 32L * CHUNK_ENTRIES;
uint8_t chunk[CHUNK_ENTRIES * JOURNAL_ENTRY_BYTES];

constexpr uint64_t HASH_START = 0xcbf29ce484222325ULL;

uint64_t hash_bytes(uint64_t hash, const uint8_t* bytes, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 0x100000001b3ULL;
    return hash;
}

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

// Decodes and checks an entry: false when it could not have been written by a write of a board
// of `records` records after the entry with index `after`.
bool decode_entry(const uint8_t* at, long records, long after, JournalEntry& e)
{
    const long index = long(get_le(at, 4));
    if (index <= after || index >= records) return false;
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

JournalTrust trust_of(const FioFileState& state, long records)
{
    if (!state.regular) return JournalTrust::not_regular;
    if (state.owner != effective_user() && state.owner != 0) return JournalTrust::foreign_owner;
    if ((state.mode & 022) != 0) return JournalTrust::others_write;
    if (state.links != 1) return JournalTrust::other_names;
    const long most = JOURNAL_HEAD_BYTES + records * JOURNAL_ENTRY_BYTES;
    if (state.size != 0 && (state.size < JOURNAL_HEAD_BYTES || state.size > most ||
                            (state.size - JOURNAL_HEAD_BYTES) % JOURNAL_ENTRY_BYTES != 0))
        return JournalTrust::bad_size;
    return JournalTrust::trusted;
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

// A head whose mark and hash agree: a journal may follow (its entries are checked apart).
bool head_is_whole(const uint8_t* head)
{
    return std::memcmp(head, HEAD_MARK, 8) == 0 && get_le(head + 40, 8) == hash_bytes(HASH_START, head, 40);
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
    case JournalTrust::bad_size: return "no journal has its size";
    case JournalTrust::bad_entries: return "its entries fit no record";
    case JournalTrust::unreadable: return "it cannot be opened";
    }
    return "";
}

JournalFile open_journal_file(bool create, long records)
{
    JournalFile file;
    constexpr int FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    file.fd = fio_open_fd(JOURNAL_FILE_NAME, FLAGS, 0);
    if (file.fd < 0 && errno == ENOENT && create) {
        file.fd = fio_open_fd(JOURNAL_FILE_NAME, FLAGS | O_CREAT | O_EXCL, 0600);
        file.made = file.fd >= 0;
        // Another ufedit made it first: it is opened as any journal there is.
        if (file.fd < 0 && errno == EEXIST) file.fd = fio_open_fd(JOURNAL_FILE_NAME, FLAGS, 0);
    }
    if (file.fd < 0) {
        file.error = errno;
        file.trust = errno == ENOENT                     ? JournalTrust::missing
                     : errno == ELOOP                    ? JournalTrust::symlink
                     : errno == EISDIR || errno == ENXIO ? JournalTrust::not_regular
                                                         : JournalTrust::unreadable;
        return file;
    }
    FioFileState state;
    if (fio_file_state(file.fd, &state) != 0) {
        file.error = errno;
        file.trust = JournalTrust::unreadable;
    } else {
        file.trust = trust_of(state, records);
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

int lock_journal(const JournalFile& file, long deadline_ms)
{
    for (;;) {
        const int locked = fio_lock(file.fd, 0, 1, FIO_WRITE_LOCK);
        if (locked != 1 || monotonic_ms() >= deadline_ms) return locked;
        pause_briefly();
    }
}

JournalRead read_journal(const JournalFile& file, unsigned long long device, unsigned long long inode,
                         long records, JournalEntry* entries, long& count)
{
    count = 0;
    FioFileState state;
    if (fio_file_state(file.fd, &state) != 0) return JournalRead::failed;
    if (state.size < JOURNAL_HEAD_BYTES) return JournalRead::empty;
    uint8_t head[JOURNAL_HEAD_BYTES];
    if (!read_exactly(file.fd, head, sizeof head, 0)) return JournalRead::failed;
    if (!head_is_whole(head)) return JournalRead::empty;
    if (get_le(head + 8, 8) != device || get_le(head + 16, 8) != inode) return JournalRead::other_file;
    const uint64_t n = get_le(head + 24, 8);
    if (n > uint64_t(records) || JOURNAL_HEAD_BYTES + long(n) * JOURNAL_ENTRY_BYTES > state.size)
        return JournalRead::bad;
    // Every entry is read and checked before the hashes are compared: a journal whose entries
    // were not all on the disk yet (a power loss as it was made) is no journal, and one that is
    // whole and still wrong was not made by a write of this board.
    uint64_t hash = HASH_START;
    long after = -1;
    bool entries_ok = true;
    for (long first = 0; first < long(n); first += CHUNK_ENTRIES) {
        const long in_chunk = std::min<long>(CHUNK_ENTRIES, long(n) - first);
        const auto bytes = std::size_t(in_chunk) * JOURNAL_ENTRY_BYTES;
        if (!read_exactly(file.fd, chunk, bytes, JOURNAL_HEAD_BYTES + first * JOURNAL_ENTRY_BYTES))
            return JournalRead::failed;
        hash = hash_bytes(hash, chunk, bytes);
        for (long k = 0; k < in_chunk && entries_ok; ++k) {
            JournalEntry& e = entries[first + k];
            entries_ok = decode_entry(chunk + k * JOURNAL_ENTRY_BYTES, records, after, e);
            after = e.index;
        }
    }
    if (hash != get_le(head + 32, 8)) return JournalRead::empty;
    if (!entries_ok) return JournalRead::bad;
    count = long(n);
    return JournalRead::found;
}

int journal_has_head(const JournalFile& file, long size)
{
    if (size < JOURNAL_HEAD_BYTES) return 0;
    uint8_t head[JOURNAL_HEAD_BYTES];
    if (!read_exactly(file.fd, head, sizeof head, 0)) return -1;
    return head_is_whole(head) ? 1 : 0;
}

JournalWriter start_journal()
{
    JournalWriter writer;
    writer.hash = HASH_START;
    return writer;
}

namespace {

// The entries gathered in the chunk written after those before them.
bool write_chunk(const JournalFile& file, JournalWriter& writer)
{
    const auto bytes = std::size_t(writer.in_chunk) * JOURNAL_ENTRY_BYTES;
    writer.hash = hash_bytes(writer.hash, chunk, bytes);
    if (!write_exactly(file.fd, chunk, bytes, JOURNAL_HEAD_BYTES + writer.written * JOURNAL_ENTRY_BYTES))
        return false;
    writer.written += writer.in_chunk;
    writer.in_chunk = 0;
    // A long journal's entries start on their way to the disk while the rest is made, so that
    // its sync finds little left; the head, written last, is what makes it one.
    if (writer.written % WRITEBACK_ENTRIES == 0)
        fio_start_writeback(file.fd,
                            JOURNAL_HEAD_BYTES + (writer.written - WRITEBACK_ENTRIES) * JOURNAL_ENTRY_BYTES,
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

bool finish_journal(JournalFile& file, JournalWriter& writer, unsigned long long device,
                    unsigned long long inode)
{
    if (writer.in_chunk > 0 && !write_chunk(file, writer)) return false;
    uint8_t head[JOURNAL_HEAD_BYTES] = {};
    std::memcpy(head, HEAD_MARK, 8);
    put_le(head + 8, device, 8);
    put_le(head + 16, inode, 8);
    put_le(head + 24, uint64_t(writer.written), 8);
    put_le(head + 32, writer.hash, 8);
    put_le(head + 40, hash_bytes(HASH_START, head, 40), 8);
    if (!write_exactly(file.fd, head, sizeof head, 0) || fio_sync(file.fd) != 0) return false;
    if (file.made) {
        if (fio_sync_dir() != 0) return false;
        file.made = false;
    }
    return true;
}

bool write_journal(JournalFile& file, unsigned long long device, unsigned long long inode,
                   const JournalEntry* entries, long count)
{
    JournalWriter writer = start_journal();
    for (long k = 0; k < count; ++k)
        if (!add_to_journal(file, writer, entries[k])) return false;
    return finish_journal(file, writer, device, inode);
}

bool empty_journal(const JournalFile& file)
{
    const uint8_t head[JOURNAL_HEAD_BYTES] = {};
    return write_exactly(file.fd, head, sizeof head, 0) && fio_sync(file.fd) == 0;
}

void discard_journal(const JournalFile& file)
{
    if (fio_truncate(file.fd, 0) != 0) empty_journal(file);
}
