// The plain file calls under USERS.BBS and FLAGS.BBS.
#include "data/file_io.hpp"

#include <unistd.h>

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

int fio_sync(std::FILE* stream) { return fsync(fileno(stream)); }

int fio_close(std::FILE* stream) { return std::fclose(stream); }
