// Opening, creating and closing the two data files, by their bare names in the current directory.
#include "data/disk/files.hpp"

#include <fcntl.h>

#include <cerrno>

#include "data/disk/board_folder.hpp"
#include "data/disk/board_share.hpp"
#include "data/disk/new_file.hpp"
#include "data/file_io.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"

namespace {

const char USERS_FILE_NAME[] = "USERS.BBS";
const char FLAGS_FILE_NAME[] = "FLAGS.BBS";

// The new FLAGS.BBS while it is made, until its stream is FLAGS.BBS's own.
NewFile new_flags;

// A data file for reading and writing (or reading only), as a stream; not followed through a
// symbolic link, nor taken with other names, where the folder lets other accounts change its
// names (`refuse_links`).
std::FILE* open_data_file(const char* name, bool read_only, int extra_flags, bool refuse_links)
{
    const int fd = fio_open_fd(name, (read_only ? O_RDONLY : O_RDWR) | extra_flags, 0);
    if (fd < 0) return nullptr;
    // A second name for the file in a folder others may change could be a link planted to a file
    // of another account (where the kernel lets any user link to others' files): refused, as a
    // symbolic link is.
    FioFileState state;
    if (refuse_links && (fio_file_state(fd, &state) != 0 || state.links > 1)) {
        const int failure = state.links > 1 ? EMLINK : errno;
        fio_close_fd(fd);
        errno = failure;
        return nullptr;
    }
    std::FILE* stream = fio_stream_fd(fd, read_only ? "rb" : "r+b");
    if (stream == nullptr) {
        const int failure = errno;
        fio_close_fd(fd);
        errno = failure;
    }
    return stream;
}

// A data file by its name in the board folder, with the folder's checks.
std::FILE* open_board_file(const char* name, bool read_only)
{
    const int flags = data_file_open_flags();
    return open_data_file(name, read_only, flags, (flags & O_NOFOLLOW) != 0);
}

void close_flags_stream()
{
    if (flags.flags_file != nullptr) fio_close(flags.flags_file);
    flags.flags_file = nullptr;
}

}  // namespace

bool open_users_file()
{
    users.users_file = open_board_file(USERS_FILE_NAME, file_mode.read_only);
    return users.users_file != nullptr;
}

bool open_users_file_for_reading()
{
    users.users_file = open_board_file(USERS_FILE_NAME, true);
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
    flags.flags_file = open_board_file(FLAGS_FILE_NAME, file_mode.read_only);
    return flags.flags_file != nullptr;
}

bool open_flags_file_for_reading()
{
    flags.flags_file = open_board_file(FLAGS_FILE_NAME, true);
    return flags.flags_file != nullptr;
}

bool create_flags_file()
{
    const int like = users.users_file != nullptr ? fio_descriptor(users.users_file) : -1;
    if (!make_new_file(new_flags, FLAGS_FILE_NAME, like)) return false;
    flags.flags_file = fio_stream_fd(new_flags.fd, "r+b");
    if (flags.flags_file != nullptr) return true;
    const int failure = errno;
    drop_new_file_name(new_flags);
    fio_close_fd(new_flags.fd);
    new_flags = {};
    errno = failure;
    return false;
}

FlagsPlacing place_flags_file(bool written)
{
    if (!written || flags.flags_file == nullptr) {
        drop_new_file_name(new_flags);
        close_flags_stream();
        new_flags = {};
        return FlagsPlacing::failed;
    }
    // The link is exclusive: a FLAGS.BBS that is there (another start's, or one that failed to
    // open) is never written over.
    const NewFileNaming naming = name_new_file(new_flags, FLAGS_FILE_NAME);
    int failure = errno;
    if (naming == NewFileNaming::named) {
        if (fio_sync_dir() == 0) return FlagsPlacing::placed;
        failure = errno;
        fio_remove(FLAGS_FILE_NAME);
    }
    close_flags_stream();
    new_flags = {};
    // The caller reports why: the error of the link or of the sync, not of the clean-up.
    errno = failure;
    return naming == NewFileNaming::exists     ? FlagsPlacing::exists
           : naming == NewFileNaming::replaced ? FlagsPlacing::replaced
                                               : FlagsPlacing::failed;
}

FlagsPlacing reopen_flags_file()
{
    if (flags.flags_file == nullptr) return FlagsPlacing::failed;
    // Opened again by its name, never through a link, and taken only when the name still leads
    // to the file just made; on failure the creation's stream is closed as well.
    std::FILE* reopened = open_data_file(FLAGS_FILE_NAME, false, O_CLOEXEC | O_NOFOLLOW, false);
    int failure = errno;
    bool replaced = false;
    if (reopened != nullptr) {
        FioFileState state;
        const bool known = fio_file_state(fio_descriptor(reopened), &state) == 0;
        failure = errno;
        replaced = known && (state.device != new_flags.device || state.inode != new_flags.inode);
        if (!known || replaced) {
            fio_close(reopened);
            reopened = nullptr;
        }
    }
    close_flags_stream();
    new_flags = {};
    flags.flags_file = reopened;
    errno = failure;
    return reopened != nullptr ? FlagsPlacing::placed
           : replaced          ? FlagsPlacing::replaced
                               : FlagsPlacing::failed;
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
    // First: the mark that tells other ufedits this one has the board open.
    close_board_share();
    if (users.users_file != nullptr) fio_close(users.users_file);
    users.users_file = nullptr;
    if (flags.flags_file != nullptr) fio_close(flags.flags_file);
    flags.flags_file = nullptr;
}
