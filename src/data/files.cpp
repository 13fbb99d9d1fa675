// Opening, creating and closing the two data files, by their bare names in the current directory.
#include "data/files.hpp"

#include <cerrno>

#include "data/board_share.hpp"
#include "data/file_io.hpp"
#include "data/flags.hpp"
#include "data/users.hpp"
#include "data/write_journal.hpp"

namespace {

const char USERS_FILE_NAME[] = "USERS.BBS";
const char FLAGS_FILE_NAME[] = "FLAGS.BBS";
// A new FLAGS.BBS is made under this name and linked into place once whole.
const char NEW_FLAGS_FILE_NAME[] = "FLAGS.BBS.new";

}  // namespace

bool open_users_file()
{
    users.users_file = fio_open(USERS_FILE_NAME, "r+b");
    return users.users_file != nullptr;
}

long users_file_length()
{
    // -1 when the end cannot be found: a length that holds no record.
    if (users.users_file == nullptr || fio_seek(users.users_file, 0, SEEK_END) != 0) return -1;
    return fio_tell(users.users_file);
}

bool open_flags_file()
{
    flags.flags_file = fio_open(FLAGS_FILE_NAME, "r+b");
    return flags.flags_file != nullptr;
}

bool create_flags_file()
{
    // A new file left by a creation cut off is not the board's: it makes way.
    fio_remove(NEW_FLAGS_FILE_NAME);
    flags.flags_file = fio_open(NEW_FLAGS_FILE_NAME, "wbx");
    return flags.flags_file != nullptr;
}

bool place_flags_file(bool written)
{
    // The link is exclusive: a FLAGS.BBS that is there but failed to open for update is never
    // written over.
    const bool placed =
        written && flags.flags_file != nullptr && fio_link(NEW_FLAGS_FILE_NAME, FLAGS_FILE_NAME) == 0;
    int failure = errno;
    fio_remove(NEW_FLAGS_FILE_NAME);
    if (placed) {
        if (fio_sync_dir() == 0) return true;
        failure = errno;
    }
    if (flags.flags_file != nullptr) fio_close(flags.flags_file);
    flags.flags_file = nullptr;
    if (placed) fio_remove(FLAGS_FILE_NAME);
    // The caller reports why: the error of the link or of the sync, not of the clean-up.
    errno = failure;
    return false;
}

bool reopen_flags_file()
{
    if (flags.flags_file == nullptr) return false;
    // On failure the old stream is closed as well, so nothing is left to close.
    flags.flags_file = fio_reopen(FLAGS_FILE_NAME, "r+b", flags.flags_file);
    return flags.flags_file != nullptr;
}

void rewind_users_file()
{
    if (users.users_file != nullptr) fio_seek(users.users_file, 0, SEEK_SET);
}

void rewind_flags_file()
{
    if (flags.flags_file != nullptr) fio_seek(flags.flags_file, 0, SEEK_SET);
}

void close_data_files()
{
    // First: whether another ufedit still has the board open is told by the marks on the folder.
    close_journal();
    close_board_share();
    if (users.users_file != nullptr) fio_close(users.users_file);
    users.users_file = nullptr;
    if (flags.flags_file != nullptr) fio_close(flags.flags_file);
    flags.flags_file = nullptr;
}
