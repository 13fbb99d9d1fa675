#include "data/board_share.hpp"

#include "data/file_io.hpp"

namespace {

// The folder is opened by its name in the current directory, like the data files.
const char BOARD_FOLDER[] = ".";

struct BoardShare {
    std::FILE* folder = nullptr;  // the board folder, open for reading while the mark is held
};
BoardShare share;

// A folder opened only to tell: this run's own mark, taken on another open of the folder, is no
// other ufedit's.
bool mark_held_on(std::FILE* folder) { return fio_lock_held(folder, 0, 1) == 1; }

}  // namespace

bool ufedit_open_elsewhere()
{
    if (share.folder != nullptr) return mark_held_on(share.folder);
    std::FILE* folder = fio_open(BOARD_FOLDER, "rb");
    if (folder == nullptr) return false;
    const bool other = mark_held_on(folder);
    fio_close(folder);
    return other;
}

bool other_ufedit_open()
{
    if (share.folder == nullptr) share.folder = fio_open(BOARD_FOLDER, "rb");
    if (share.folder == nullptr) return false;
    const bool other = mark_held_on(share.folder);
    if (fio_lock(share.folder, 0, 1, FIO_READ_LOCK) != 0) close_board_share();
    return other;
}

void close_board_share()
{
    if (share.folder != nullptr) fio_close(share.folder);
    share.folder = nullptr;
}

std::FILE* board_share_file() { return share.folder; }

void reset_board_share()
{
    if (share.folder != nullptr) std::fclose(share.folder);
    share = {};
}
