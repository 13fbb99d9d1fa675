// F5: USERS.BBS read again beside the running board, and the watch of its name.
#include "data/disk/reload.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/disk/files.hpp"
#include "data/disk/unwritten.hpp"
#include "data/file_io.hpp"
#include "data/history/history.hpp"
#include "data/table/record_bytes.hpp"
#include "data/table/user_match.hpp"
#include "data/table/user_names.hpp"
#include "data/table/users.hpp"
#include "data/table_memory.hpp"

namespace {

const char USERS_NAME[] = "USERS.BBS";

void free_made(NewUserTables& t)
{
    std::free(t.marks);
    std::free(t.touches);
    std::free(t.file_fields);
    table_memory_release(t.records, t.records_size);
    t = {};
}

bool allocate_made(NewUserTables& t, long length)
{
    const int count = int(length / USER_RECORD_SIZE);
    t.records_size = std::size_t(length) + USER_RECORD_SIZE;
    t.records = table_memory_allocate(t.records_size);
    if (t.records == nullptr) t.records_size = 0;
    t.marks = static_cast<uint8_t*>(std::calloc(std::size_t(count), 1));
    t.touches = static_cast<UserTouch*>(std::calloc(std::size_t(count), sizeof(UserTouch)));
    t.file_fields = static_cast<UserFileFields*>(std::calloc(std::size_t(count), sizeof(UserFileFields)));
    t.last_user = count - 1;
    return t.records != nullptr && t.marks != nullptr && t.touches != nullptr && t.file_fields != nullptr;
}

// User i as the file held it when memory last read or wrote it: memory's record with the file
// fields in place of the changeable ones.
void file_view(int i, uint8_t* out)
{
    std::memcpy(out, user_record_at(i), USER_RECORD_SIZE);
    const UserFileFields& f = users.file_fields[i];
    std::memcpy(out + FLAG_BYTES_OFFSET, f.flags, FLAG_GROUPS);
    put_level(out, f.level);
}

// The touched fields of old user i put over the file's record.
void merge_touched(int i, uint8_t* fresh)
{
    const uint8_t* old = user_record_at(i);
    const UserTouch& touch = user_touch(i);
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        uint8_t& byte = fresh[FLAG_BYTES_OFFSET + g];
        byte = uint8_t((byte & ~touch.flags[g]) | (old[FLAG_BYTES_OFFSET + g] & touch.flags[g]));
    }
    if (touch.level != 0) std::memcpy(fresh + SECURITY_OFFSET, old + SECURITY_OFFSET, 2);
}

