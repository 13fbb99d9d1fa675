#include "data/disk/board_share.hpp"

#include <fcntl.h>

#include "data/file_io.hpp"

namespace {

struct BoardShare {
    int folder = -1;  // the board folder, open for reading while this run holds the mark
};
BoardShare share;

// The board folder, by its name in the current directory like the data files.
int open_folder() { return fio_open_fd(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }

// The locks are the open file's: this run's own mark, on its own open of the folder, is never
// counted as another's.
bool mark_held_on(int folder) { return fio_lock_held(folder, 0, 1) == FioLocking::held; }

}  // namespace

bool ufedit_open_elsewhere()
{
    if (share.folder >= 0) return mark_held_on(share.folder);
    const int folder = open_folder();
    if (folder < 0) return false;
    const bool other = mark_held_on(folder);
    fio_close_fd(folder);
    return other;
}

bool other_ufedit_open()
{
    if (share.folder < 0) share.folder = open_folder();
    if (share.folder < 0) return false;
    const bool other = mark_held_on(share.folder);
    if (fio_lock(share.folder, 0, 1, FIO_READ_LOCK) != FioLocking::done) close_board_share();
    return other;
}

void close_board_share()
{
    if (share.folder >= 0) fio_close_fd(share.folder);
    share = {};
}

int board_share_descriptor() { return share.folder; }

void reset_board_share()
{
    if (share.folder >= 0) file_calls.close_fd.system(share.folder);
    share = {};
}
