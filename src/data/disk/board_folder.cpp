/*
 * Judges the current folder by its owner and mode bits, anew on each call, to decide whether opens
 * refuse symbolic links.
 */
#include "data/disk/board_folder.hpp"

#include <fcntl.h>

#include "data/file_io.hpp"
#include "kit/process.hpp"

namespace {

constexpr unsigned GROUP_WRITE = 0020, OTHERS_WRITE = 0002;
constexpr unsigned ROOT = 0;

}  // namespace

bool board_folder_open_to_others()
{
    FioFileState folder;
    if (fio_name_state(".", &folder) != 0) return true;
    const unsigned me = effective_user();
    if (folder.owner != me && folder.owner != ROOT) return true;
    // Mode 0775 leaves 0020, so true; 0755 leaves 0, so false.
    return (folder.mode & (GROUP_WRITE | OTHERS_WRITE)) != 0;
}

int data_file_open_flags() { return O_CLOEXEC | (board_folder_open_to_others() ? O_NOFOLLOW : 0); }
