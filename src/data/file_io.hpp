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

// The one list of call kinds: the table's entries, in order.
// clang-format off
enum class FileOpKind {
    open, seek, tell, read, write, flush, close,          // stdio streams
    open_fd, stream_fd, close_fd, file_state,             // descriptors
    owner_fd, mode_fd,
    sync, start_writeback, truncate, lock, lock_held, pread, pwrite, same_file,
    link_fd,
    name_state, link, remove, sync_dir,                   // names in the current folder
    list_names, make_folder,                              // folders
};
// clang-format on
constexpr int FILE_OP_KINDS = int(FileOpKind::make_folder) + 1;

template <typename Fn>
struct FileCall {
    const char* name;
    Fn* call;    // what the program calls
    Fn* system;  // the system's call
};

struct FileCalls {
    FileCall<std::FILE*(const char* path, const char* mode)> open;
    FileCall<int(std::FILE* stream, long offset, int whence)> seek;
    FileCall<long(std::FILE* stream)> tell;
    FileCall<std::size_t(void* dest, std::size_t size, std::size_t count, std::FILE* stream)> read;
    FileCall<std::size_t(const void* src, std::size_t size, std::size_t count, std::FILE* stream)> write;
    FileCall<int(std::FILE* stream)> flush;
    FileCall<int(std::FILE* stream)> close;
    // open(2) with its flags and mode: the descriptor, or -1.
    FileCall<int(const char* path, int flags, int mode)> open_fd;
    // A stream on an open descriptor (fdopen): null on failure, the descriptor then still open.
    FileCall<std::FILE*(int fd, const char* mode)> stream_fd;
    FileCall<int(int fd)> close_fd;
    // fstat of the open file: 0, or -1.
    FileCall<int(int fd, FioFileState* state)> file_state;
    // The open file's owner and group (fchown), and its permission bits (fchmod); 0, or -1.
    FileCall<int(int fd, unsigned owner, unsigned group)> owner_fd;
    FileCall<int(int fd, unsigned mode)> mode_fd;
    // Data and size to the device (fdatasync): what reading the bytes back needs, not the times.
    FileCall<int(int fd)> sync;
    // Starts the way to the device of bytes [offset, offset + length) already written, without
    // waiting, so that a later sync has less left to wait for. Only a hint: nothing depends on it.
    FileCall<void(int fd, long offset, long length)> start_writeback;
    // The file cut (or grown with zeros) to `length` bytes; 0 or -1.
    FileCall<int(int fd, long length)> truncate;
    // 0: done; 1: another holder's lock is in the way (nothing waited); -1: the call failed.
    FileCall<int(int fd, long offset, long length, FioLock kind)> lock;
    // 1 when another holder has any lock on the range, 0 when none, -1 when the call failed.
    FileCall<int(int fd, long offset, long length)> lock_held;
    // Bytes moved at `offset` (fewer at the end of the file), -1 on failure.
    FileCall<long(int fd, void* dest, std::size_t size, long offset)> pread;
    FileCall<long(int fd, const void* src, std::size_t size, long offset)> pwrite;
    // 1 when `path` names the open file (same device and inode), 0 when it names another file
    // or none, -1 when the open file cannot be examined.
    FileCall<int(int fd, const char* path)> same_file;
    // A name for the open file itself, whatever name it has or had (none, for a file made
    // without one): 0; -1 also when new_name exists, or where the system cannot link an open
    // file (ENOENT, EPERM: then by a name only).
    FileCall<int(int fd, const char* new_name)> link_fd;
    // lstat of a name: what the name itself is, a symbolic link not followed; 0, or -1.
    FileCall<int(const char* path, FioFileState* state)> name_state;
    FileCall<int(const char* existing, const char* new_name)> link;  // 0; -1 also when new_name exists
    FileCall<int(const char* path)> remove;                          // 0; -1
    FileCall<int()> sync_dir;  // the current folder's entries to the device
    // Every name in `folder` but . and .., each handed to `each` with `context`; 0, or -1.
    FileCall<int(const char* folder, void (*each)(const char* name, void* context), void* context)>
        list_names;
    FileCall<int(const char* path, unsigned mode)> make_folder;  // mkdir: 0; -1 (EEXIST when there)
};
static_assert(sizeof(FileCalls) == FILE_OP_KINDS * sizeof(FileCall<int()>), "one entry per kind");

