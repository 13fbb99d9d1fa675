#pragma once
// The thin seam under every file operation of USERS.BBS and FLAGS.BBS.
// The program links plain calls; tests link a version that records and fails on demand.
#include <cstddef>
#include <cstdio>

std::FILE* fio_open(const char* path, const char* mode);
std::FILE* fio_reopen(const char* path, const char* mode, std::FILE* stream);
int fio_seek(std::FILE* stream, long offset, int whence);
long fio_tell(std::FILE* stream);
std::size_t fio_read(void* dest, std::size_t size, std::size_t count, std::FILE* stream);
std::size_t fio_write(const void* src, std::size_t size, std::size_t count, std::FILE* stream);
int fio_flush(std::FILE* stream);
int fio_sync(std::FILE* stream);   // flushes to the device (fsync on the descriptor)
int fio_close(std::FILE* stream);
