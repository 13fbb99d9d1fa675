// The system's file calls under the seam, and the table that starts with them.
#include "data/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Wraps the system's file calls, one thin function per row of FILE_CALL_LIST, and fills file_calls
// with them. Callers reach these functions through the table's `call` pointers, so replacing a
// pointer redirects that call without touching the code here. Results and errno mostly pass
// through as the system gives them; the lock and same-file calls turn theirs into enums, and the
// state calls copy a struct stat into FioFileState. The functions keep no state of their own.
std::FILE* system_open(const char* path, const char* mode) { return std::fopen(path, mode); }

int system_seek(std::FILE* stream, long offset, int whence) { return std::fseek(stream, offset, whence); }

long system_tell(std::FILE* stream) { return std::ftell(stream); }

std::size_t system_read(void* dest, std::size_t size, std::size_t count, std::FILE* stream)
{
    return std::fread(dest, size, count, stream);
}

// A full count only means that stdio took the bytes: they may still sit in the stream's buffer,
// and a device error can first show at the flush or close.
std::size_t system_write(const void* src, std::size_t size, std::size_t count, std::FILE* stream)
{
    return std::fwrite(src, size, count, stream);
}

int system_flush(std::FILE* stream) { return std::fflush(stream); }

int system_close(std::FILE* stream) { return std::fclose(stream); }

int system_open_fd(const char* path, int flags, int mode) { return open(path, flags, mode_t(mode)); }

// On success the stream owns the descriptor, so closing the stream closes both and close_fd must
// not follow.
std::FILE* system_stream_fd(int fd, const char* mode) { return fdopen(fd, mode); }

int system_close_fd(int fd) { return close(fd); }

void put_state(const struct stat& found, FioFileState* state)
{
    state->device = found.st_dev;
    state->inode = found.st_ino;
    state->links = long(found.st_nlink);
    state->size = long(found.st_size);
    // Seconds are widened before multiplying, so the product is 64-bit: 2 s and 5 ns give
    // 2000000005.
    state->change_ns = (long long)(found.st_ctim.tv_sec) * 1000000000LL + found.st_ctim.tv_nsec;
    state->owner = found.st_uid;
    state->group = found.st_gid;
    // The mask drops the file type bits: 0100644 becomes 0644.
    state->mode = found.st_mode & 07777;
    state->regular = S_ISREG(found.st_mode);
    state->symlink = S_ISLNK(found.st_mode);
}

int system_file_state(int fd, FioFileState* state)
{
    struct stat found {};
    if (fstat(fd, &found) != 0) return -1;
    put_state(found, state);
    return 0;
}

int system_name_state(const char* path, FioFileState* state)
{
    struct stat found {};
    if (lstat(path, &found) != 0) return -1;
    put_state(found, state);
    return 0;
}

int system_owner_fd(int fd, unsigned owner, unsigned group) { return fchown(fd, uid_t(owner), gid_t(group)); }

int system_mode_fd(int fd, unsigned mode) { return fchmod(fd, mode_t(mode)); }

int system_sync(int fd) { return fdatasync(fd); }