extern FileCalls file_calls;

// The entry's name ("open", "pread" ...).
const char* file_op_name(FileOpKind kind);

// The calls as the program writes them.
// clang-format off
inline std::FILE* fio_open(const char* path, const char* mode) { return file_calls.open.call(path, mode); }
inline int fio_seek(std::FILE* stream, long offset, int whence) { return file_calls.seek.call(stream, offset, whence); }
inline long fio_tell(std::FILE* stream) { return file_calls.tell.call(stream); }
inline std::size_t fio_read(void* dest, std::size_t size, std::size_t count, std::FILE* stream) { return file_calls.read.call(dest, size, count, stream); }
inline std::size_t fio_write(const void* src, std::size_t size, std::size_t count, std::FILE* stream) { return file_calls.write.call(src, size, count, stream); }
inline int fio_flush(std::FILE* stream) { return file_calls.flush.call(stream); }
inline int fio_close(std::FILE* stream) { return file_calls.close.call(stream); }
inline int fio_open_fd(const char* path, int flags, int mode) { return file_calls.open_fd.call(path, flags, mode); }
inline std::FILE* fio_stream_fd(int fd, const char* mode) { return file_calls.stream_fd.call(fd, mode); }
inline int fio_close_fd(int fd) { return file_calls.close_fd.call(fd); }
inline int fio_file_state(int fd, FioFileState* state) { return file_calls.file_state.call(fd, state); }
inline int fio_owner_fd(int fd, unsigned owner, unsigned group) { return file_calls.owner_fd.call(fd, owner, group); }
inline int fio_mode_fd(int fd, unsigned mode) { return file_calls.mode_fd.call(fd, mode); }
inline int fio_sync(int fd) { return file_calls.sync.call(fd); }
inline void fio_start_writeback(int fd, long offset, long length) { file_calls.start_writeback.call(fd, offset, length); }
inline int fio_truncate(int fd, long length) { return file_calls.truncate.call(fd, length); }
inline int fio_lock(int fd, long offset, long length, FioLock kind) { return file_calls.lock.call(fd, offset, length, kind); }
inline int fio_lock_held(int fd, long offset, long length) { return file_calls.lock_held.call(fd, offset, length); }
inline long fio_pread(int fd, void* dest, std::size_t size, long offset) { return file_calls.pread.call(fd, dest, size, offset); }
inline long fio_pwrite(int fd, const void* src, std::size_t size, long offset) { return file_calls.pwrite.call(fd, src, size, offset); }
inline int fio_same_file(int fd, const char* path) { return file_calls.same_file.call(fd, path); }
inline int fio_link_fd(int fd, const char* new_name) { return file_calls.link_fd.call(fd, new_name); }
inline int fio_name_state(const char* path, FioFileState* state) { return file_calls.name_state.call(path, state); }
inline int fio_link(const char* existing, const char* new_name) { return file_calls.link.call(existing, new_name); }
inline int fio_remove(const char* path) { return file_calls.remove.call(path); }
inline int fio_sync_dir() { return file_calls.sync_dir.call(); }
inline int fio_list_names(const char* folder, void (*each)(const char* name, void* context), void* context) { return file_calls.list_names.call(folder, each, context); }
inline int fio_make_folder(const char* path, unsigned mode) { return file_calls.make_folder.call(path, mode); }
// clang-format on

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
inline int fio_lock(std::FILE* stream, long offset, long length, FioLock kind)
{
    return fio_lock(fio_descriptor(stream), offset, length, kind);
}
inline int fio_lock_held(std::FILE* stream, long offset, long length)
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
inline int fio_same_file(std::FILE* stream, const char* path)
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
