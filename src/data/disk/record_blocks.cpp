/*
 * Moves blocks of user records between USERS.BBS and the buffer write_tables.block_bytes under
 * record locks. pass_block drives it: lock, read, let the caller alter records through in_block's
 * pointers, write the changed spans, unlock. The buffer and changed_records hold one block at a
 * time, so a block must be finished before the next is read.
 */
#include "data/disk/record_blocks.hpp"

#include <cstring>

#include "data/table/user_names.hpp"
#include "kit/process.hpp"

namespace {

// A block written of at least this many bytes has its write-out started at once.
constexpr long LONG_BLOCK_BYTES = 256L * 1024;

}  // namespace

void fields_of(const uint8_t* record, uint8_t* flags, int16_t& level)
{
    std::memcpy(flags, record + FLAG_BYTES_OFFSET, FLAG_GROUPS);
    level = level_of(record);
}

bool memory_is_entrys_user(const JournalEntry& e)
{
    // The range test comes first, so that no record past last_user is hashed.
    return e.index <= users.last_user && name_hash(user_record_at(e.index)) == e.name_hash;
}

void count_outcome(UsersWriteReport& report, EntryOutcome outcome)
{
    switch (outcome) {
    case EntryOutcome::other_user:
    case EntryOutcome::unplaced: ++report.other_user; break;
    case EntryOutcome::gone: ++report.gone; break;
    case EntryOutcome::locked: ++report.locked; break;
    case EntryOutcome::replaced: ++report.replaced; break;
    default: break;
    }
}

long read_block(int first, int last)
{
    return fio_pread(users_fd(), write_tables.block_bytes, std::size_t(last - first + 1) * USER_RECORD_SIZE,
                     record_offset(first));
}

uint8_t* in_block(int first, long got, long index)
{
    const long at = record_offset(index - first);
    // A record only partly inside the bytes read counts as absent: with `got` one byte short of
    // two records, index first + 1 gives null.
    return index - first < BLOCK_RECORDS && at + USER_RECORD_SIZE <= got ? write_tables.block_bytes + at
                                                                         : nullptr;
}

FioLocking lock_block(int first, int last, long deadline_ms)
{
    for (;;) {
        const FioLocking locked =
            fio_lock(users_fd(), record_offset(first), record_offset(last - first + 1), FIO_WRITE_LOCK);
        // Tested after the try, so a deadline already past still gets one attempt.
        if (locked != FioLocking::held || monotonic_ms() >= deadline_ms) return locked;
        pause_briefly();
    }
}

void unlock_block(int first, int last)
{
    fio_lock(users_fd(), record_offset(first), record_offset(last - first + 1), FIO_UNLOCK);
}

// Rule 9: only the changed records' spans; the file never grows or shrinks.
bool write_changed(int first, int changed, bool& short_write)
{
    long bytes_in_all = 0;
    for (int k = 0; k < changed;) {
        int last = k;
        while (last + 1 < changed && changed_records[last + 1] == changed_records[last] + 1) ++last;
        // Changed records 5, 6 and 9 make two writes: one from 5's span to the end of 6's, the
        // bytes between as the buffer holds them, then 9's alone.
        const long start = record_offset(changed_records[k] - first) + SPAN_OFFSET;
        const long end = record_offset(changed_records[last] - first) + SPAN_OFFSET + SPAN_BYTES;
        const auto bytes = std::size_t(end - start);
        const long put =
            fio_pwrite(users_fd(), write_tables.block_bytes + start, bytes, record_offset(first) + start);
        if (put != long(bytes)) {
            // Runs written before this one stay in the file; nothing here takes them back.
            short_write = put >= 0;
            return false;
        }
        bytes_in_all += long(bytes);
        k = last + 1;
    }
    // A long block starts on its way to the disk now, so that the sync of rule 7 finds little left.
    if (bytes_in_all >= LONG_BLOCK_BYTES) {
        // One range from the first changed span to the last, gaps included.
        const long start = record_offset(changed_records[0]) + SPAN_OFFSET;
        fio_start_writeback(users_fd(), start,
                            record_offset(changed_records[changed - 1]) + SPAN_OFFSET + SPAN_BYTES - start);
    }
    return true;
}
