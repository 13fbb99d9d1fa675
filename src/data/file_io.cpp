// The plain file calls under USERS.BBS and FLAGS.BBS.
#include "data/file_io.hpp"
#include "data/boot_id.hpp"
#include "data/record_lock_calls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

std::FILE* fio_open(const char* path, const char* mode) { return std::fopen(path, mode); }

std::FILE* fio_reopen(const char* path, const char* mode, std::FILE* stream)
{
    return std::freopen(path, mode, stream);
}

int fio_seek(std::FILE* stream, long offset, int whence) { return std::fseek(stream, offset, whence); }

long fio_tell(std::FILE* stream) { return std::ftell(stream); }

std::size_t fio_read(void* dest, std::size_t size, std::size_t count, std::FILE* stream)
{
    return std::fread(dest, size, count, stream);
}

std::size_t fio_write(const void* src, std::size_t size, std::size_t count, std::FILE* stream)
{
    return std::fwrite(src, size, count, stream);
}

int fio_flush(std::FILE* stream) { return std::fflush(stream); }

int fio_sync(std::FILE* stream) { return fdatasync(fileno(stream)); }

void fio_start_writeback(std::FILE* stream, long offset, long length)
{
    sync_file_range(fileno(stream), off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

int fio_close(std::FILE* stream) { return std::fclose(stream); }

int fio_truncate(std::FILE* stream, long length)
{
    if (std::fflush(stream) != 0) return -1;
    return ftruncate(fileno(stream), off_t(length));
}

int fio_lock(std::FILE* stream, long offset, long length, FioLock kind)
{
    return record_lock_calls::set_lock(fileno(stream), offset, length, kind);
}

int fio_lock_held(std::FILE* stream, long offset, long length)
{
    return record_lock_calls::lock_held(fileno(stream), offset, length);
}

long fio_pread(std::FILE* stream, void* dest, std::size_t size, long offset)
{
    return long(pread(fileno(stream), dest, size, offset));
}

long fio_pwrite(std::FILE* stream, const void* src, std::size_t size, long offset)
{
    return long(pwrite(fileno(stream), src, size, offset));
}

int fio_same_file(std::FILE* stream, const char* path)
{
    struct stat open_file {
    }, named{};
    if (fstat(fileno(stream), &open_file) != 0) return -1;
    if (stat(path, &named) != 0) return 0;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino ? 1 : 0;
}

int fio_file_state(std::FILE* stream, long* links, long* size)
{
    struct stat open_file {};
    if (fstat(fileno(stream), &open_file) != 0) return -1;
    *links = long(open_file.st_nlink);
    *size = long(open_file.st_size);
    return 0;
}

int fio_link(const char* existing, const char* new_name) { return link(existing, new_name); }

int fio_remove(const char* path) { return unlink(path); }

int fio_sync_dir()
{
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0) return -1;
    const int synced = fsync(dir);
    close(dir);
    return synced;
}

bool fio_boot_id(unsigned char id[16]) { return read_boot_id(id); }
