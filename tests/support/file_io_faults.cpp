// The recording, fault-planting wrappers put into the file seam's table in the tests. Each one
// counts and logs its call and passes it on to the entry's system call, unless a planned fault
// says otherwise.
#include "support/file_io_faults.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace {

FileCalls& calls = file_calls;

// The power loss: unsynced writes undone, the last torn at a sector boundary.
[[noreturn]] void lose_power()
{
    auto& writes = file_io_log.unsynced;
    for (std::size_t n = writes.size(); n-- > 0;) {
        const auto& w = writes[n];
        long keep = 0;  // bytes of the write that stay
        if (n + 1 == writes.size()) keep = std::min(long(w.size), (w.offset / 512 + 1) * 512 - w.offset);
        if (long(w.old_bytes.size()) > keep)
            calls.pwrite.system(w.fd, w.old_bytes.data() + keep, w.old_bytes.size() - std::size_t(keep),
                                w.offset + keep);
        if (w.offset + long(w.size) > w.old_size)
            calls.truncate.system(w.fd, std::max(w.old_size, w.offset + keep));
    }
    _exit(CRASH_STATUS);
}

// Counts the call and returns the fault planned for it, if any.
const FileFault* next_call(FileOpKind kind)
{
    ++file_io_log.calls;
    if (file_io_log.stop_at > 0 && file_io_log.calls == file_io_log.stop_at) _exit(CRASH_STATUS);
    if (file_io_log.power_loss_at > 0 && file_io_log.calls == file_io_log.power_loss_at) lose_power();
    if (file_io_log.before_op != nullptr) {
        auto hook = file_io_log.before_op;
        file_io_log.before_op = nullptr;  // the hook's own file calls do not call it again
        hook(kind);
        file_io_log.before_op = hook;
    }
    const int at = ++file_io_log.counts[int(kind)];
    for (const FileFault& fault : file_io_log.faults)
        if (fault.kind == kind && fault.at == at) return &fault;
    return nullptr;
}

const FileIoLog::OpenFile* open_file_of(std::FILE* stream, int fd)
{
    for (const auto& open : file_io_log.open_files)
        if ((stream != nullptr && open.stream == stream) || (stream == nullptr && fd >= 0 && open.fd == fd))
            return &open;
    return nullptr;
}

void forget(std::FILE* stream, int fd)
{
    auto& files = file_io_log.open_files;
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const auto& open) {
                                   return (stream != nullptr && open.stream == stream) ||
                                          (stream == nullptr && open.fd == fd);
                               }),
                files.end());
}

void remember(std::FILE* stream, int fd, const char* path)
{
    forget(stream, fd);
    if (stream != nullptr || fd >= 0) file_io_log.open_files.push_back({stream, fd, path});
}

// An op describing a call on a stream, or on a descriptor.
FileOp stream_op(FileOpKind kind, std::FILE* stream)
{
    FileOp op;
    op.kind = kind;
    op.stream = stream;
    if (const auto* open = open_file_of(stream, -1)) {
        op.fd = open->fd;
        if (file_io_log.recording) op.path = open->path;
    }
    return op;
}

FileOp fd_op(FileOpKind kind, int fd)
{
    FileOp op;
    op.kind = kind;
    op.fd = fd;
    if (const auto* open = open_file_of(nullptr, fd)) {
        op.stream = open->stream;
        if (file_io_log.recording) op.path = open->path;
    }
    return op;
}

// Keeps errno as the call left it: the caller reads it after the seam returns.
void log_op(FileOp op)
{
    const int failure = errno;
    if (file_io_log.recording) file_io_log.ops.push_back(std::move(op));
    errno = failure;
}

void fail_with(const FileFault* fault, int error) { errno = fault->error != 0 ? fault->error : error; }