void system_start_writeback(int fd, long offset, long length)
{
    sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

int system_truncate(int fd, long length) { return ftruncate(fd, off_t(length)); }

struct flock lock_range(long offset, long length, short type)
{
    // The zeroed l_pid matters: the open-file-description commands refuse any other value with
    // EINVAL.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return lock;
}

// Open-file-description locks; where the system has none (EINVAL), the process's own locks,
// which conflict with other programs all the same.
int lock_call(int fd, int ofd_command, int plain_command, struct flock* lock)
{
    const int done = fcntl(fd, ofd_command, lock);
    // Only EINVAL leads to the second try; a conflict (EAGAIN) returns at once with its errno for
    // the caller to sort.
    if (done == 0 || errno != EINVAL) return done;
    lock->l_pid = 0;
    return fcntl(fd, plain_command, lock);
}

FioLocking system_lock(int fd, long offset, long length, FioLock kind)
{
    const short type = kind == FIO_WRITE_LOCK ? F_WRLCK : kind == FIO_READ_LOCK ? F_RDLCK : F_UNLCK;
    struct flock lock = lock_range(offset, length, type);
    if (lock_call(fd, F_OFD_SETLK, F_SETLK, &lock) == 0) return FioLocking::done;
    // POSIX lets a conflicting lock be reported with either errno.
    return errno == EAGAIN || errno == EACCES ? FioLocking::held : FioLocking::failed;
}

FioLocking system_lock_held(int fd, long offset, long length)
{
    // Probes as a writer because a write lock conflicts with read and write locks alike; a read
    // probe would miss other readers. Nothing is taken.
    struct flock lock = lock_range(offset, length, F_WRLCK);
    if (lock_call(fd, F_OFD_GETLK, F_GETLK, &lock) != 0) return FioLocking::failed;
    return lock.l_type != F_UNLCK ? FioLocking::held : FioLocking::done;
}

long system_pread(int fd, void* dest, std::size_t size, long offset)
{
    return long(pread(fd, dest, size, offset));
}

long system_pwrite(int fd, const void* src, std::size_t size, long offset)
{
    return long(pwrite(fd, src, size, offset));
}

FioSameFile system_same_file(int fd, const char* path)
{
    struct stat open_file {
    }, named{};
    if (fstat(fd, &open_file) != 0) return FioSameFile::failed;
    // stat follows symbolic links, so a link to the open file counts as the same; any failure here
    // counts as another file.
    if (stat(path, &named) != 0) return FioSameFile::other;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino ? FioSameFile::same
                                                                                : FioSameFile::other;
}

// The descriptor itself where the process may (CAP_DAC_READ_SEARCH), else its entry in /proc,
// whose link leads to the open file whatever its name is now.
int system_link_fd(int fd, const char* new_name)
{
    if (linkat(fd, "", AT_FDCWD, new_name, AT_EMPTY_PATH) == 0) return 0;
    // Other errors, such as EEXIST for a taken name, would meet the second way too, so they end
    // here.
    if (errno != ENOENT && errno != EPERM) return -1;
    char proc_path[40];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    // Without AT_SYMLINK_FOLLOW the link would be made to the /proc entry itself, which lies on
    // another file system, and fail.
    return linkat(AT_FDCWD, proc_path, AT_FDCWD, new_name, AT_SYMLINK_FOLLOW);
}

int system_link(const char* existing, const char* new_name) { return link(existing, new_name); }

int system_remove(const char* path) { return unlink(path); }

// Syncing a file does not by itself make its directory entry durable; new, linked and removed
// names need this.
int system_sync_dir()
{
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    const int synced = fsync(dir);
    close(dir);
    return synced;
}

int system_list_names(const char* folder, void (*each)(const char* name, void* context), void* context)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        // The name lies in readdir's storage and may be overwritten by the next round, so `each`
        // must copy what it keeps.
        each(name, context);
    }
    closedir(dir);
    return 0;
}

int system_make_folder(const char* path, unsigned mode) { return mkdir(path, mode_t(mode)); }

}  // namespace

// The row `open` becomes {"open", system_open, system_open}: name, call, system, in the field
// order of FileCall.
#define FILE_CALL_SYSTEM(kind, ...) {#kind, system_##kind, system_##kind},
FileCalls file_calls = {FILE_CALL_LIST(FILE_CALL_SYSTEM)};
#undef FILE_CALL_SYSTEM

const char* file_op_name(FileOpKind kind)
{
#define FILE_CALL_NAME(kind, ...) #kind,
    static const char* const names[] = {FILE_CALL_LIST(FILE_CALL_NAME)};
#undef FILE_CALL_NAME
    // The names come from the same list as the enum, so the value is the index: seek is 1 and
    // gives "seek".
    const int at = int(kind);
    return at >= 0 && at < FILE_OP_KINDS ? names[at] : "?";
}

int fio_descriptor(std::FILE* stream) { return fileno(stream); }
