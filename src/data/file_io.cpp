// The system's file calls under the seam, and the table that starts with them.
#include "data/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::FILE* open_stream(const char* path, const char* mode) { return std::fopen(path, mode); }

int seek_stream(std::FILE* stream, long offset, int whence) { return std::fseek(stream, offset, whence); }

long tell_stream(std::FILE* stream) { return std::ftell(stream); }

std::size_t read_stream(void* dest, std::size_t size, std::size_t count, std::FILE* stream)
{
    return std::fread(dest, size, count, stream);
}

std::size_t write_stream(const void* src, std::size_t size, std::size_t count, std::FILE* stream)
{
    return std::fwrite(src, size, count, stream);
}

int flush_stream(std::FILE* stream) { return std::fflush(stream); }

int close_stream(std::FILE* stream) { return std::fclose(stream); }

int open_descriptor(const char* path, int flags, int mode) { return open(path, flags, mode_t(mode)); }

std::FILE* stream_on(int fd, const char* mode) { return fdopen(fd, mode); }

int close_descriptor(int fd) { return close(fd); }

void put_state(const struct stat& found, FioFileState* state)
{
    state->device = found.st_dev;
    state->inode = found.st_ino;
    state->links = long(found.st_nlink);
    state->size = long(found.st_size);
    state->change_ns = (long long)(found.st_ctim.tv_sec) * 1000000000LL + found.st_ctim.tv_nsec;
    state->owner = found.st_uid;
    state->group = found.st_gid;
    state->mode = found.st_mode & 07777;
    state->regular = S_ISREG(found.st_mode);
    state->symlink = S_ISLNK(found.st_mode);
}

int state_of(int fd, FioFileState* state)
{
    struct stat found {};
    if (fstat(fd, &found) != 0) return -1;
    put_state(found, state);
    return 0;
}

int state_of_name(const char* path, FioFileState* state)
{
    struct stat found {};
    if (lstat(path, &found) != 0) return -1;
    put_state(found, state);
    return 0;
}

int set_owner(int fd, unsigned owner, unsigned group) { return fchown(fd, uid_t(owner), gid_t(group)); }

int set_mode(int fd, unsigned mode) { return fchmod(fd, mode_t(mode)); }

int sync_data(int fd) { return fdatasync(fd); }

void start_writeback(int fd, long offset, long length)
{
    sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

int truncate_file(int fd, long length) { return ftruncate(fd, off_t(length)); }

struct flock lock_range(long offset, long length, short type)
{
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
    if (done == 0 || errno != EINVAL) return done;
    lock->l_pid = 0;
    return fcntl(fd, plain_command, lock);
}

int set_lock(int fd, long offset, long length, FioLock kind)
{
    const short type = kind == FIO_WRITE_LOCK ? F_WRLCK : kind == FIO_READ_LOCK ? F_RDLCK : F_UNLCK;
    struct flock lock = lock_range(offset, length, type);
    if (lock_call(fd, F_OFD_SETLK, F_SETLK, &lock) == 0) return 0;
    return errno == EAGAIN || errno == EACCES ? 1 : -1;
}

int lock_held(int fd, long offset, long length)
{
    struct flock lock = lock_range(offset, length, F_WRLCK);
    if (lock_call(fd, F_OFD_GETLK, F_GETLK, &lock) != 0) return -1;
    return lock.l_type != F_UNLCK ? 1 : 0;
}

long read_at(int fd, void* dest, std::size_t size, long offset)
{
    return long(pread(fd, dest, size, offset));
}

long write_at(int fd, const void* src, std::size_t size, long offset)
{
    return long(pwrite(fd, src, size, offset));
}

int names_open_file(int fd, const char* path)
{
    struct stat open_file {
    }, named{};
    if (fstat(fd, &open_file) != 0) return -1;
    if (stat(path, &named) != 0) return 0;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino ? 1 : 0;
}

// The descriptor itself where the process may (CAP_DAC_READ_SEARCH), else its entry in /proc,
// whose link leads to the open file whatever its name is now.
int link_open_file(int fd, const char* new_name)
{
    if (linkat(fd, "", AT_FDCWD, new_name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    char proc_path[40];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc_path, AT_FDCWD, new_name, AT_SYMLINK_FOLLOW);
}

int link_name(const char* existing, const char* new_name) { return link(existing, new_name); }

int remove_name(const char* path) { return unlink(path); }

int sync_folder()
{
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    const int synced = fsync(dir);
    close(dir);
    return synced;
}

int list_folder(const char* folder, void (*each)(const char* name, void* context), void* context)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        each(name, context);
    }
    closedir(dir);
    return 0;
}