// A call that reports a status: passed on, or failed with `failed` (EIO unless the fault names
// another errno). Gives the result, logged.
template <typename Result, typename Call>
Result status_call(FileOp op, Result failed, Call call)
{
    const FileFault* fault = next_call(op.kind);
    Result result;
    if (fault == nullptr) {
        result = call();
    } else {
        fail_with(fault, EIO);
        result = failed;
        op.injected = true;
    }
    op.result = long(result);
    log_op(std::move(op));
    return result;
}

// Whether this call that writes file bytes is the planned crash.
bool crash_due() { return file_io_log.crash_at > 0 && ++file_io_log.bytes_writes == file_io_log.crash_at; }

// Moves `wanted` units, or as a planned fault says: only short_count of them, or none (EIO,
// and `failed` as the result).
template <typename Result, typename Move>
Result move_under(const FileFault* fault, std::size_t wanted, Result failed, Move move, FileOp& op)
{
    if (fault == nullptr) return Result(move(wanted));
    op.injected = true;
    if (fault->short_count >= 0) return Result(move(std::min(wanted, std::size_t(fault->short_count))));
    fail_with(fault, EIO);
    return failed;
}

// The errno a failed open most likely has: a file that is there refuses, a new file fails to be
// made, one that is not there is missing (so start-up goes on to create a missing FLAGS.BBS).
int open_error(const char* path, bool creates)
{
    if (::access(path, F_OK) == 0) return EACCES;
    return creates ? EIO : ENOENT;
}

std::FILE* open_wrapper(const char* path, const char* mode)
{
    const FileFault* fault = next_call(FileOpKind::open);
    FileOp op;
    op.kind = FileOpKind::open;
    op.path = path;
    op.mode = mode;
    std::FILE* stream = nullptr;
    if (fault == nullptr) {
        stream = calls.open.system(path, mode);
        if (stream != nullptr) remember(stream, fileno(stream), path);
    } else {
        fail_with(fault, open_error(path, std::strchr(mode, 'x') != nullptr));
        op.injected = true;
    }
    op.stream = stream;
    op.fd = stream != nullptr ? fileno(stream) : -1;
    op.result = stream != nullptr ? 0 : -1;
    log_op(std::move(op));
    return stream;
}

int seek_wrapper(std::FILE* stream, long offset, int whence)
{
    FileOp op = stream_op(FileOpKind::seek, stream);
    op.offset = offset;
    op.whence = whence;
    return status_call(op, -1, [&] { return calls.seek.system(stream, offset, whence); });
}

// A read or a write on a stream, with a planned fault or crash applied.
template <typename Move>
std::size_t transfer(FileOpKind kind, std::FILE* stream, std::size_t size, std::size_t count, Move move)
{
    const FileFault* fault = next_call(kind);
    if (kind == FileOpKind::write && crash_due()) {
        move(count / 2);
        _exit(CRASH_STATUS);
    }
    if (!file_io_log.recording && fault == nullptr) return move(count);
    FileOp op = stream_op(kind, stream);
    op.offset = calls.tell.system(stream);
    op.size = size;
    op.count = count;
    const std::size_t moved = move_under(fault, count, std::size_t(0), move, op);
    op.result = long(moved);
    log_op(std::move(op));
    return moved;
}

std::size_t read_wrapper(void* dest, std::size_t size, std::size_t count, std::FILE* stream)
{
    return transfer(FileOpKind::read, stream, size, count,
                    [&](std::size_t n) { return calls.read.system(dest, size, n, stream); });
}

std::size_t write_wrapper(const void* src, std::size_t size, std::size_t count, std::FILE* stream)
{
    return transfer(FileOpKind::write, stream, size, count,
                    [&](std::size_t n) { return calls.write.system(src, size, n, stream); });
}

int close_wrapper(std::FILE* stream)
{
    const FileFault* fault = next_call(FileOpKind::close);
    FileOp op = stream_op(FileOpKind::close, stream);
    forget(stream, -1);
    // The stream is released even when the close is made to fail, as fclose does.
    op.result = calls.close.system(stream);
    if (fault != nullptr) {
        fail_with(fault, EIO);
        op.result = EOF;
        op.injected = true;
    }
    const int result = int(op.result);
    log_op(std::move(op));
    return result;
}

