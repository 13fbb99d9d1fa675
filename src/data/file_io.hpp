#pragma once
// The file seam: every call on USERS.BBS, FLAGS.BBS and the journal goes through one table of
// function pointers, one entry per call, in the order of FileOpKind. Each entry holds the
// system's call (`system`) and the one the program makes (`call`): the same, unless a test
// driver has put a wrapper in its place that logs, fails or stops the call and otherwise passes
// it on to `system`. The calls themselves are written once, in data/file_io.cpp.
#include <cstddef>
#include <cstdio>

// Record locks on bytes [offset, offset + length) of a file. They belong to the open file, not
// to the process, so two opens of one file conflict even within one process, and they conflict
// with the plain fcntl locks of other programs.
enum FioLock { FIO_UNLOCK = 0, FIO_READ_LOCK = 1, FIO_WRITE_LOCK = 2 };
// What a lock call found (the numbers are those the fault driver logs).
enum class FioLocking {
    done = 0,    // taken (or given back); lock_held: no other holder has a lock on the range
    held = 1,    // another holder's lock is in the way (nothing waited)
    failed = -1  // the call failed (errno)
};
// Whether a name names an open file.
enum class FioSameFile {
    same = 1,    // the same device and inode
    other = 0,   // another file, or none
    failed = -1  // the open file cannot be examined (errno)
};

// What fstat tells of an open file, as far as the program asks.
struct FioFileState {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long links = 0;  // its count of names: 0 once its name was removed or another file put there
    long size = 0;
    long long change_ns = 0;  // the last change of its data or state (ctime), in nanoseconds
    unsigned owner = 0;       // the owning user id
    unsigned group = 0;       // the owning group id
    unsigned mode = 0;        // the permission bits, with set-id and sticky
    bool regular = false;     // a regular file (not a FIFO, directory, device ...)
    bool symlink = false;     // a symbolic link (only a name's state can be one)
};

// The one list of file calls, one row each: its kind (and name), its result, its parameters and
// the arguments that pass them on. FileOpKind, the table, the fio_* calls and the names are all
// made from it, and a test driver wraps its rows; a new call is one row here and one system call
// in data/file_io.cpp (`system_<kind>`).
// clang-format off
#define FILE_CALL_LIST(X) \
    /* stdio streams */ \
    X(open, std::FILE*, (const char* path, const char* mode), (path, mode)) \
    X(seek, int, (std::FILE* stream, long offset, int whence), (stream, offset, whence)) \
    X(tell, long, (std::FILE* stream), (stream)) \
    X(read, std::size_t, (void* dest, std::size_t size, std::size_t count, std::FILE* stream), (dest, size, count, stream)) \
    X(write, std::size_t, (const void* src, std::size_t size, std::size_t count, std::FILE* stream), (src, size, count, stream)) \
    X(flush, int, (std::FILE* stream), (stream)) \
    X(close, int, (std::FILE* stream), (stream)) \
    /* descriptors: open(2) with its flags and mode, the descriptor or -1 */ \
    X(open_fd, int, (const char* path, int flags, int mode), (path, flags, mode)) \
    /* a stream on an open descriptor (fdopen): null on failure, the descriptor then still open */ \
    X(stream_fd, std::FILE*, (int fd, const char* mode), (fd, mode)) \
    X(close_fd, int, (int fd), (fd)) \
    /* fstat of the open file: 0, or -1 */ \
    X(file_state, int, (int fd, FioFileState* state), (fd, state)) \
    /* the open file's owner and group (fchown), and its permission bits (fchmod); 0, or -1 */ \
    X(owner_fd, int, (int fd, unsigned owner, unsigned group), (fd, owner, group)) \
    X(mode_fd, int, (int fd, unsigned mode), (fd, mode)) \
    /* data and size to the device (fdatasync): what reading the bytes back needs, not the times */ \
    X(sync, int, (int fd), (fd)) \
    /* starts the way to the device of bytes [offset, offset + length) already written, without */ \
    /* waiting, so that a later sync has less left to wait for; only a hint: nothing depends on it */ \
    X(start_writeback, void, (int fd, long offset, long length), (fd, offset, length)) \
    /* the file cut (or grown with zeros) to `length` bytes; 0 or -1 */ \
    X(truncate, int, (int fd, long length), (fd, length)) \
    X(lock, FioLocking, (int fd, long offset, long length, FioLock kind), (fd, offset, length, kind)) \
    X(lock_held, FioLocking, (int fd, long offset, long length), (fd, offset, length)) \
    /* bytes moved at `offset` (fewer at the end of the file), -1 on failure */ \
    X(pread, long, (int fd, void* dest, std::size_t size, long offset), (fd, dest, size, offset)) \
    X(pwrite, long, (int fd, const void* src, std::size_t size, long offset), (fd, src, size, offset)) \
    X(same_file, FioSameFile, (int fd, const char* path), (fd, path)) \
    /* a name for the open file itself, whatever name it has or had (none, for a file made */ \
    /* without one): 0; -1 also when new_name exists, or where the system cannot link an open */ \
    /* file (ENOENT, EPERM: then by a name only) */ \
    X(link_fd, int, (int fd, const char* new_name), (fd, new_name)) \
    /* names in the current folder. lstat of a name: what the name itself is, a symbolic link */ \
    /* not followed; 0, or -1 */ \
    X(name_state, int, (const char* path, FioFileState* state), (path, state)) \
    /* 0; -1 also when new_name exists */ \
    X(link, int, (const char* existing, const char* new_name), (existing, new_name)) \
    X(remove, int, (const char* path), (path)) \
    /* the current folder's entries to the device */ \
    X(sync_dir, int, (), ()) \
    /* folders. Every name in `folder` but . and .., each handed to `each` with `context`; 0, or -1 */ \
    X(list_names, int, (const char* folder, void (*each)(const char* name, void* context), void* context), (folder, each, context)) \
    /* mkdir: 0; -1 (EEXIST when there) */ \
    X(make_folder, int, (const char* path, unsigned mode), (path, mode))
