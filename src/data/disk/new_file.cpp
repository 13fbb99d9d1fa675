#include "data/disk/new_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <random>

#include "data/file_io.hpp"
#include "kit/process.hpp"

namespace {

constexpr int NEW_FILE_MODE = 0600;
constexpr unsigned PERMISSION_BITS = 0777;
constexpr int NAME_TRIES = 8;  // a private name taken (by chance or on purpose): another one

// `base`.<process id>.<random>: unique to this process, and not to be guessed ahead.
std::string private_name(const char* base)
{
    static std::random_device random;
    static const char HEX[] = "0123456789abcdef";
    std::string name = std::string(base) + "." + std::to_string(process_id()) + ".";
    for (int k = 0; k < 4; ++k) {
        const unsigned bits = random();
        for (int shift = 0; shift < 32; shift += 4) name += HEX[(bits >> shift) & 0xF];
    }
    return name;
}

int open_without_name() { return fio_open_fd(".", O_TMPFILE | O_RDWR | O_CLOEXEC, NEW_FILE_MODE); }

int open_private_name(NewFile& file, const char* base)
{
    for (int k = 0; k < NAME_TRIES; ++k) {
        file.private_name = private_name(base);
        const int fd = fio_open_fd(file.private_name.c_str(),
                                   O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Only where the process may: as another user, root's file keeps root's own (fchown refuses),
// the group is taken where the process belongs to it, and the bits are always the owner's to set.
void take_owner_and_mode(const NewFile& file, const FioFileState& made, int like)
{
    FioFileState model;
    if (fio_file_state(like, &model) != 0) return;
    if (fio_owner_fd(file.fd, model.owner, model.group) != 0) fio_owner_fd(file.fd, made.owner, model.group);
    fio_mode_fd(file.fd, model.mode & PERMISSION_BITS);
}

// Whether `name` itself (not followed) is the new file.
bool names_new_file(const NewFile& file, const char* name)
{
    FioFileState named;
    return fio_name_state(name, &named) == 0 && !named.symlink && named.device == file.device &&
           named.inode == file.inode;
}

}  // namespace

bool make_new_file(NewFile& file, const char* base, int like)
{
    file = {};
    file.fd = open_without_name();
    // A file system (or a system) that cannot make a file without a name: a private one.
    if (file.fd < 0) file.fd = open_private_name(file, base);
    if (file.fd < 0) {
        file.private_name.clear();
        return false;
    }
    FioFileState made;
    if (fio_file_state(file.fd, &made) != 0) {
        const int failure = errno;
        drop_new_file_name(file);
        fio_close_fd(file.fd);
        file = {};
        errno = failure;
        return false;
    }
    file.device = made.device;
    file.inode = made.inode;
    take_owner_and_mode(file, made, like);
    return true;
}

NewFileNaming name_new_file(NewFile& file, const char* name)
{
    int linked = fio_link_fd(file.fd, name);
    const bool by_name = linked != 0 && (errno == ENOENT || errno == EPERM) && !file.private_name.empty();
    if (by_name) linked = fio_link(file.private_name.c_str(), name);
    const int failure = errno;
    NewFileNaming naming = linked == 0         ? NewFileNaming::named
                           : failure == EEXIST ? NewFileNaming::exists
                                               : NewFileNaming::failed;
    // Linked by its private name, the name leads to whatever was put under that one meanwhile:
    // then it is taken back.
    if (naming == NewFileNaming::named && by_name && !names_new_file(file, name)) {
        fio_remove(name);
        naming = NewFileNaming::replaced;
    }
    drop_new_file_name(file);
    errno = failure;
    return naming;
}

void drop_new_file_name(NewFile& file)
{
    if (!file.private_name.empty()) fio_remove(file.private_name.c_str());
    file.private_name.clear();
}