int open_fd_wrapper(const char* path, int flags, int mode)
{
    const FileFault* fault = next_call(FileOpKind::open_fd);
    FileOp op;
    op.kind = FileOpKind::open_fd;
    op.path = path;
    op.offset = flags;
    int fd = -1;
    if (fault == nullptr) {
        fd = calls.open_fd.system(path, flags, mode);
        if (fd >= 0) remember(nullptr, fd, path);
    } else {
        fail_with(fault, open_error(path, (flags & O_CREAT) != 0));
        op.injected = true;
    }
    op.fd = fd;
    op.result = fd;
    log_op(std::move(op));
    return fd;
}

std::FILE* stream_fd_wrapper(int fd, const char* mode)
{
    const FileFault* fault = next_call(FileOpKind::stream_fd);
    FileOp op = fd_op(FileOpKind::stream_fd, fd);
    op.mode = mode;
    std::FILE* stream = nullptr;
    if (fault == nullptr) {
        stream = calls.stream_fd.system(fd, mode);
        // The descriptor's file is the stream's from now on.
        const auto* open = open_file_of(nullptr, fd);
        const std::string path = open != nullptr ? open->path : std::string();
        if (stream != nullptr) {
            forget(nullptr, fd);
            remember(stream, fd, path.c_str());
        }
    } else {
        fail_with(fault, ENOMEM);
        op.injected = true;
    }
    op.stream = stream;
    op.result = stream != nullptr ? 0 : -1;
    log_op(std::move(op));
    return stream;
}

int close_fd_wrapper(int fd)
{
    const FileFault* fault = next_call(FileOpKind::close_fd);
    FileOp op = fd_op(FileOpKind::close_fd, fd);
    forget(nullptr, fd);
    op.result = calls.close_fd.system(fd);
    if (fault != nullptr) {
        fail_with(fault, EIO);
        op.result = -1;
        op.injected = true;
    }
    const int result = int(op.result);
    log_op(std::move(op));
    return result;
}

int file_state_wrapper(int fd, FioFileState* state)
{
    const FileFault* fault = next_call(FileOpKind::file_state);
    FileOp op = fd_op(FileOpKind::file_state, fd);
    if (fault == nullptr) {
        op.result = calls.file_state.system(fd, state);
    } else {
        // Short: the file is found without a name, as after its removal; otherwise the call fails.
        fail_with(fault, EIO);
        op.result = fault->short_count >= 0 ? 0 : -1;
        *state = {};
        op.injected = true;
    }
    const int result = int(op.result);
    log_op(std::move(op));
    return result;
}

int sync_wrapper(int fd)
{
    const int synced = status_call(fd_op(FileOpKind::sync, fd), -1, [&] { return calls.sync.system(fd); });
    // What a sync made durable no power loss takes back.
    auto& writes = file_io_log.unsynced;
    if (synced == 0)
        writes.erase(std::remove_if(writes.begin(), writes.end(), [fd](const auto& w) { return w.fd == fd; }),
                     writes.end());
    return synced;
}

// A lock call: a short fault finds another holder in the way, any other fails the call.
template <typename Call>
FioLocking lock_call(FileOp op, Call call)
{
    const FileFault* fault = next_call(op.kind);
    FioLocking result;
    if (fault == nullptr) {
        result = call();
    } else {
        fail_with(fault, EIO);
        result = fault->short_count >= 0 ? FioLocking::held : FioLocking::failed;
        op.injected = true;
    }
    op.result = long(result);
    log_op(std::move(op));
    return result;
}

FioLocking lock_wrapper(int fd, long offset, long length, FioLock kind)
{
    FileOp op = fd_op(FileOpKind::lock, fd);
    op.offset = offset;
    op.length = length;
    op.lock_kind = kind;
    return lock_call(op, [&] { return calls.lock.system(fd, offset, length, kind); });
}

