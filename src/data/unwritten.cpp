// USERS.BBS.unwritten: the unwritten changes saved at the end of a session, restored at the next.
#include "data/unwritten.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/file_io.hpp"
#include "data/flags.hpp"
#include "data/history.hpp"
#include "data/user_names.hpp"
#include "data/users.hpp"
#include "kit/process.hpp"

namespace {

constexpr char MAGIC[8] = {'U', 'F', 'U', 'N', 'W', 'R', '0', '1'};
// Magic, user count at 8, entry count at 12, name mask at 16, flag names from 20, then the
// set/reset choices and two dirty bytes.
constexpr std::size_t HEAD_BYTES = 8 + 4 + 4 + 4 + FLAGS_FILE_SIZE + FLAG_COUNT + 2;
// restore_user reads an entry by fixed offsets: index 0, name hash 4, flags 12, level 16, mark 18,
// touched flags 19, touched level 23. A changed field here moves them.
constexpr std::size_t ENTRY_BYTES = 4 + 8 + FLAG_GROUPS + 2 + 1 + FLAG_GROUPS + 1;
constexpr std::size_t HASH_BYTES = 8;
constexpr std::size_t OUT_BUFFER = 64 * 1024;

// Buffered output with a running FNV-1a hash; after the first failed write `ok` stays false and
// nothing more is written.
struct Out {
    int fd = -1;
    long offset = 0;
    bool ok = true;
    uint64_t hash = 0xcbf29ce484222325ULL;
    std::size_t used = 0;
    uint8_t bytes[OUT_BUFFER];
};

// A short write continues where it stopped. The buffer is emptied even after a failure, so later
// puts still fit.
void flush(Out& out)
{
    for (std::size_t done = 0; out.ok && done < out.used;) {
        const long n = fio_pwrite(out.fd, out.bytes + done, out.used - done, out.offset);
        if (n <= 0) out.ok = false;
        else {
            done += std::size_t(n);
            out.offset += n;
        }
    }
    out.used = 0;
}

// One piece may be at most OUT_BUFFER long, because it is copied whole once the buffer has been
// flushed.
void put(Out& out, const void* data, std::size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t k = 0; k < n; ++k) out.hash = (out.hash ^ p[k]) * 0x100000001b3ULL;
    if (out.used + n > OUT_BUFFER) flush(out);
    std::memcpy(out.bytes + out.used, p, n);
    out.used += n;
}

void put_u32(Out& out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(out, b, 4);
}

void put_u64(Out& out, uint64_t v)
{
    put_u32(out, uint32_t(v));
    put_u32(out, uint32_t(v >> 32));
}

// Little-endian: 2C 01 00 00 gives 300. The top byte is widened before its shift, since as an int
// 0x80 or more would reach the sign bit.
uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
uint64_t get_u64(const uint8_t* p) { return get_u32(p) | uint64_t(get_u32(p + 4)) << 32; }

uint64_t hash_of(const uint8_t* p, std::size_t n)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t k = 0; k < n; ++k) hash = (hash ^ p[k]) * 0x100000001b3ULL;
    return hash;
}

bool has_change(int i) { return (users.mark_table[i] & MARK_CHANGED) != 0 || touched_any(user_touch(i)); }

// A bit per flag name that memory holds other than FLAGS.BBS does now; all of them when the
// file cannot be read.
uint32_t changed_names()
{
    if (!flags.flags_dirty) return 0;
    char file[FLAG_COUNT][FLAG_NAME_SIZE];
    if (flags.flags_file == nullptr || fio_pread(flags.flags_file, file, sizeof file, 0) != long(sizeof file))
        return ~uint32_t(0);
    // Bit f stands for name f, so FLAG_COUNT must not exceed 32.
    uint32_t mask = 0;
    for (int f = 0; f < FLAG_COUNT; ++f)
        if (std::memcmp(file[f], flags.flag_names[f], FLAG_NAME_SIZE) != 0) mask |= uint32_t(1) << f;
    return mask;
}