// Records [0, count) of USERS.BBS at their offsets; false when the file ends before them or a read fails.
bool read_records(uint8_t* dest, int count)
{
    const std::size_t total = std::size_t(count) * USER_RECORD_SIZE;
    std::size_t done = 0;
    errno = 0;
    while (done < total) {
        const long got = fio_pread(users.users_file, dest + done, total - done, long(done));
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

bool has_change(int i) { return (users.mark_table[i] & MARK_CHANGED) != 0 || touched_any(user_touch(i)); }

// The undo steps name users by index: once users moved or went they would change the wrong ones.
void forget_history()
{
    history.steps.clear();
    history.done = 0;
    history.bytes = 0;
    history.join_open = false;
    history.forgotten = true;
}

}  // namespace

void users_watch_note()
{
    FioFileState s;
    users_watch.known = fio_name_state(USERS_NAME, &s) == 0;
    users_watch.device = s.device;
    users_watch.inode = s.inode;
    users_watch.size = s.size;
    users_watch.change_ns = s.change_ns;
}

bool users_watch_check()
{
    if (users_watch.changed) return false;
    FioFileState s;
    if (fio_name_state(USERS_NAME, &s) != 0) return false;
    if (!users_watch.known) {
        users_watch_note();
        return false;
    }
    if (s.device == users_watch.device && s.inode == users_watch.inode && s.size == users_watch.size &&
        s.change_ns == users_watch.change_ns)
        return false;
    users_watch.changed = true;
    return true;
}

ReloadReport reload_users(int follow)
{
    ReloadReport r;
    std::FILE* const old_stream = users.users_file;
    FioFileState named, open;
    if (old_stream == nullptr || fio_name_state(USERS_NAME, &named) != 0 ||
        fio_file_state(old_stream, &open) != 0) {
        r.error = errno;
        return r;
    }
    if (named.device != open.device || named.inode != open.inode) {
        // Another file under the name: opened with start-up's checks, the old one kept till the end.
        users.users_file = nullptr;
        if (!open_users_file()) {
            r.error = errno;
            users.users_file = old_stream;
            return r;
        }
        r.replaced = true;
    }
    const auto give_up = [&](int error, NewUserTables* t) {
        if (t != nullptr) free_made(*t);
        if (r.replaced) {
            fio_close(users.users_file);
            users.users_file = old_stream;
        }
        r.replaced = false;
        r.error = error;
        r.result = ReloadReport::FAILED;
        return r;
    };
    // The descriptor's size and reads at offsets: a stream could hand back bytes it buffered
    // before the board wrote.
    FioFileState now_open;
    const long length = fio_file_state(users.users_file, &now_open) == 0 ? now_open.size : -1;
    // A file of no whole record is not taken for the board's users.
    if (length < USER_RECORD_SIZE) return give_up(length < 0 ? errno : 0, nullptr);
    NewUserTables t;
    if (!allocate_made(t, length)) return give_up(ENOMEM, &t);
    const int count = t.last_user + 1;
    if (!read_records(t.records, count)) return give_up(errno, &t);
    for (int j = 0; j < count; ++j) {
        const uint8_t* fresh = record_in(t.records, j);
        std::memcpy(t.file_fields[j].flags, fresh + FLAG_BYTES_OFFSET, FLAG_GROUPS);
        t.file_fields[j].level = level_of(fresh);
    }

    // Each user memory holds, found in the file; its marks, touches and touched fields go along.
    const int old_count = users.last_user + 1;
    NameIndex names(t.records, count);
    std::vector<uint8_t> taken(std::size_t(count), 0);
    std::vector<int> now(std::size_t(old_count), -1);
    std::vector<LostUser> lost;
    uint8_t before[USER_RECORD_SIZE];
    int found = 0;
    for (int i = 0; i < old_count; ++i) {
        const uint64_t hash = name_hash(user_record_at(i));
        bool by_name = false;
        int j = user_now(uint32_t(i), hash, names, by_name);
        if (j >= 0 && taken[std::size_t(j)] != 0) j = -1;
        if (j < 0) {
            ++r.gone;
            if (has_change(i)) lost.push_back(LostUser{uint32_t(i), hash, user_state(i)});
            continue;
        }
        now[std::size_t(i)] = j;
        taken[std::size_t(j)] = 1;
        ++found;
        r.moved += j != i;
        uint8_t* fresh = record_in(t.records, j);
        file_view(i, before);
        r.changed += std::memcmp(before, fresh, USER_RECORD_SIZE) != 0;
        merge_touched(i, fresh);
        t.marks[j] = users.mark_table[i];
        t.touches[j] = user_touch(i);
    }
    r.added = count - found;
    if (!r.replaced && r.added == 0 && r.gone == 0 && r.moved == 0 && r.changed == 0) {
        free_made(t);
        users_watch_note();
        users_watch.changed = false;
        r.result = ReloadReport::NOTHING_CHANGED;
        r.followed = follow;
        return r;
    }
    // Changes of users no longer there are kept for a later start, or nothing is re-read.
    r.lost_changes = int(lost.size());
    if (!lost.empty() && !file_mode.read_only) {
        if (!keep_lost_users(lost)) return give_up(errno, &t);
        r.lost_kept = true;
    }
    if (r.moved != 0 || r.gone != 0) {
        r.history_dropped = !history.steps.empty();
        forget_history();
    }
    // The restored changes follow their users too.
    std::vector<RestoredUser> restored;
    for (RestoredUser u : unwritten.users) {
        if (u.index < 0 || u.index >= old_count || now[std::size_t(u.index)] < 0) continue;
        u.index = now[std::size_t(u.index)];
        restored.push_back(u);
    }
    std::sort(restored.begin(), restored.end(),
              [](const RestoredUser& a, const RestoredUser& b) { return a.index < b.index; });
    unwritten.users = std::move(restored);
    r.followed = follow >= 0 && follow < old_count ? now[std::size_t(follow)] : -1;

    adopt_user_tables(t);
    set_history_budget(length);
    users.users_dirty = 0;
    for (int j = 0; j < count; ++j)
        if (has_change(j)) {
            users.users_dirty = 1;
            break;
        }
    if (r.replaced) fio_close(old_stream);
    users_watch_note();
    users_watch.changed = false;
    ++users_watch.reloads;
    r.result = ReloadReport::RELOADED;
    return r;
}