// clang-format on

#define FILE_OP_KIND(kind, ...) kind,
enum class FileOpKind { FILE_CALL_LIST(FILE_OP_KIND) };
#undef FILE_OP_KIND
#define FILE_OP_COUNT(...) +1
constexpr int FILE_OP_KINDS = 0 FILE_CALL_LIST(FILE_OP_COUNT);
#undef FILE_OP_COUNT

template <typename Fn>
struct FileCall {
    const char* name;
    Fn* call;    // what the program calls
    Fn* system;  // the system's call
};

#define FILE_CALL_ENTRY(kind, result, params, args) FileCall<result params> kind;
struct FileCalls {
    FILE_CALL_LIST(FILE_CALL_ENTRY)
};
#undef FILE_CALL_ENTRY
static_assert(sizeof(FileCalls) == FILE_OP_KINDS * sizeof(FileCall<int()>), "one entry per kind");

extern FileCalls file_calls;

// The entry of one kind, for drivers that wrap entries by kind.
template <FileOpKind Kind>
constexpr auto& file_call();
#define FILE_CALL_OF(kind, ...)                   \
    template <>                                   \
    constexpr auto& file_call<FileOpKind::kind>() \
    {                                             \
        return file_calls.kind;                   \
    }
FILE_CALL_LIST(FILE_CALL_OF)
#undef FILE_CALL_OF

// The entry's name ("open", "pread" ...).
const char* file_op_name(FileOpKind kind);

// The calls as the program writes them: fio_open, fio_seek ...
#define FILE_CALL_FIO(kind, result, params, args) \
    inline result fio_##kind params { return file_calls.kind.call args; }
FILE_CALL_LIST(FILE_CALL_FIO)
#undef FILE_CALL_FIO

// The descriptor under a stream (not a call on the file: never fails for an open stream).
int fio_descriptor(std::FILE* stream);

// The descriptor calls on a stream's file, past its buffer.
inline int fio_sync(std::FILE* stream) { return fio_sync(fio_descriptor(stream)); }
inline void fio_start_writeback(std::FILE* stream, long offset, long length)
{
    fio_start_writeback(fio_descriptor(stream), offset, length);
}
// The stream's buffer written first.
inline int fio_truncate(std::FILE* stream, long length)
{
    return fio_flush(stream) != 0 ? -1 : fio_truncate(fio_descriptor(stream), length);
}
inline FioLocking fio_lock(std::FILE* stream, long offset, long length, FioLock kind)
{
    return fio_lock(fio_descriptor(stream), offset, length, kind);
}
inline FioLocking fio_lock_held(std::FILE* stream, long offset, long length)
{
    return fio_lock_held(fio_descriptor(stream), offset, length);
}
inline long fio_pread(std::FILE* stream, void* dest, std::size_t size, long offset)
{
    return fio_pread(fio_descriptor(stream), dest, size, offset);
}
inline long fio_pwrite(std::FILE* stream, const void* src, std::size_t size, long offset)
{
    return fio_pwrite(fio_descriptor(stream), src, size, offset);
}
inline FioSameFile fio_same_file(std::FILE* stream, const char* path)
{
    return fio_same_file(fio_descriptor(stream), path);
}
inline int fio_file_state(std::FILE* stream, FioFileState* state)
{
    return fio_file_state(fio_descriptor(stream), state);
}
// The open file's count of names and its size; 0, or -1 when it cannot be examined.
inline int fio_file_state(std::FILE* stream, long* links, long* size)
{
    FioFileState state;
    const int done = fio_file_state(stream, &state);
    *links = state.links;
    *size = state.size;
    return done;
}
