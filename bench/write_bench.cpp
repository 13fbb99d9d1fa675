// Write Users on the board of 1,000,000 users, the program's own write_users, each case against
// a floor timed in the same run that does the same work straight, with nothing around it:
// - 10 changed, spread over the board: the journal written and synced, ten 14-byte pwrites
//   (the flags and level of each record), USERS.BBS synced, the journal's head written and
//   synced (the protocol done straight);
// - the bulk job: the users of levels 10 to 20 marked (a third of the board, scattered), A3 set
//   by Update Flags: the straightforward journaled program (the file read whole, a journal of
//   the changed records written and synced, the changed records written, the file synced, the
//   journal emptied and synced);
// - all 1,000,000 changed: the journal written and synced, then the file read, changed and
//   written in blocks of 1 MiB with each block's way to the disk started at once, then synced
//   (the way the program writes a long run).
// The journal of the other floors has the size of the program's own for the same write: the
// bytes it writes into its journal up to the journal's first sync, counted through the file seam
// in an untimed write of the case; the bulk job's floor makes its own, of the changed records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commands/set_reset.hpp"
#include "core_board.hpp"
#include "data/disk/journal.hpp"
#include "data/disk/write_users.hpp"
#include "data/file_io.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"

namespace {

enum WriteCase { FEW, BULK, ALL };
constexpr int FEW_COUNT = 10;
constexpr int BULK_LEVEL_LOW = 10, BULK_LEVEL_HIGH = 20;
constexpr int A3_FLAG = 2;  // flag A3: bit 2 of group A
constexpr long BLOCK = 1L << 20;
constexpr long CHANGEABLE_OFFSET = FLAG_BYTES_OFFSET;                       // flags at 120..123
constexpr long CHANGEABLE_BYTES = SECURITY_OFFSET + 2 - FLAG_BYTES_OFFSET;  // ... the level at 132..133
constexpr long HEAD_BYTES = JOURNAL_HEAD_BYTES;  // what emptying the journal writes over its head
// The bulk job has none: the ratio is what its safety costs against the straightforward program.
constexpr double TARGETS[] = {1.2, 0, 1.3};
constexpr std::chrono::milliseconds WRITE_GAP{12};  // longer than a kernel clock tick

// The floors' journal: a file of their own beside the program's, of the program's journal size.
struct FloorJournal {
    int fd = -1;
    std::vector<uint8_t> bytes;
};
FloorJournal floor_journal;

// The program's journal writes of one write_users, counted by wrappers put into the file seam's
// entries for that write only.
struct JournalCount {
    int fd = -1;
    bool synced = false;
    long bytes = 0;
};
JournalCount counted;

int counting_open(const char* path, int flags, int mode)
{
    const int fd = file_calls.open_fd.system(path, flags, mode);
    if (fd >= 0 && std::strcmp(path, JOURNAL_FILE_NAME) == 0) counted.fd = fd;
    return fd;
}

long counting_pwrite(int fd, const void* src, std::size_t size, long offset)
{
    const long put = file_calls.pwrite.system(fd, src, size, offset);
    if (fd == counted.fd && !counted.synced && put > 0) counted.bytes += put;
    return put;
}

int counting_sync(int fd)
{
    if (fd == counted.fd) counted.synced = true;
    return file_calls.sync.system(fd);
}

// write_users with its journal's bytes counted; false when it failed.
bool write_counting_journal(long& journal_bytes)
{
    counted = {};
    file_calls.open_fd.call = counting_open;
    file_calls.pwrite.call = counting_pwrite;
    file_calls.sync.call = counting_sync;
    const bool written = write_users() == 1;
    file_calls.open_fd.call = file_calls.open_fd.system;
    file_calls.pwrite.call = file_calls.pwrite.system;
    file_calls.sync.call = file_calls.sync.system;
    journal_bytes = counted.bytes;
    return written;
}

bool open_floor_journal(long size)
{
    if (floor_journal.fd < 0) floor_journal.fd = open("floor.journal", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (floor_journal.fd < 0) return false;
    floor_journal.bytes.assign(size_t(size), 0);
    for (size_t k = 0; k < floor_journal.bytes.size(); ++k) floor_journal.bytes[k] = uint8_t(k * 31 + 7);
    // Kept between writes, as the program keeps its own: no growth in the timed part.
    if (ftruncate(floor_journal.fd, off_t(size)) != 0) return false;
    return fdatasync(floor_journal.fd) == 0;
}

bool all_written(int fd, const uint8_t* bytes, long size, long offset)
{
    for (long done = 0; done < size;) {
        const ssize_t n = pwrite(fd, bytes + done, size_t(size - done), off_t(offset + done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool all_read(int fd, uint8_t* bytes, long size, long offset)
{
    for (long done = 0; done < size;) {
        const ssize_t n = pread(fd, bytes + done, size_t(size - done), off_t(offset + done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool write_floor_journal()
{
    return all_written(floor_journal.fd, floor_journal.bytes.data(), long(floor_journal.bytes.size()), 0) &&
           fdatasync(floor_journal.fd) == 0;
}

bool few_floor()
{
    if (!write_floor_journal()) return false;
    for (int k = 0; k < FEW_COUNT; ++k) {
        const int i = spread(k, FEW_COUNT);
        const long at = long(i) * USER_RECORD_SIZE + CHANGEABLE_OFFSET;
        if (!all_written(bench.fd, user_record_at(i) + CHANGEABLE_OFFSET, CHANGEABLE_BYTES, at)) return false;
    }
    if (fdatasync(bench.fd) != 0) return false;
    static const uint8_t zero_head[HEAD_BYTES] = {};
    return all_written(floor_journal.fd, zero_head, HEAD_BYTES, 0) && fdatasync(floor_journal.fd) == 0;
}

std::vector<uint8_t>& file_buffer()
{
    static std::vector<uint8_t> buffer;
    buffer.resize(size_t(bench.file_size));
    return buffer;
}

// The straightforward journaled program: the file read whole, a journal of the records the
// change alters (each one's index and old flag bytes and level) written and synced, each changed
// record's flag bytes and level written (adjacent records in one write), the file synced, the
// journal's head zeroed and synced.
bool bulk_floor(bool set)
{
    std::vector<uint8_t>& file = file_buffer();
    if (!all_read(bench.fd, file.data(), bench.file_size, 0)) return false;
    static std::vector<long> changed;
    static std::vector<uint8_t> journal;
    changed.clear();
    journal.assign(size_t(HEAD_BYTES), 0);
    for (long i = 0; (i + 1) * USER_RECORD_SIZE <= bench.file_size; ++i) {
        uint8_t* record = file.data() + i * USER_RECORD_SIZE;
        const int16_t level = level_of(record);
        if (level < BULK_LEVEL_LOW || level > BULK_LEVEL_HIGH) continue;
        uint8_t& a = record[FLAG_BYTES_OFFSET];
        const auto now = set ? uint8_t(a | 1u << A3_FLAG) : uint8_t(a & ~(1u << A3_FLAG));
        if (now == a) continue;
        const size_t at = journal.size();
        journal.resize(at + 4 + size_t(CHANGEABLE_BYTES));
        std::memcpy(journal.data() + at, &i, 4);
        std::memcpy(journal.data() + at + 4, record + CHANGEABLE_OFFSET, size_t(CHANGEABLE_BYTES));
        a = now;
        changed.push_back(i);
    }
    if (!all_written(floor_journal.fd, journal.data(), long(journal.size()), 0) ||
        fdatasync(floor_journal.fd) != 0)
        return false;
    for (size_t k = 0; k < changed.size();) {
        size_t last = k;
        while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1) ++last;
        const long start = changed[k] * USER_RECORD_SIZE + CHANGEABLE_OFFSET;
        const long end = changed[last] * USER_RECORD_SIZE + CHANGEABLE_OFFSET + CHANGEABLE_BYTES;
        if (!all_written(bench.fd, file.data() + start, end - start, start)) return false;
        k = last + 1;
    }
    if (fdatasync(bench.fd) != 0) return false;
    static const uint8_t zero_head[HEAD_BYTES] = {};
    return all_written(floor_journal.fd, zero_head, HEAD_BYTES, 0) && fdatasync(floor_journal.fd) == 0;
}

// Every record's group A flag byte turned over (bit 0), block by block, each block read into its
// place of a whole-file image.
bool all_floor()
{
    if (!write_floor_journal()) return false;
    std::vector<uint8_t>& file = file_buffer();
    long flag_at = FLAG_BYTES_OFFSET;  // the next record's flag byte
    for (long at = 0; at < bench.file_size; at += BLOCK) {
        const long size = std::min(BLOCK, bench.file_size - at);
        if (!all_read(bench.fd, file.data() + at, size, at)) return false;
        for (; flag_at < at + size; flag_at += USER_RECORD_SIZE) file[size_t(flag_at)] ^= 0x01;
        if (!all_written(bench.fd, file.data() + at, size, at)) return false;
        sync_file_range(bench.fd, off_t(at), off_t(size), SYNC_FILE_RANGE_WRITE);
    }
    return fdatasync(bench.fd) == 0;
}

// What the operator does before the timed write: the changes that make the records due.
void prepare(WriteCase c, long round)
{
    if (c == FEW) {
        for (int k = 0; k < FEW_COUNT; ++k) {
            const int i = spread(k, FEW_COUNT);
            set_flag_byte(i, 0, uint8_t(flag_byte(i, 0) ^ 0x01));
        }
    } else if (c == ALL) {
        for (int i = 0; i < user_count(); ++i) set_flag_byte(i, 0, uint8_t(flag_byte(i, 0) ^ 0x01));
    } else {
        // Mark by level for each level from 10 to 20, then A3 set (every other round reset, so
        // that each write changes the bytes) with Update Flags.
        for (int i = 0; i < user_count(); ++i) {
            const int16_t level = security_level(i);
            if (level >= BULK_LEVEL_LOW && level <= BULK_LEVEL_HIGH) mark_user(i);
        }
        for (char& choice : flags.set_reset) choice = ' ';
        flags.set_reset[A3_FLAG] = round % 2 == 0 ? 'S' : 'R';
        derive_masks();
        update_flags();
    }
    // The operator's keys come between two writes: a new modification time each, as in real use,
    // so that every sync commits the inode (one within the same clock tick could skip that).
    std::this_thread::sleep_for(WRITE_GAP);
}

const char* const LABELS[] = {
    "10 changed of 1,000,000; floor: journal pwrite + fdatasync, 10 pwrites of 14 bytes, fdatasync, head "
    "pwrite + fdatasync",
    "levels 10 to 20 marked, A3 set (a third of 1,000,000); floor: the file read, journal of the changed "
    "records + fdatasync, changed records written + fdatasync, journal emptied + fdatasync",
    "all 1,000,000 changed; floor: journal + fdatasync, 1 MiB blocks read, changed, written with write-out "
    "started, fdatasync",
};

void BM_WriteUsers(benchmark::State& state)
{
    if (!ready(state)) return;
    const auto c = WriteCase(state.range(0));
    // Untimed: a write of whatever earlier benchmarks left changed, then one of the case, whose
    // journal gives the floor's its size.
    if (users.users_dirty && write_users() != 1) return fail(state, "the untimed first write failed");
    prepare(c, 1);
    long journal_size = 0;
    if (!write_counting_journal(journal_size) || !open_floor_journal(journal_size))
        return fail(state, "the untimed write of the case failed");
    refresh_user_list();
    std::vector<double> subject_times, floor_times;
    long round = 0;
    for (auto _ : state) {
        bool floor_ok = false;
        int written = 0;
        double floor = 0, took = 0;
        const long this_round = round++;
        time_pair(
            this_round, [&] { prepare(c, this_round); },
            [&] {
                floor_ok = c == FEW ? few_floor() : c == BULK ? bulk_floor(this_round % 2 == 0) : all_floor();
            },
            [&] { written = write_users(); }, floor, took);
        // The list shows what was written, as after the menu's Write Users (not part of the write).
        refresh_user_list();
        floor_times.push_back(floor);
        subject_times.push_back(took);
        state.SetIterationTime(took);
        if (!floor_ok || written != 1) {
            fail(state, !floor_ok ? "the floor's write or sync failed" : "write_users failed");
            break;
        }
    }
    report_medians(state, subject_times, floor_times);
    const double ratio = median(floor_times) > 0 ? median(subject_times) / median(floor_times) : 0;
    state.counters["journal_B"] = double(journal_size);
    state.SetLabel(std::string(LABELS[c]) + (TARGETS[c] == 0
                                                 ? std::string("; no target")
                                                 : "; target <= " + std::to_string(TARGETS[c]).substr(0, 3) +
                                                       "x: " + (ratio <= TARGETS[c] ? "met" : "MISSED")));
}

BENCHMARK(BM_WriteUsers)
    ->ArgName("case")
    ->Arg(FEW)
    ->Iterations(120)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUsers)
    ->ArgName("case")
    ->Arg(BULK)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUsers)
    ->ArgName("case")
    ->Arg(ALL)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
