// The folders and names of the kept changes, and the making of a kept file (see kept_folders.hpp).
#include "data/disk/kept_folders.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "data/file_io.hpp"
#include "data/table/record_bytes.hpp"
#include "kit/process.hpp"

namespace {

// Has no group or other bits, so a folder made with it passes the mode test in own_private_folder.
constexpr unsigned PRIVATE_FOLDER = 0700;
// Bounds the search for a private name and for the final one alike; only a name already taken
// (EEXIST) leads to another try.
constexpr int NAME_TRIES = 8;
// Made under this name until whole (when the system cannot make a file without one): never
// taken for a kept file.
constexpr const char* MAKING = "USERS.BBS.unwritten-new";

// Each word gives eight digits, its lowest four bits first, so random_hex(2) gives sixteen.
std::string random_hex(int words)
{
    static std::random_device random;
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (int k = 0; k < words; ++k) {
        const unsigned bits = random();
        for (int shift = 0; shift < 32; shift += 4) text += HEX[(bits >> shift) & 0xF];
    }
    return text;
}

// <folder>/<lead><base>.<pid>.<random>, or without the folder for the board folder.
std::string own_name(const std::string& folder, const std::string& lead, const char* base)
{
    std::string name = lead + base + "." + std::to_string(process_id()) + "." + random_hex(2);
    return folder.empty() ? name : folder + "/" + name;
}

// Looks at the name itself, so a link is refused wherever it leads. The mode test wants no group
// or other bit: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and fails.
bool own_private_folder(const char* path)
{
    FioFileState st;
    return fio_name_state(path, &st) == 0 && !st.symlink && !st.regular && st.owner == effective_user_id() &&
           (st.mode & 077) == 0;
}

// An empty folder stands for the board folder, here as in own_name and start_file.
int sync_folder(const std::string& folder)
{
    if (folder.empty()) return fio_sync_dir();
    const int fd = fio_open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int synced = fio_sync(fd);
    fio_close_fd(fd);
    return synced;
}

struct Making {
    int fd = -1;
    std::string private_name;  // empty: made without a name
};

// On success the caller owns the descriptor and, where private_name is set, a name on the disk
// that it has to remove.
bool start_file(const std::string& folder, const std::string& lead, Making& m)
{
    m.fd = fio_open_fd(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    for (int k = 0; m.fd < 0 && k < NAME_TRIES; ++k) {
        m.private_name = own_name(folder, lead, MAKING);
        m.fd =
            fio_open_fd(m.private_name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
        if (m.fd < 0 && errno != EEXIST) break;
    }
    // The last name tried may be another file's, so it must not stay behind as ours.
    if (m.fd < 0) m.private_name.clear();
    return m.fd >= 0;
}

// Device and inode are compared together, since an inode number is unique only within its device.
bool same_identity(const char* path, const FioFileState& file)
{
    FioFileState named;
    return fio_name_state(path, &named) == 0 && !named.symlink && named.device == file.device &&
           named.inode == file.inode;
}

// The whole file given a free name of this run's own.
bool name_file(const std::string& folder, const std::string& lead, Making& m, const FioFileState& made,
               std::string& name)
{
    for (int k = 0; k < NAME_TRIES; ++k) {
        name = own_name(folder, lead, UNWRITTEN_FILE);
        int linked = fio_link_fd(m.fd, name.c_str());
        // errno is read here, before the second link can overwrite it; the EEXIST test below then
        // speaks of whichever link ran last.
        const bool by_name = linked != 0 && (errno == ENOENT || errno == EPERM) && !m.private_name.empty();
        if (by_name) linked = fio_link(m.private_name.c_str(), name.c_str());
        if (linked == 0) {
            // Linked by the private name: the name leads to whatever that one held by then.
            if (!by_name || same_identity(name.c_str(), made)) return true;
            fio_remove(name.c_str());
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Either a whole, synced file stands under its final name and `placed` is filled, or false comes
// back and `placed` is untouched.
bool place_in(const std::string& folder, const std::string& lead, KeptWriter write, void* context,
              PlacedFile& placed)
{
    Making m;
    if (!start_file(folder, lead, m)) return false;
    FioFileState made;
    std::string name;
    // The order matters: each step runs only if the one before succeeded, so no final name is
    // tried before the contents are written and synced.
    bool ok = fio_file_state(m.fd, &made) == 0 && write(m.fd, context) && fio_sync(m.fd) == 0 &&
              name_file(folder, lead, m, made, name);
    // Goes on success too: the file lives on under its final name.
    if (!m.private_name.empty()) fio_remove(m.private_name.c_str());
    // The close stands first in the condition so that it runs even after a failure.
    ok = fio_close_fd(m.fd) == 0 && ok;
    // A name that leads to a file not known to be whole is taken back.
    if (ok && sync_folder(folder) != 0) ok = false;
    if (!ok) {
        // After eight taken names `name` still holds the last one, which is another file's; the
        // identity test keeps that from being removed.
        if (!name.empty() && same_identity(name.c_str(), made)) fio_remove(name.c_str());
        return false;
    }
    placed.where = {name, !folder.empty()};
    placed.device = made.device;
    placed.inode = made.inode;
    return true;
}

// Borrows the caller's strings and vector, which must outlive the listing.
struct Listing {
    const std::string* folder;
    const std::string* lead;
    std::vector<KeptPath>* paths;
};

void take_name(const char* name, void* context)
{
    auto& l = *static_cast<Listing*>(context);
    const std::string kept = *l.lead + UNWRITTEN_FILE;
    if (std::strncmp(name, kept.c_str(), kept.size()) != 0) return;
    // The prefix matched in full, so this index is at most the terminator. With an empty lead,
    // USERS.BBS.unwritten.12.ab has '.' here and is taken; USERS.BBS.unwritten-new.12.ab has '-'
    // and is not.
    const char after = name[kept.size()];
    if (after != '\0' && after != '.') return;
    if (l.folder->empty()) l.paths->push_back({name, false});
    else l.paths->push_back({*l.folder + "/" + name, true});
}

}  // namespace

// Made from the folder's path text alone, so a later run finds its files only while the path, the
// hash and this format stay the same.
std::string board_folder_key()
{
    const std::string folder = working_folder();
    const uint64_t hash = fnv1a(FNV_START, folder.data(), folder.size());
    static const char HEX[] = "0123456789abcdef";
    std::string key = "board-";
    for (int shift = 60; shift >= 0; shift -= 4) key += HEX[(hash >> shift) & 0xF];
    return key;
}

std::string kept_state_folder(bool make)
{
    const std::string home = user_state_home();
    if (home.empty()) return "";
    const std::string folder = home + "/ufedit";
    // For /h/u/ufedit the prefixes are /h, /h/u and the whole path; starting at 1 skips the empty
    // one before the leading slash. Results are ignored, as the check below decides.
    if (make) {
        // Each missing folder on the way, as the operator's own.
        for (std::size_t at = 1; at <= folder.size(); ++at)
            if (at == folder.size() || folder[at] == '/')
                fio_make_folder(folder.substr(0, at).c_str(), PRIVATE_FOLDER);
    }
    return own_private_folder(folder.c_str()) ? folder : "";
}

std::vector<KeptPath> kept_file_paths()
{
    std::vector<KeptPath> paths;
    const std::string board, none;
    Listing in_board{&board, &none, &paths};
    fio_list_names(".", take_name, &in_board);
    const std::string state = kept_state_folder(false);
    if (!state.empty()) {
        const std::string lead = board_folder_key() + ".";
        Listing in_state{&state, &lead, &paths};
        fio_list_names(state.c_str(), take_name, &in_state);
    }
    return paths;
}

// `write` may be called twice, the second time on a fresh file, so it must be able to start over
// from the same context.
bool place_kept_file(KeptWriter write, void* context, PlacedFile& placed)
{
    if (place_in("", "", write, context, placed)) return true;
    const std::string state = kept_state_folder(true);
    return !state.empty() && place_in(state, board_folder_key() + ".", write, context, placed);
}

void remove_kept_file(const KeptPath& where, unsigned long long device, unsigned long long inode)
{
    FioFileState file;
    file.device = device;
    file.inode = inode;
    if (!same_identity(where.path.c_str(), file) || fio_remove(where.path.c_str()) != 0) return;
    if (!where.in_state_folder) {
        fio_sync_dir();
        return;
    }
    // Cuts at the last slash, which own_name and take_name put between folder and name.
    sync_folder(where.path.substr(0, where.path.rfind('/')));
}
