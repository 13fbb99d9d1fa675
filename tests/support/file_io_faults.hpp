#pragma once
// The file seam as the tests link it: every call goes through to stdio and is logged, and any
// call can be made to fail (or, for reads and writes, to move fewer elements than asked).
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "data/file_io.hpp"

// clang-format off
enum class FileOpKind { open, reopen, seek, tell, read, write, flush, sync, close,
                        lock, pread, pwrite, identity, link, remove, sync_dir, truncate };
// clang-format on
constexpr int FILE_OP_KINDS = 17;

const char* file_op_name(FileOpKind kind);

struct FileOp {
    FileOpKind kind = FileOpKind::open;
    std::FILE* stream = nullptr;  // for open and reopen: the stream returned
    std::string path;             // the file the stream belongs to, when it was opened here
    std::string mode;             // open and reopen; link: the new name
    long offset = -1;    // seek, lock, pread, pwrite: the offset asked; read, write: the position before;
                         // truncate: the length asked
    long length = 0;     // lock: the bytes locked (with `lock_kind`)
    int lock_kind = -1;  // lock: FIO_UNLOCK, FIO_READ_LOCK, FIO_WRITE_LOCK; -1 for the test of fio_lock_held
    int whence = SEEK_SET;  // seek
    std::size_t size = 0;   // read, write: element size
    std::size_t count = 0;  // read, write: elements asked
    long result = 0;        // elements moved, or the call's status (0 / -1 / EOF)
    bool injected = false;  // the result came from a planned fault
};

// A planned fault: operation `at` (counted from 1 since the reset) of `kind` fails, or, when
// short_count is not negative, moves only that many elements (pread, pwrite: bytes; a lock then
// finds another holder in the way, fio_same_file finds another file).
struct FileFault {
    FileOpKind kind = FileOpKind::read;
    int at = 0;
    long short_count = -1;
    int error = 0;  // the errno a failing call sets; 0: what the system would most likely say
};

struct FileIoLog {
    bool recording = true;  // off: only the counts are kept (large boards)
    std::vector<FileOp> ops;
    int counts[FILE_OP_KINDS] = {};
    std::vector<FileFault> faults;
    std::vector<std::pair<std::FILE*, std::string>> open_paths;  // streams opened through the seam
    // A crash: at the crash_at-th call that writes file bytes (write or pwrite, counted from 1
    // since the reset; 0: none) the process moves only half the bytes (but see crash_moves_sector)
    // and ends with _exit(CRASH_STATUS), as a kill in the middle of a write would leave it.
    int crash_at = 0;
    int bytes_writes = 0;
    // A pwrite that lies inside one 512-byte sector of the file cannot be cut in two: the crash
    // in it leaves it done whole when true, not done at all when false.
    bool crash_moves_sector = false;
    // Called before each operation (not within it), e.g. to act as a second writer.
    void (*before_op)(FileOpKind kind) = nullptr;
    // The boot identity fio_boot_id gives: the system's own while not set; `no_boot_id` makes it
    // give none (a system that does not tell). A test sets another to stand for a reboot.
    bool boot_id_set = false;
    bool no_boot_id = false;
    unsigned char boot_id[16] = {};
};
constexpr int CRASH_STATUS = 77;
inline FileIoLog file_io_log;

// Empties the log and the counts and drops all planned faults; the paths of the streams still
// open are kept, so that later calls on them show their file.
void reset_file_io();
// For code that closes a seam stream with plain stdio: its path is no longer the stream's.
void forget_file_stream(std::FILE* stream);
// The nth operation of `kind` from now on (1 = the next one) fails: open gives no stream,
// reopen closes the old stream and gives none, seek, sync give -1, tell -1L, flush EOF, read and
// write move nothing, close closes the stream and gives EOF.
void fail_file_op(FileOpKind kind, int nth, int error = 0);
// The nth read or write from now on moves at most `count` elements (carried out for real).
void shorten_file_op(FileOpKind kind, int nth, std::size_t count);
// Operations logged since the reset, of one kind, on one stream (nullptr: any stream).
std::vector<FileOp> file_ops(FileOpKind kind, std::FILE* stream = nullptr);
int file_op_count(FileOpKind kind);
// The nth call that writes file bytes from now on ends the process half way (see crash_at).
void crash_at_write(int nth);
// From now on fio_boot_id gives another identity than this boot's: as after a reboot.
void pretend_reboot();