bool write_file(Out& out)
{
    // The entry count stands ahead of the entries, so they are counted in a pass of their own;
    // both passes must use the same has_change test.
    uint32_t entries = 0;
    for (int i = 0; i <= users.last_user; ++i) entries += has_change(i) ? 1 : 0;
    put(out, MAGIC, sizeof MAGIC);
    put_u32(out, uint32_t(users.last_user + 1));
    put_u32(out, entries);
    put_u32(out, changed_names());
    put(out, flags.flag_names, FLAGS_FILE_SIZE);
    put(out, flags.set_reset, FLAG_COUNT);
    const uint8_t dirty[2] = {uint8_t(users.users_dirty != 0), uint8_t(flags.flags_dirty != 0)};
    put(out, dirty, 2);
    for (int i = 0; i <= users.last_user; ++i) {
        if (!has_change(i)) continue;
        const UserState s = user_state(i);
        put_u32(out, uint32_t(i));
        put_u64(out, name_hash(user_record_at(i)));
        put(out, s.flags, FLAG_GROUPS);
        const uint8_t level[2] = {uint8_t(uint16_t(s.level)), uint8_t(uint16_t(s.level) >> 8)};
        put(out, level, 2);
        put(out, &s.mark, 1);
        put(out, s.touch.flags, FLAG_GROUPS);
        put(out, &s.touch.level, 1);
    }
    // Taken before its own eight bytes pass through put, so it covers only the body, just as
    // well_formed recomputes it.
    const uint64_t hash = out.hash;
    put_u64(out, hash);
    flush(out);
    return out.ok;
}

void remove_file()
{
    // Resetting `unwritten` also clears from_file, so a later call does not remove a file this
    // session did not restore.
    if (fio_remove(UNWRITTEN_FILE) == 0) fio_sync_dir();
    unwritten = {};
}

void remove_when_all_written()
{
    if (unwritten.from_file && !unwritten.users_pending && !unwritten.flags_pending) remove_file();
}

// The whole file, when it is the effective user's own regular file that nobody else may write.
UnwrittenResult read_trusted(std::vector<uint8_t>& bytes)
{
    errno = 0;
    // A symbolic link makes the open fail, and O_NONBLOCK keeps a FIFO under this name from
    // hanging the start.
    const int fd = fio_open_fd(UNWRITTEN_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return errno == ENOENT ? UNWRITTEN_NONE : UNWRITTEN_UNTRUSTED;
    FioFileState st;
    UnwrittenResult result = UNWRITTEN_RESTORED;
    // The state comes from the open descriptor, so it describes the very file that is read. Mode
    // 0644 passes; 0664 leaves 020 under the mask and is refused.
    if (fio_file_state(fd, &st) != 0) result = UNWRITTEN_UNREADABLE;
    else if (!st.regular || st.owner != effective_user_id() || (st.mode & 022) != 0)
        result = UNWRITTEN_UNTRUSTED;
    else if (st.size < long(HEAD_BYTES + HASH_BYTES)) result = UNWRITTEN_UNREADABLE;
    if (result == UNWRITTEN_RESTORED) {
        bytes.resize(std::size_t(st.size));
        // Reads may come back short; one that yields nothing before the expected size means the
        // file shrank or failed.
        for (std::size_t got = 0; got < bytes.size();) {
            const long n = fio_pread(fd, bytes.data() + got, bytes.size() - got, long(got));
            if (n <= 0) {
                result = UNWRITTEN_UNREADABLE;
                break;
            }
            got += std::size_t(n);
        }
    }
    fio_close_fd(fd);
    return result;
}

// Needs at least the head and the hash, which read_trusted has checked. The exact size match keeps
// restore_unwritten's walk over the entries inside the buffer.
bool well_formed(const std::vector<uint8_t>& bytes)
{
    if (std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return false;
    const uint32_t entries = get_u32(bytes.data() + 12);
    if (bytes.size() != HEAD_BYTES + std::size_t(entries) * ENTRY_BYTES + HASH_BYTES) return false;
    const std::size_t body = bytes.size() - HASH_BYTES;
    return hash_of(bytes.data(), body) == get_u64(bytes.data() + body);
}

// User i's saved state merged into the record as the file holds it now: the touched fields take
// the saved values, the rest stays the board's.
void restore_user(int i, const uint8_t* e)
{
    const UserState before = user_state(i);
    UserState s = before;
    UserTouch touch;
    std::memcpy(touch.flags, e + 19, FLAG_GROUPS);
    touch.level = e[23] != 0 ? 1 : 0;
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        // With 1100 in the record, 1010 saved and 0110 touched, 1000 stays and 0010 comes in:
        // 1010.
        s.flags[g] = uint8_t((s.flags[g] & ~touch.flags[g]) | (e[12 + g] & touch.flags[g]));
        s.touch.flags[g] |= touch.flags[g];
    }
    if (touch.level) {
        s.level = int16_t(uint16_t(e[16] | e[17] << 8));
        s.touch.level = 1;
    }
    // Marks are joined, not replaced, and unknown bits are dropped. MARK_CHANGED is always set, so
    // has_change picks this user again if the session ends unwritten.
    s.mark = uint8_t((s.mark | e[18]) & (MARK_ON | MARK_CHANGED | MARK_PREVIOUS)) | MARK_CHANGED;
    restore_user_state(i, s);
    history_note_user(i, before);
}

}  // namespace

