// The recording, fault-planting file seam linked into the tests in place of the plain calls.
#include "support/file_io_faults.hpp"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace {

int kind_index(FileOpKind kind) { return static_cast<int>(kind); }

// Counts the call and returns the fault planned for it, if any.
const FileFault* next_call(FileOpKind kind)
{
    const int at = ++file_io_log.counts[kind_index(kind)];
    for (const FileFault& fault : file_io_log.faults)
        if (fault.kind == kind && fault.at == at)
            return &fault;
    return nullptr;
}

std::string path_of(std::FILE* stream)
{
    for (const auto& [open, path] : file_io_log.open_paths)
        if (open == stream)
            return path;
    return {};
}

void forget(std::FILE* stream)
{
    auto& paths = file_io_log.open_paths;
    paths.erase(std::remove_if(paths.begin(), paths.end(), [stream](const auto& p) { return p.first == stream; }),
                paths.end());
}

void remember(std::FILE* stream, const char* path)
{
    forget(stream);
    if (stream != nullptr)
        file_io_log.open_paths.emplace_back(stream, path);
}

void log_op(FileOp op)
{
    if (file_io_log.recording)
        file_io_log.ops.push_back(std::move(op));
}

long position_of(std::FILE* stream) { return file_io_log.recording ? std::ftell(stream) : -1; }

// Carries out a read or a write, with a planned fault applied.
template <typename Move>
std::size_t transfer(FileOpKind kind, std::FILE* stream, std::size_t size, std::size_t count, Move move)
{
    const FileFault* fault = next_call(kind);
    if (!file_io_log.recording && fault == nullptr)
        return move(count);
    FileOp op;
    op.kind = kind;
    op.stream = stream;
    op.path = path_of(stream);
    op.offset = position_of(stream);
    op.size = size;
    op.count = count;
    std::size_t moved = 0;
    if (fault == nullptr) {
        moved = move(count);
    } else if (fault->short_count >= 0) {
        moved = move(std::min(count, static_cast<std::size_t>(fault->short_count)));
        op.injected = true;
    } else {
        errno = EIO;
        op.injected = true;
    }
    op.result = static_cast<long>(moved);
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
    static const char* const names[FILE_OP_KINDS] = {"open", "reopen", "seek", "tell", "read",
                                                     "write", "flush", "sync", "close"};
    return names[kind_index(kind)];
}

void reset_file_io()
{
    auto open_paths = std::move(file_io_log.open_paths);
    file_io_log = {};
    file_io_log.open_paths = std::move(open_paths);
}

void forget_file_stream(std::FILE* stream) { forget(stream); }

void fail_file_op(FileOpKind kind, int nth)
{
    file_io_log.faults.push_back({kind, file_io_log.counts[kind_index(kind)] + nth, -1});
}

void shorten_file_op(FileOpKind kind, int nth, std::size_t count)
{
    file_io_log.faults.push_back({kind, file_io_log.counts[kind_index(kind)] + nth, static_cast<long>(count)});
}

std::vector<FileOp> file_ops(FileOpKind kind, std::FILE* stream)
{
    std::vector<FileOp> found;
    for (const FileOp& op : file_io_log.ops)
        if (op.kind == kind && (stream == nullptr || op.stream == stream))
            found.push_back(op);
    return found;
}

int file_op_count(FileOpKind kind) { return file_io_log.counts[kind_index(kind)]; }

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
        errno = EACCES;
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
    return static_cast<int>(status_call(
        FileOpKind::seek, stream, -1, [&] { return static_cast<long>(std::fseek(stream, offset, whence)); }, op));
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
    return static_cast<int>(
        status_call(FileOpKind::flush, stream, EOF, [&] { return static_cast<long>(std::fflush(stream)); }));
}

int fio_sync(std::FILE* stream)
{
    return static_cast<int>(
        status_call(FileOpKind::sync, stream, -1, [&] { return static_cast<long>(fsync(fileno(stream))); }));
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
    return static_cast<int>(result);
}