FioLocking lock_held_wrapper(int fd, long offset, long length)
{
    FileOp op = fd_op(FileOpKind::lock_held, fd);
    op.offset = offset;
    op.length = length;
    return lock_call(op, [&] { return calls.lock_held.system(fd, offset, length); });
}

// pread and pwrite: a fault moves nothing, or only short_count bytes.
template <typename Move>
long positioned(FileOpKind kind, int fd, std::size_t size, long offset, Move move)
{
    const FileFault* fault = next_call(kind);
    if (kind == FileOpKind::pwrite && crash_due()) {
        // A write inside one sector is done whole or not at all; any other stops half way.
        const bool one_sector = size > 0 && offset / 512 == (offset + long(size) - 1) / 512;
        move(!one_sector ? size / 2 : file_io_log.crash_moves_sector ? size : 0);
        _exit(CRASH_STATUS);
    }
    if (!file_io_log.recording && fault == nullptr) return move(size);
    FileOp op = fd_op(kind, fd);
    op.offset = offset;
    op.size = 1;
    op.count = size;
    const long moved = move_under(fault, size, -1L, move, op);
    op.result = moved;
    log_op(std::move(op));
    return moved;
}

long pread_wrapper(int fd, void* dest, std::size_t size, long offset)
{
    return positioned(FileOpKind::pread, fd, size, offset,
                      [&](std::size_t n) { return calls.pread.system(fd, dest, n, offset); });
}

// What a pwrite overwrites, for a power loss to put back until the file is synced.
void note_unsynced(int fd, std::size_t size, long offset)
{
    FioFileState state;
    if (calls.file_state.system(fd, &state) != 0) return;
    FileIoLog::UnsyncedWrite w{fd, offset, {}, state.size, size};
    if (offset < state.size) {
        w.old_bytes.resize(std::min<std::size_t>(size, std::size_t(state.size - offset)));
        calls.pread.system(fd, w.old_bytes.data(), w.old_bytes.size(), offset);
    }
    file_io_log.unsynced.push_back(std::move(w));
}

long pwrite_wrapper(int fd, const void* src, std::size_t size, long offset)
{
    if (file_io_log.power_loss_at > 0) note_unsynced(fd, size, offset);
    return positioned(FileOpKind::pwrite, fd, size, offset,
                      [&](std::size_t n) { return calls.pwrite.system(fd, src, n, offset); });
}

FioSameFile same_file_wrapper(int fd, const char* path)
{
    const FileFault* fault = next_call(FileOpKind::same_file);
    FileOp op = fd_op(FileOpKind::same_file, fd);
    op.mode = path;
    FioSameFile result;
    if (fault == nullptr) {
        result = calls.same_file.system(fd, path);
    } else {
        // Short: another file found under the name; otherwise the call fails.
        fail_with(fault, EIO);
        result = fault->short_count >= 0 ? FioSameFile::other : FioSameFile::failed;
        op.injected = true;
    }
    op.result = long(result);
    log_op(std::move(op));
    return result;
}

// Calls on names.
FileOp named_op(FileOpKind kind, const char* path, const char* second)
{
    FileOp op;
    op.kind = kind;
    op.path = path;
    op.mode = second;
    return op;
}

// The op a call describes, from its arguments: the first names the file (a stream, a descriptor
// or a path; none: the current folder), the numbers after it give the offset and then the length,
// a name after it the second name.
void add_args(FileOp&) {}

template <typename First, typename... Rest>
void add_args(FileOp& op, First first, Rest... rest)
{
    if constexpr (std::is_same_v<First, const char*>) op.mode = first;
    else if constexpr (std::is_integral_v<First>) (op.offset == -1 ? op.offset : op.length) = long(first);
    add_args(op, rest...);
}

FileOp describe(FileOpKind kind) { return named_op(kind, ".", ""); }

template <typename... Rest>
FileOp describe(FileOpKind kind, std::FILE* stream, Rest... rest)
{
    FileOp op = stream_op(kind, stream);
    add_args(op, rest...);
    return op;
}