bool save_unwritten()
{
    if (!users.users_dirty && !flags.flags_dirty) return true;
    // The file this session restored is its own; any other stands in the way and is kept. The
    // changes then go under a name of this process's own, so that they are never lost; the next
    // start does not look there (the manual says how to put it back).
    if (unwritten.from_file) fio_remove(UNWRITTEN_FILE);
    // O_EXCL makes the open fail with EEXIST instead of truncating a file already there.
    constexpr int MAKE = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = fio_open_fd(UNWRITTEN_FILE, MAKE, 0600);
    if (fd < 0 && errno == EEXIST) {
        char aside[64];
        std::snprintf(aside, sizeof aside, "%s.%ld", UNWRITTEN_FILE, process_id());
        fd = fio_open_fd(aside, MAKE, 0600);
    }
    if (fd < 0) return false;
    static Out out;  // the buffer is not taken from the heap on the way out
    out = {};
    out.fd = fd;
    bool ok = write_file(out);
    // Each call stands left of `&& ok`, so the sync, the close and the folder sync run even after
    // an earlier failure.
    ok = fio_sync(fd) == 0 && ok;
    ok = fio_close_fd(fd) == 0 && ok;
    ok = fio_sync_dir() == 0 && ok;
    return ok;
}

UnwrittenRestore restore_unwritten()
{
    UnwrittenRestore r;
    std::vector<uint8_t> bytes;
    r.result = read_trusted(bytes);
    if (r.result != UNWRITTEN_RESTORED) return r;
    if (!well_formed(bytes)) {
        r.result = UNWRITTEN_UNREADABLE;
        return r;
    }
    const uint32_t entries = get_u32(bytes.data() + 12);
    const uint32_t names = get_u32(bytes.data() + 16);
    const uint8_t* saved_names = bytes.data() + 20;
    const uint8_t* saved_choices = saved_names + FLAGS_FILE_SIZE;
    // Everything restored is gathered between history_begin and history_end as one step.
    history_begin(UNWRITTEN_STEP_NAME, ENTRY_WHOLE);
    const uint8_t* e = bytes.data() + HEAD_BYTES;
    for (uint32_t k = 0; k < entries; ++k, e += ENTRY_BYTES) {
        const uint32_t index = get_u32(e);
        if (index > uint32_t(users.last_user)) ++r.gone;
        else if (name_hash(user_record_at(int(index))) != get_u64(e + 4)) ++r.other_user;
        else {
            restore_user(int(index), e);
            ++r.restored;
        }
    }
    for (int f = 0; f < FLAG_COUNT; ++f) {
        if ((names >> f & 1) == 0) continue;
        char before[FLAG_NAME_SIZE];
        std::memcpy(before, flags.flag_names[f], FLAG_NAME_SIZE);
        std::memcpy(flags.flag_names[f], saved_names + f * FLAG_NAME_SIZE, FLAG_NAME_SIZE);
        // The saved bytes may lack a terminator, so one is forced at the last place.
        flags.flag_names[f][FLAG_NAME_MAX] = '\0';
        history_note_name(f, before);
        flags.flags_dirty = 1;
        r.names = true;
    }
    char choices[FLAG_COUNT];
    std::memcpy(choices, flags.set_reset, FLAG_COUNT);
    for (int f = 0; f < FLAG_COUNT; ++f) {
        const char c = char(saved_choices[f]);
        // Any character other than S or R becomes a blank. The masks are derived only after all
        // choices are in.
        flags.set_reset[f] = c == 'S' || c == 'R' ? c : ' ';
    }
    derive_masks();
    history_note_choices(choices);
    history_end();
    unwritten.from_file = true;
    // Only what was really restored is awaited. If every entry was gone or another user's and no
    // name changed, the file is removed at once.
    unwritten.users_pending = r.restored > 0;
    unwritten.flags_pending = r.names;
    remove_when_all_written();
    return r;
}

// Users and flags are written separately; the file goes only when neither is pending, so whichever
// finishes last removes it.
void unwritten_users_written()
{
    unwritten.users_pending = false;
    remove_when_all_written();
}

void unwritten_flags_written()
{
    unwritten.flags_pending = false;
    remove_when_all_written();
}

// Removes the file even with changes pending, but only one this session restored.
void drop_unwritten_file()
{
    if (unwritten.from_file) remove_file();
}
