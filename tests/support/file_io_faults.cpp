// The recording, fault-planting file seam linked into the tests in place of the plain calls.
#include "support/file_io_faults.hpp"
#include "data/boot_id.hpp"
#include "data/record_lock_calls.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <initializer_list>

namespace {

int kind_index(FileOpKind kind) { return int(kind); }

// Counts the call and returns the fault planned for it, if any.
const FileFault* next_call(FileOpKind kind)
{
    if (file_io_log.before_op != nullptr) {
        auto hook = file_io_log.before_op;
        file_io_log.before_op = nullptr;  // the hook's own file calls do not call it again
        hook(kind);
        file_io_log.before_op = hook;
    }
    const int at = ++file_io_log.counts[kind_index(kind)];
    for (const FileFault& fault : file_io_log.faults)
        if (fault.kind == kind && fault.at == at) return &fault;
    return nullptr;
}

std::string path_of(std::FILE* stream)
{
    for (const auto& [open, path] : file_io_log.open_paths)
        if (open == stream) return path;
    return {};
}

void forget(std::FILE* stream)
{
    auto& paths = file_io_log.open_paths;
    paths.erase(
        std::remove_if(paths.begin(), paths.end(), [stream](const auto& p) { return p.first == stream; }),
        paths.end());
}

void remember(std::FILE* stream, const char* path)
{
    forget(stream);
    if (stream != nullptr) file_io_log.open_paths.emplace_back(stream, path);
}

// Keeps errno as the call left it: the caller reads it after the seam returns.
void log_op(FileOp op)
{
    const int failure = errno;
    if (file_io_log.recording) file_io_log.ops.push_back(std::move(op));
    errno = failure;
}

// Whether this call that writes file bytes is the planned crash.
bool crash_due() { return file_io_log.crash_at > 0 && ++file_io_log.bytes_writes == file_io_log.crash_at; }

[[noreturn]] void crash(std::size_t) { _exit(CRASH_STATUS); }

long position_of(std::FILE* stream) { return file_io_log.recording ? std::ftell(stream) : -1; }

// Moves `wanted` elements, or as a planned fault says: only short_count of them, or none (EIO,
// and `failed` as the result).
template <typename Result, typename Move>
Result move_under(const FileFault* fault, std::size_t wanted, Result failed, Move move, FileOp& op)
{
    if (fault == nullptr) return Result(move(wanted));
    op.injected = true;
    if (fault->short_count >= 0) return Result(move(std::min(wanted, std::size_t(fault->short_count))));
    errno = EIO;
    return failed;
}

// Carries out a read or a write, with a planned fault applied.
template <typename Move>
std::size_t transfer(FileOpKind kind, std::FILE* stream, std::size_t size, std::size_t count, Move move)
{
    const FileFault* fault = next_call(kind);
    if (kind == FileOpKind::write && crash_due()) crash(move(count / 2));
    if (!file_io_log.recording && fault == nullptr) return move(count);
    FileOp op;
    op.kind = kind;
    op.stream = stream;
    op.path = path_of(stream);
    op.offset = position_of(stream);
    op.size = size;
    op.count = count;
    const std::size_t moved = move_under(fault, count, std::size_t(0), move, op);
    op.result = long(moved);
    log_op(std::move(op));
    return moved;
}

// Carries out a call that reports a status, or fails it with `failed`.
template <typename Call>
long status_call(FileOpKind kind, std::FILE* stream, long failed, Call call, FileOp op = {})
{
    const FileFault* fault = next_call(kind);
    op.kind = kind;
    op.stream = stream;
    op.path = path_of(stream);
    if (fault == nullptr) {
        op.result = call();
    } else {
        errno = EIO;
        op.result = failed;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return result;
}

}  // namespace

const char* file_op_name(FileOpKind kind)
{
    static const char* const names[FILE_OP_KINDS] = {
        "open", "reopen", "seek",   "tell",     "read", "write",  "flush",    "sync",    "close",
        "lock", "pread",  "pwrite", "identity", "link", "remove", "sync_dir", "truncate"};
    return names[kind_index(kind)];
}

void reset_file_io()
{
    auto open_paths = std::move(file_io_log.open_paths);
    file_io_log = {};
    file_io_log.open_paths = std::move(open_paths);
}

void forget_file_stream(std::FILE* stream) { forget(stream); }

void fail_file_op(FileOpKind kind, int nth, int error)
{
    file_io_log.faults.push_back({kind, file_io_log.counts[kind_index(kind)] + nth, -1, error});
}

void shorten_file_op(FileOpKind kind, int nth, std::size_t count)
{
    file_io_log.faults.push_back({kind, file_io_log.counts[kind_index(kind)] + nth, long(count)});
}

std::vector<FileOp> file_ops(FileOpKind kind, std::FILE* stream)
{
    std::vector<FileOp> found;
    for (const FileOp& op : file_io_log.ops)
        if (op.kind == kind && (stream == nullptr || op.stream == stream)) found.push_back(op);
    return found;
}

int file_op_count(FileOpKind kind) { return file_io_log.counts[kind_index(kind)]; }

void crash_at_write(int nth) { file_io_log.crash_at = file_io_log.bytes_writes + nth; }

void pretend_reboot()
{
    unsigned char now[16] = {};
    if (!file_io_log.boot_id_set && read_boot_id(now)) std::memcpy(file_io_log.boot_id, now, sizeof now);
    else if (file_io_log.boot_id_set) std::memcpy(now, file_io_log.boot_id, sizeof now);
    // Any other identity will do: the first byte turned over.
    file_io_log.boot_id[0] = static_cast<unsigned char>(now[0] ^ 0xFF);
    file_io_log.boot_id_set = true;
}

std::FILE* fio_open(const char* path, const char* mode)
{
    const FileFault* fault = next_call(FileOpKind::open);
    FileOp op;
    op.kind = FileOpKind::open;
    op.path = path;
    op.mode = mode;
    std::FILE* stream = nullptr;
    if (fault == nullptr) {
        stream = std::fopen(path, mode);
        remember(stream, path);
    } else {
        // What the system would most likely say: a file that is there refuses, a new file fails
        // to be made, one that is not there is missing (so start-up goes on to create a missing
        // FLAGS.BBS). A folder refusing a new file is asked for with its own errno.
        if (fault->error != 0) errno = fault->error;
        else if (::access(path, F_OK) == 0) errno = EACCES;
        else errno = std::strchr(mode, 'x') != nullptr ? EIO : ENOENT;
        op.injected = true;
    }
    op.stream = stream;
    op.result = stream != nullptr ? 0 : -1;
    log_op(std::move(op));
    return stream;
}

std::FILE* fio_reopen(const char* path, const char* mode, std::FILE* stream)
{
    const FileFault* fault = next_call(FileOpKind::reopen);
    FileOp op;
    op.kind = FileOpKind::reopen;
    op.path = path;
    op.mode = mode;
    forget(stream);
    std::FILE* reopened = nullptr;
    if (fault == nullptr) {
        reopened = std::freopen(path, mode, stream);
        remember(reopened, path);
    } else {
        // As a failed freopen does: the old stream is closed all the same.
        std::fclose(stream);
        errno = EACCES;
        op.injected = true;
    }
    op.stream = reopened;
    op.result = reopened != nullptr ? 0 : -1;
    log_op(std::move(op));
    return reopened;
}

int fio_seek(std::FILE* stream, long offset, int whence)
{
    FileOp op;
    op.offset = offset;
    op.whence = whence;
    return int(status_call(
        FileOpKind::seek, stream, -1, [&] { return long(std::fseek(stream, offset, whence)); }, op));
}

long fio_tell(std::FILE* stream)
{
    return status_call(FileOpKind::tell, stream, -1L, [&] { return std::ftell(stream); });
}

std::size_t fio_read(void* dest, std::size_t size, std::size_t count, std::FILE* stream)
{
    return transfer(FileOpKind::read, stream, size, count,
                    [&](std::size_t n) { return std::fread(dest, size, n, stream); });
}

std::size_t fio_write(const void* src, std::size_t size, std::size_t count, std::FILE* stream)
{
    return transfer(FileOpKind::write, stream, size, count,
                    [&](std::size_t n) { return std::fwrite(src, size, n, stream); });
}

int fio_flush(std::FILE* stream)
{
    return int(status_call(FileOpKind::flush, stream, EOF, [&] { return long(std::fflush(stream)); }));
}

int fio_sync(std::FILE* stream)
{
    return int(status_call(FileOpKind::sync, stream, -1, [&] { return long(fdatasync(fileno(stream))); }));
}

// A hint with no result: passed on, not logged and never failed.
void fio_start_writeback(std::FILE* stream, long offset, long length)
{
    sync_file_range(fileno(stream), off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

int fio_truncate(std::FILE* stream, long length)
{
    FileOp op;
    op.offset = length;
    return int(status_call(
        FileOpKind::truncate, stream, -1,
        [&] { return std::fflush(stream) != 0 ? -1L : long(ftruncate(fileno(stream), off_t(length))); }, op));
}

int fio_close(std::FILE* stream)
{
    const FileFault* fault = next_call(FileOpKind::close);
    FileOp op;
    op.kind = FileOpKind::close;
    op.stream = stream;
    op.path = path_of(stream);
    forget(stream);
    // The stream is released even when the close is made to fail, as fclose does.
    const int closed = std::fclose(stream);
    op.result = closed;
    if (fault != nullptr) {
        errno = EIO;
        op.result = EOF;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return int(result);
}

namespace {

// pread and pwrite: a fault moves nothing, or only short_count bytes.
template <typename Move>
long positioned(FileOpKind kind, std::FILE* stream, std::size_t size, long offset, Move move)
{
    const FileFault* fault = next_call(kind);
    if (kind == FileOpKind::pwrite && crash_due()) {
        // A write inside one sector is done whole or not at all; any other stops half way.
        const bool one_sector = size > 0 && offset / 512 == (offset + long(size) - 1) / 512;
        move(!one_sector ? size / 2 : file_io_log.crash_moves_sector ? size : 0);
        crash(0);
    }
    FileOp op;
    op.kind = kind;
    op.stream = stream;
    op.offset = offset;
    op.size = 1;
    op.count = size;
    if (file_io_log.recording) op.path = path_of(stream);
    const long moved = move_under(fault, size, -1L, move, op);
    op.result = moved;
    log_op(std::move(op));
    return moved;
}

// Calls on names: a fault gives -1.
template <typename Call>
int named_call(FileOpKind kind, const char* path, const char* second, Call call)
{
    const FileFault* fault = next_call(kind);
    FileOp op;
    op.kind = kind;
    op.path = path;
    op.mode = second;
    if (fault == nullptr) {
        op.result = call();
    } else {
        errno = EIO;
        op.result = -1;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return int(result);
}

}  // namespace

int fio_lock(std::FILE* stream, long offset, long length, FioLock kind)
{
    const FileFault* fault = next_call(FileOpKind::lock);
    FileOp op;
    op.kind = FileOpKind::lock;
    op.stream = stream;
    op.path = path_of(stream);
    op.offset = offset;
    op.length = length;
    op.lock_kind = kind;
    if (fault == nullptr) {
        op.result = record_lock_calls::set_lock(fileno(stream), offset, length, kind);
    } else {
        errno = EIO;
        op.result = fault->short_count >= 0 ? 1 : -1;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return int(result);
}

int fio_lock_held(std::FILE* stream, long offset, long length)
{
    const FileFault* fault = next_call(FileOpKind::lock);
    FileOp op;
    op.kind = FileOpKind::lock;
    op.stream = stream;
    op.path = path_of(stream);
    op.offset = offset;
    op.length = length;
    if (fault == nullptr) {
        op.result = record_lock_calls::lock_held(fileno(stream), offset, length);
    } else {
        errno = EIO;
        op.result = fault->short_count >= 0 ? 1 : -1;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return int(result);
}

long fio_pread(std::FILE* stream, void* dest, std::size_t size, long offset)
{
    return positioned(FileOpKind::pread, stream, size, offset,
                      [&](std::size_t n) { return long(pread(fileno(stream), dest, n, offset)); });
}

long fio_pwrite(std::FILE* stream, const void* src, std::size_t size, long offset)
{
    return positioned(FileOpKind::pwrite, stream, size, offset,
                      [&](std::size_t n) { return long(pwrite(fileno(stream), src, n, offset)); });
}

int fio_same_file(std::FILE* stream, const char* path)
{
    const FileFault* fault = next_call(FileOpKind::identity);
    FileOp op;
    op.kind = FileOpKind::identity;
    op.stream = stream;
    op.path = path;
    if (fault == nullptr) {
        struct stat open_file {
        }, named{};
        if (fstat(fileno(stream), &open_file) != 0) op.result = -1;
        else
            op.result = stat(path, &named) == 0 && open_file.st_dev == named.st_dev &&
                        open_file.st_ino == named.st_ino;
    } else {
        errno = EIO;
        op.result = fault->short_count >= 0 ? 0 : -1;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return int(result);
}

int fio_file_state(std::FILE* stream, long* links, long* size)
{
    const FileFault* fault = next_call(FileOpKind::identity);
    FileOp op;
    op.kind = FileOpKind::identity;
    op.stream = stream;
    op.path = path_of(stream);
    struct stat open_file {};
    if (fault == nullptr) {
        op.result = fstat(fileno(stream), &open_file) == 0 ? 0 : -1;
        *links = long(open_file.st_nlink);
        *size = long(open_file.st_size);
    } else {
        // Short: the file is found without a name, as after its removal; otherwise the call fails.
        errno = EIO;
        op.result = fault->short_count >= 0 ? 0 : -1;
        *links = 0;
        *size = 0;
        op.injected = true;
    }
    const long result = op.result;
    log_op(std::move(op));
    return int(result);
}

int fio_link(const char* existing, const char* new_name)
{
    return named_call(FileOpKind::link, existing, new_name, [&] { return long(link(existing, new_name)); });
}

int fio_remove(const char* path)
{
    return named_call(FileOpKind::remove, path, "", [&] { return long(unlink(path)); });
}

int fio_sync_dir()
{
    return named_call(FileOpKind::sync_dir, ".", "", [] {
        const int dir = open(".", O_RDONLY | O_DIRECTORY);
        if (dir < 0) return -1L;
        const long synced = fsync(dir);
        close(dir);
        return synced;
    });
}

bool fio_boot_id(unsigned char id[16])
{
    if (file_io_log.no_boot_id) return false;
    if (!file_io_log.boot_id_set) return read_boot_id(id);
    std::memcpy(id, file_io_log.boot_id, sizeof file_io_log.boot_id);
    return true;
}
