#pragma once
// The fcntl record-lock calls under fio_lock and fio_lock_held, shared by the program's file seam
// and the tests' one, so both lock exactly alike. Platform code: included by the seams only.
#include <fcntl.h>

#include <cerrno>

#include "data/file_io.hpp"

namespace record_lock_calls {

inline struct flock lock_range(long offset, long length, short type)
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
inline int lock_call(int fd, int ofd_command, int plain_command, struct flock* lock)
{
    const int done = fcntl(fd, ofd_command, lock);
    if (done == 0 || errno != EINVAL) return done;
    lock->l_pid = 0;
    return fcntl(fd, plain_command, lock);
}

// 0 done, 1 another holder has a conflicting lock, -1 failure.
inline int set_lock(int fd, long offset, long length, FioLock kind)
{
    const short type = kind == FIO_WRITE_LOCK ? F_WRLCK : kind == FIO_READ_LOCK ? F_RDLCK : F_UNLCK;
    struct flock lock = lock_range(offset, length, type);
    if (lock_call(fd, F_OFD_SETLK, F_SETLK, &lock) == 0) return 0;
    return errno == EAGAIN || errno == EACCES ? 1 : -1;
}

// 1 another holder has a lock on the range, 0 none, -1 failure.
inline int lock_held(int fd, long offset, long length)
{
    struct flock lock = lock_range(offset, length, F_WRLCK);
    if (lock_call(fd, F_OFD_GETLK, F_GETLK, &lock) != 0) return -1;
    return lock.l_type != F_UNLCK ? 1 : 0;
}

}  // namespace record_lock_calls