template <typename... Rest>
FileOp describe(FileOpKind kind, int fd, Rest... rest)
{
    FileOp op = fd_op(kind, fd);
    add_args(op, rest...);
    return op;
}

template <typename... Rest>
FileOp describe(FileOpKind kind, const char* path, Rest... rest)
{
    FileOp op = named_op(kind, path, "");
    add_args(op, rest...);
    return op;
}

// The wrapper of an entry that only reports a status: logged, passed on, or failed with -1.
template <FileOpKind Kind, typename Fn>
struct StatusWrapper;

template <FileOpKind Kind, typename Result, typename... Args>
struct StatusWrapper<Kind, Result(Args...)> {
    static Result call(Args... args)
    {
        return status_call(describe(Kind, args...), Result(-1),
                           [&] { return file_call<Kind>().system(args...); });
    }
};

// The entries whose wrapper does more (remembers the files it opens, moves bytes, finds a lock
// held ...); every other entry gets a StatusWrapper.
template <FileOpKind Kind>
constexpr auto own_wrapper = nullptr;
template <>
constexpr auto own_wrapper<FileOpKind::open> = open_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::seek> = seek_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::read> = read_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::write> = write_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::close> = close_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::open_fd> = open_fd_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::stream_fd> = stream_fd_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::close_fd> = close_fd_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::file_state> = file_state_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::sync> = sync_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::lock> = lock_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::lock_held> = lock_held_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::pread> = pread_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::pwrite> = pwrite_wrapper;
template <>
constexpr auto own_wrapper<FileOpKind::same_file> = same_file_wrapper;

template <FileOpKind Kind, typename Fn>
void wrap(FileCall<Fn>& entry)
{
    if constexpr (Kind == FileOpKind::start_writeback)
        entry.call = entry.system;  // the write-out hint: never logged, never failed
    else if constexpr (std::is_null_pointer_v<std::remove_cv_t<decltype(own_wrapper<Kind>)>>)
        entry.call = StatusWrapper<Kind, Fn>::call;
    else entry.call = own_wrapper<Kind>;
}

// Every entry of the seam's list gets its wrapper.
bool install_wrappers()
{
#define WRAP_FILE_CALL(kind, ...) wrap<FileOpKind::kind>(calls.kind);
    FILE_CALL_LIST(WRAP_FILE_CALL)
#undef WRAP_FILE_CALL
    return true;
}

const bool wrappers_installed = install_wrappers();

}  // namespace

void reset_file_io()
{
    (void)wrappers_installed;
    auto open_files = std::move(file_io_log.open_files);
    file_io_log = {};
    file_io_log.open_files = std::move(open_files);
}

void forget_file_stream(std::FILE* stream) { forget(stream, -1); }

void forget_file_descriptor(int fd) { forget(nullptr, fd); }

void fail_file_op(FileOpKind kind, int nth, int error)
{
    file_io_log.faults.push_back({kind, file_io_log.counts[int(kind)] + nth, -1, error});
}

void shorten_file_op(FileOpKind kind, int nth, std::size_t count)
{
    file_io_log.faults.push_back({kind, file_io_log.counts[int(kind)] + nth, long(count)});
}

std::vector<FileOp> file_ops(FileOpKind kind, std::FILE* stream)
{
    std::vector<FileOp> found;
    for (const FileOp& op : file_io_log.ops)
        if (op.kind == kind && (stream == nullptr || op.stream == stream)) found.push_back(op);
    return found;
}

int file_op_count(FileOpKind kind) { return file_io_log.counts[int(kind)]; }

void crash_at_write(int nth) { file_io_log.crash_at = file_io_log.bytes_writes + nth; }

void stop_at_call(int nth) { file_io_log.stop_at = file_io_log.calls + nth; }

void power_loss_at_call(int nth) { file_io_log.power_loss_at = file_io_log.calls + nth; }
