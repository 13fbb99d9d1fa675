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
// Data and size to the device (fdatasync): what reading the bytes back needs, not the times.
int fio_sync(std::FILE* stream);
// Starts the way to the device of bytes [offset, offset + length) already written, without
// waiting, so that a later sync has less left to wait for. Only a hint: nothing depends on it.
void fio_start_writeback(std::FILE* stream, long offset, long length);
int fio_close(std::FILE* stream);
// The stream's buffer written, then the file cut (or grown with zeros) to `length` bytes; 0 or -1.
int fio_truncate(std::FILE* stream, long length);

// Calls on the descriptor under a stream, past its buffer.
// Record locks on bytes [offset, offset + length) of the stream's file. They belong to the open
// file, not to the process, so two opens of one file conflict even within one process, and they
// conflict with the plain fcntl locks of other programs.
enum FioLock { FIO_UNLOCK = 0, FIO_READ_LOCK = 1, FIO_WRITE_LOCK = 2 };
// 0: done; 1: another holder's lock is in the way (nothing waited); -1: the call failed.
int fio_lock(std::FILE* stream, long offset, long length, FioLock kind);
// 1 when another holder has any lock on the range, 0 when none, -1 when the call failed.
int fio_lock_held(std::FILE* stream, long offset, long length);
// Bytes moved at `offset` (fewer at the end of the file), -1 on failure; the stream's position stays.
long fio_pread(std::FILE* stream, void* dest, std::size_t size, long offset);
long fio_pwrite(std::FILE* stream, const void* src, std::size_t size, long offset);
// 1 when `path` names the file the stream has open (same device and inode), 0 when it names
// another file or none, -1 when the open file cannot be examined.
int fio_same_file(std::FILE* stream, const char* path);
// The open file's count of names (0: its name was removed, or another file put in its place) and
// its size; 0, or -1 when it cannot be examined.
int fio_file_state(std::FILE* stream, long* links, long* size);

// Calls on names in the current directory.
int fio_link(const char* existing, const char* new_name);  // 0; -1 also when new_name exists
int fio_remove(const char* path);                          // 0; -1
int fio_sync_dir();                                        // the directory's entries to the device

// The random identity of this boot of the system (16 bytes); false when the system does not tell.
bool fio_boot_id(unsigned char id[16]);