int make_folder(const char* path, unsigned mode) { return mkdir(path, mode_t(mode)); }

}  // namespace

#define FILE_CALL(name, function) \
    {                             \
        name, function, function  \
    }
FileCalls file_calls = {
    FILE_CALL("open", open_stream),
    FILE_CALL("seek", seek_stream),
    FILE_CALL("tell", tell_stream),
    FILE_CALL("read", read_stream),
    FILE_CALL("write", write_stream),
    FILE_CALL("flush", flush_stream),
    FILE_CALL("close", close_stream),
    FILE_CALL("open_fd", open_descriptor),
    FILE_CALL("stream_fd", stream_on),
    FILE_CALL("close_fd", close_descriptor),
    FILE_CALL("file_state", state_of),
    FILE_CALL("owner_fd", set_owner),
    FILE_CALL("mode_fd", set_mode),
    FILE_CALL("sync", sync_data),
    FILE_CALL("start_writeback", start_writeback),
    FILE_CALL("truncate", truncate_file),
    FILE_CALL("lock", set_lock),
    FILE_CALL("lock_held", lock_held),
    FILE_CALL("pread", read_at),
    FILE_CALL("pwrite", write_at),
    FILE_CALL("same_file", names_open_file),
    FILE_CALL("link_fd", link_open_file),
    FILE_CALL("name_state", state_of_name),
    FILE_CALL("link", link_name),
    FILE_CALL("remove", remove_name),
    FILE_CALL("sync_dir", sync_folder),
    FILE_CALL("list_names", list_folder),
    FILE_CALL("make_folder", make_folder),
};
#undef FILE_CALL

const char* file_op_name(FileOpKind kind)
{
    switch (kind) {
    case FileOpKind::open: return file_calls.open.name;
    case FileOpKind::seek: return file_calls.seek.name;
    case FileOpKind::tell: return file_calls.tell.name;
    case FileOpKind::read: return file_calls.read.name;
    case FileOpKind::write: return file_calls.write.name;
    case FileOpKind::flush: return file_calls.flush.name;
    case FileOpKind::close: return file_calls.close.name;
    case FileOpKind::open_fd: return file_calls.open_fd.name;
    case FileOpKind::stream_fd: return file_calls.stream_fd.name;
    case FileOpKind::close_fd: return file_calls.close_fd.name;
    case FileOpKind::file_state: return file_calls.file_state.name;
    case FileOpKind::owner_fd: return file_calls.owner_fd.name;
    case FileOpKind::mode_fd: return file_calls.mode_fd.name;
    case FileOpKind::sync: return file_calls.sync.name;
    case FileOpKind::start_writeback: return file_calls.start_writeback.name;
    case FileOpKind::truncate: return file_calls.truncate.name;
    case FileOpKind::lock: return file_calls.lock.name;
    case FileOpKind::lock_held: return file_calls.lock_held.name;
    case FileOpKind::pread: return file_calls.pread.name;
    case FileOpKind::pwrite: return file_calls.pwrite.name;
    case FileOpKind::same_file: return file_calls.same_file.name;
    case FileOpKind::link_fd: return file_calls.link_fd.name;
    case FileOpKind::name_state: return file_calls.name_state.name;
    case FileOpKind::link: return file_calls.link.name;
    case FileOpKind::remove: return file_calls.remove.name;
    case FileOpKind::sync_dir: return file_calls.sync_dir.name;
    case FileOpKind::list_names: return file_calls.list_names.name;
    case FileOpKind::make_folder: return file_calls.make_folder.name;
    }
    return "?";
}

int fio_descriptor(std::FILE* stream) { return fileno(stream); }
