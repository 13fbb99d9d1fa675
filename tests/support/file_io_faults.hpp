#pragma once
// The file seam as the tests link it: every entry of the seam's table is wrapped so that each
// call is logged and then passed on to the system's call, and any call can be made to fail (or,
// for reads and writes, to move fewer bytes than asked), or to end the process half way.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "data/file_io.hpp"

struct FileOp {
    FileOpKind kind = FileOpKind::open;
    std::FILE* stream = nullptr;  // the stream of the call (open, stream_fd: the stream returned), or
                                  // the stream whose descriptor a descriptor call was given
    int fd = -1;                  // descriptor calls: the descriptor (open_fd: the one returned)
    std::string path;             // the file the call is about, when it was opened here
    std::string mode;             // open, stream_fd; link, link_fd: the new name
    long offset = -1;       // seek, lock, pread, pwrite: the offset asked; read, write: the position before;
                            // truncate: the length asked; open_fd: the flags; owner_fd: the owner;
                            // mode_fd: the mode
    long length = 0;        // lock, lock_held: the bytes locked (with `lock_kind`); owner_fd: the group
    int lock_kind = -1;     // lock: FIO_UNLOCK, FIO_READ_LOCK, FIO_WRITE_LOCK; -1 for lock_held
    int whence = SEEK_SET;  // seek
    std::size_t size = 0;   // read, write: element size; pread, pwrite: 1
    std::size_t count = 0;  // read, write: elements asked; pread, pwrite: bytes asked
    long result = 0;        // elements moved, or the call's status (0 / -1 / EOF)
    bool injected = false;  // the result came from a planned fault
};

// A planned fault: operation `at` (counted from 1 since the reset) of `kind` fails, or, when
// short_count is not negative, moves only that many elements (pread, pwrite: bytes; a lock then
// finds another holder in the way, same_file finds another file, file_state a file without name).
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
    struct OpenFile {
        std::FILE* stream;  // nullptr for a descriptor opened with open_fd
        int fd;
        std::string path;
    };
    std::vector<OpenFile> open_files;  // files opened through the seam
    // A crash: at the crash_at-th call that writes file bytes (write or pwrite, counted from 1
    // since the reset; 0: none) the process moves only half the bytes (but see crash_moves_sector)
    // and ends with _exit(CRASH_STATUS), as a kill in the middle of a write would leave it.
    int crash_at = 0;
    int bytes_writes = 0;
    // A pwrite that lies inside one 512-byte sector of the file cannot be cut in two: the crash
    // in it leaves it done whole when true, not done at all when false.
    bool crash_moves_sector = false;
    // A kill: the process ends with _exit(CRASH_STATUS) just before its stop_at-th call through
    // the seam (counted from 1 since the reset; 0: none).
    int stop_at = 0;
    int calls = 0;
    // A power loss at the power_loss_at-th call (0: none): every pwrite not yet followed by a
    // sync of its file is undone (the file's old bytes and length put back), but the last of
    // them, which is torn: kept up to the first 512-byte boundary of the file inside it. Then
    // the process ends with _exit(CRASH_STATUS).
    int power_loss_at = 0;
    struct UnsyncedWrite {
        int fd;
        long offset;
        std::vector<uint8_t> old_bytes;  // as many as the file held there
        long old_size;
        std::size_t size;
    };
    std::vector<UnsyncedWrite> unsynced;
    // Called before each operation (not within it), e.g. to act as a second writer.
    void (*before_op)(FileOpKind kind) = nullptr;
};
constexpr int CRASH_STATUS = 77;
inline FileIoLog file_io_log;

// Empties the log and the counts and drops all planned faults; the files still open are kept,
// so that later calls on them show their file.
void reset_file_io();
// For code that closes a seam stream with plain stdio: its path is no longer the stream's.
void forget_file_stream(std::FILE* stream);
// The same for a seam descriptor closed with a plain close.
void forget_file_descriptor(int fd);
// The nth operation of `kind` from now on (1 = the next one) fails: open and stream_fd give no
// stream (the descriptor stays open), open_fd gives -1, seek, sync give -1, tell -1L, flush EOF,
// read and write move nothing, close and close_fd close and give a failure.
void fail_file_op(FileOpKind kind, int nth, int error = 0);
// The nth read or write from now on moves at most `count` elements (carried out for real).
void shorten_file_op(FileOpKind kind, int nth, std::size_t count);
// Operations logged since the reset, of one kind, on one stream (nullptr: any stream).
std::vector<FileOp> file_ops(FileOpKind kind, std::FILE* stream = nullptr);
int file_op_count(FileOpKind kind);
// The nth call that writes file bytes from now on ends the process half way (see crash_at).
void crash_at_write(int nth);
// The process is killed just before the nth call from now on (any kind), or loses power there.
void stop_at_call(int nth);
void power_loss_at_call(int nth);
