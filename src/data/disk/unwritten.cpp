// The unwritten changes kept at the end of a run and restored at the next (see unwritten.hpp).
#include "data/disk/unwritten.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "data/file_io.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/record_bytes.hpp"
#include "data/table/user_names.hpp"
#include "kit/process.hpp"

namespace {

static_assert(FLAG_COUNT == 32 && FLAG_NAME_SIZE == 31, "the state's name arrays");

constexpr char MAGIC_V1[8] = {'U', 'F', 'U', 'N', 'W', 'R', '0', '1'};
constexpr char MAGIC[8] = {'U', 'F', 'U', 'N', 'W', 'R', '0', '2'};
constexpr std::size_t HEAD_V1 = 8 + 4 + 4 + 4 + FLAGS_FILE_SIZE + FLAG_COUNT + 2;
constexpr std::size_t ENTRY_V1 = 4 + 8 + FLAG_GROUPS + 2 + 1 + FLAG_GROUPS + 1;
constexpr std::size_t HEAD_BYTES =
    8 + 4 + 4 + 4 + 8 + 4 + FLAGS_FILE_SIZE + FLAG_COUNT + 2 + 8 * FLAG_COUNT + 8;
constexpr std::size_t ENTRY_BYTES = ENTRY_V1 + 8;
constexpr std::size_t HASH_BYTES = 8;
constexpr std::size_t OUT_BUFFER = 64 * 1024;
// The choices' time in a file that holds none (what is left of one whose users were not found).
constexpr long long NO_CHOICES = -1;

struct Out {
    int fd = -1;
    long offset = 0;
    bool ok = true;
    uint64_t hash = FNV_START;
    std::size_t used = 0;
    uint8_t bytes[OUT_BUFFER];
};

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

void put(Out& out, const void* data, std::size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    out.hash = fnv1a(out.hash, p, n);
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

uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
uint64_t get_u64(const uint8_t* p) { return get_u32(p) | uint64_t(get_u32(p + 4)) << 32; }

// What a kept file holds, read and checked.
struct KeptChanges {
    KeptPath where;
    unsigned long long device = 0, inode = 0;
    long long saved = 0;
    long pid = 0;
    uint32_t names_mask = 0;
    char names[FLAG_COUNT][FLAG_NAME_SIZE] = {};
    char choices[FLAG_COUNT] = {};
    long long name_time[FLAG_COUNT] = {};
    long long choices_time = 0;
    std::vector<KeptEntry> entries;
};

// A kept file as it is to be written.
struct KeptHead {
    long long saved = 0;
    long pid = 0;
    uint32_t names_mask = 0;
    const char (*names)[FLAG_NAME_SIZE] = nullptr;
    const char* choices = nullptr;
    const long long* name_time = nullptr;
    long long choices_time = 0;
    uint8_t dirty[2] = {};
};

void put_entry(Out& out, const KeptEntry& e)
{
    put_u32(out, e.index);
    put_u64(out, e.hash);
    put(out, e.state.flags, FLAG_GROUPS);
    uint8_t level[LEVEL_BYTES];
    put_level_bytes(level, e.state.level);
    put(out, level, LEVEL_BYTES);
    put(out, &e.state.mark, 1);
    put(out, e.state.touch.flags, FLAG_GROUPS);
    put(out, &e.state.touch.level, 1);
    put_u64(out, uint64_t(e.time));
}

void put_head(Out& out, const KeptHead& h, uint32_t entries)
{
    put(out, MAGIC, sizeof MAGIC);
    put_u32(out, uint32_t(users.last_user + 1));
    put_u32(out, entries);
    put_u32(out, h.names_mask);
    put_u64(out, uint64_t(h.saved));
    put_u32(out, uint32_t(h.pid));
    put(out, h.names, FLAGS_FILE_SIZE);
    put(out, h.choices, FLAG_COUNT);
    put(out, h.dirty, 2);
    for (int f = 0; f < FLAG_COUNT; ++f) put_u64(out, uint64_t(h.name_time[f]));
    put_u64(out, uint64_t(h.choices_time));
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
    uint32_t mask = 0;
    for (int f = 0; f < FLAG_COUNT; ++f)
        if (std::memcmp(file[f], flags.flag_names[f], FLAG_NAME_SIZE) != 0) mask |= uint32_t(1) << f;
    return mask;
}

// When user i's change was made: a restored one not changed since keeps its own time.
long long change_time(int i, long long now)
{
    const auto& list = unwritten.users;
    const auto it = std::lower_bound(list.begin(), list.end(), i,
                                     [](const RestoredUser& u, int index) { return u.index < index; });
    if (it != list.end() && it->index == i && same_state(it->after, user_state(i))) return it->time;
    return now;
}

// The save's writer: memory's unwritten changes.
struct MemorySave {
    Out* out = nullptr;
    long long now = 0;
};

bool write_memory(int fd, void* context)
{
    auto& save = *static_cast<MemorySave*>(context);
    Out& out = *save.out;
    out = {};
    out.fd = fd;
    uint32_t entries = 0;
    for (int i = 0; i <= users.last_user; ++i) entries += has_change(i) ? 1 : 0;
    long long name_time[FLAG_COUNT];
    for (int f = 0; f < FLAG_COUNT; ++f)
        name_time[f] = unwritten.names_restored[f] &&
                               std::memcmp(unwritten.names_after[f], flags.flag_names[f], FLAG_NAME_SIZE) == 0
                           ? unwritten.name_time[f]
                           : save.now;
    KeptHead head;
    head.saved = save.now;
    head.pid = process_id();
    head.names_mask = changed_names();
    head.names = flags.flag_names;
    head.choices = flags.set_reset;
    head.name_time = name_time;
    head.choices_time =
        unwritten.choices_restored && std::memcmp(unwritten.choices_after, flags.set_reset, FLAG_COUNT) == 0
            ? unwritten.choices_time
            : save.now;
    head.dirty[0] = uint8_t(users.users_dirty != 0);
    head.dirty[1] = uint8_t(flags.flags_dirty != 0);
    put_head(out, head, entries);
    for (int i = 0; i <= users.last_user; ++i) {
        if (!has_change(i)) continue;
        KeptEntry e;
        e.index = uint32_t(i);
        e.hash = name_hash(user_record_at(i));
        e.state = user_state(i);
        e.time = change_time(i, save.now);
        put_entry(out, e);
    }
    const uint64_t hash = out.hash;
    put_u64(out, hash);
    flush(out);
    return out.ok;
}

// The writer of a kept file of chosen entries under a head of its own: what is left of a kept
// file (the users that could not be found), or changes that have no user on the board now.
struct EntriesSave {
    Out* out = nullptr;
    KeptHead head;
    const std::vector<KeptEntry>* entries = nullptr;
    const std::vector<uint32_t>* pick = nullptr;  // those of `entries` to write; null: all
};

bool write_entries(int fd, void* context)
{
    auto& save = *static_cast<EntriesSave*>(context);
    Out& out = *save.out;
    out = {};
    out.fd = fd;
    const std::size_t count = save.pick != nullptr ? save.pick->size() : save.entries->size();
    put_head(out, save.head, uint32_t(count));
    for (std::size_t k = 0; k < count; ++k)
        put_entry(out, (*save.entries)[save.pick != nullptr ? (*save.pick)[k] : k]);
    const uint64_t hash = out.hash;
    put_u64(out, hash);
    flush(out);
    return out.ok;
}

Out& out_buffer()
{
    static Out out;  // the buffer is not taken from the heap on the way out
    return out;
}

void remove_record(const KeptRecord& r) { remove_kept_file(r.where, r.device, r.inode); }

void remove_when_all_written()
{
    auto& files = unwritten.files;
    for (auto it = files.begin(); it != files.end();) {
        if (!it->users_pending && !it->names_pending && !it->keep) {
            remove_record(*it);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Reading ----

enum class Found { kept, gone, untrusted, unreadable, too_large };

// The most bytes a kept file of this board can need.
std::size_t size_bound() { return HEAD_BYTES + std::size_t(users.last_user + 1) * ENTRY_BYTES + HASH_BYTES; }

Found read_whole(int fd, std::vector<uint8_t>& bytes)
{
    FioFileState st;
    if (fio_file_state(fd, &st) != 0) return Found::unreadable;
    if (!st.regular || st.owner != effective_user_id() || (st.mode & 022) != 0) return Found::untrusted;
    if (st.size < long(HEAD_V1 + HASH_BYTES)) return Found::unreadable;
    if (std::size_t(st.size) > size_bound()) return Found::too_large;
    try {
        bytes.resize(std::size_t(st.size));
    } catch (const std::bad_alloc&) {
        return Found::too_large;
    }
    for (std::size_t got = 0; got < bytes.size();) {
        const long n = fio_pread(fd, bytes.data() + got, bytes.size() - got, long(got));
        if (n <= 0) return Found::unreadable;
        got += std::size_t(n);
    }
    return Found::kept;
}

const uint8_t* get_entry(const uint8_t* e, bool v2, KeptEntry& k)
{
    k.index = get_u32(e);
    k.hash = get_u64(e + 4);
    std::memcpy(k.state.flags, e + 12, FLAG_GROUPS);
    k.state.level = get_level_bytes(e + 16);
    k.state.mark = e[18];
    std::memcpy(k.state.touch.flags, e + 19, FLAG_GROUPS);
    k.state.touch.level = e[23] != 0 ? 1 : 0;
    k.time = v2 ? (long long)(get_u64(e + 24)) : 0;
    return e + (v2 ? ENTRY_BYTES : ENTRY_V1);
}

// The bytes as a kept file: the head, every entry and the hash checked.
bool parse(const std::vector<uint8_t>& bytes, KeptChanges& kept)
{
    const uint8_t* b = bytes.data();
    const bool v2 = std::memcmp(b, MAGIC, sizeof MAGIC) == 0;
    if (!v2 && std::memcmp(b, MAGIC_V1, sizeof MAGIC_V1) != 0) return false;
    const std::size_t head = v2 ? HEAD_BYTES : HEAD_V1, entry = v2 ? ENTRY_BYTES : ENTRY_V1;
    if (bytes.size() < head + HASH_BYTES) return false;
    const uint64_t entries = get_u32(b + 12);
    if (bytes.size() != head + entries * entry + HASH_BYTES) return false;
    const std::size_t body = bytes.size() - HASH_BYTES;
    if (fnv1a(FNV_START, b, body) != get_u64(b + body)) return false;
    kept.names_mask = get_u32(b + 16);
    const uint8_t* p = b + 20;
    if (v2) {
        kept.saved = (long long)(get_u64(p));
        kept.pid = long(get_u32(p + 8));
        p += 12;
    }
    std::memcpy(kept.names, p, FLAGS_FILE_SIZE);
    for (auto& name : kept.names) name[FLAG_NAME_MAX] = '\0';
    p += FLAGS_FILE_SIZE;
    std::memcpy(kept.choices, p, FLAG_COUNT);
    p += FLAG_COUNT + 2;
    for (int f = 0; f < FLAG_COUNT; ++f, p += v2 ? 8 : 0)
        kept.name_time[f] = v2 ? (long long)(get_u64(p)) : 0;
    kept.choices_time = v2 ? (long long)(get_u64(p)) : 0;
    p = b + head;
    kept.entries.resize(std::size_t(entries));
    for (KeptEntry& k : kept.entries) p = get_entry(p, v2, k);
    return true;
}

Found read_kept(const KeptPath& where, KeptChanges& kept)
{
    errno = 0;
    const int fd = fio_open_fd(where.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    // Gone since the folder was read (written, or dropped by another run): nothing to restore.
    if (fd < 0) return errno == ENOENT ? Found::gone : Found::untrusted;
    std::vector<uint8_t> bytes;
    Found found = read_whole(fd, bytes);
    FioFileState st;
    if (found == Found::kept && fio_file_state(fd, &st) != 0) found = Found::unreadable;
    fio_close_fd(fd);
    if (found != Found::kept) return found;
    kept.where = where;
    kept.device = st.device;
    kept.inode = st.inode;
    try {
        if (!parse(bytes, kept)) return Found::unreadable;
    } catch (const std::bad_alloc&) {
        return Found::too_large;
    }
    return Found::kept;
}

// ---- Restoring ----

// Where a kept user is now: its index when the name there is its own, else the one user of
// that name; -1 when none.
int user_now(const KeptEntry& e, NameIndex& names, bool& moved)
{
    moved = false;
    if (e.index <= uint32_t(users.last_user) && name_hash(user_record_at(int(e.index))) == e.hash)
        return int(e.index);
    const int found = names.find(e.hash);
    moved = found >= 0;
    return found;
}

// User i's kept state merged into the record as the file holds it now: the touched fields take
// the kept values, the rest stays the board's.
void restore_user(int i, const UserState& kept)
{
    const UserState before = user_state(i);
    UserState s = before;
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        const uint8_t touch = kept.touch.flags[g];
        s.flags[g] = uint8_t((s.flags[g] & ~touch) | (kept.flags[g] & touch));
        s.touch.flags[g] |= touch;
    }
    if (kept.touch.level) {
        s.level = kept.level;
        s.touch.level = 1;
    }
    s.mark = uint8_t((s.mark | kept.mark) & (MARK_ON | MARK_CHANGED | MARK_PREVIOUS)) | MARK_CHANGED;
    restore_user_state(i, s);
    history_note_user(i, before);
}

// Which file's entry each user takes: the latest kept change (a later file on a tie).
struct Claim {
    int user = 0;
    long long time = 0;
    uint32_t file = 0, entry = 0;
};

// What is left of a file whose users could not all be found, in a file of its own; false when
// it cannot be made (the file is then kept whole).
bool keep_left(const KeptChanges& kept, const std::vector<uint32_t>& left)
{
    EntriesSave save{&out_buffer(), {}, &kept.entries, &left};
    save.head.saved = kept.saved;
    save.head.pid = kept.pid;
    save.head.names = kept.names;
    save.head.choices = kept.choices;
    save.head.name_time = kept.name_time;
    save.head.choices_time = NO_CHOICES;
    save.head.dirty[0] = 1;
    PlacedFile placed;
    return place_kept_file(write_entries, &save, placed);
}

void note_found(UnwrittenReport& report, Found found)
{
    if (found == Found::untrusted) ++report.untrusted;
    if (found == Found::unreadable) ++report.unreadable;
    if (found == Found::too_large) ++report.too_large;
}

}  // namespace

bool save_unwritten()
{
    if (!users.users_dirty && !flags.flags_dirty) return true;
    MemorySave save{&out_buffer(), wall_clock_ns()};
    PlacedFile placed;
    if (!place_kept_file(write_memory, &save, placed)) return false;
    // The new file is whole: the files this run restored or made before hold nothing it lacks.
    for (const KeptRecord& r : unwritten.files)
        if (!r.keep) remove_record(r);
    std::erase_if(unwritten.files, [](const KeptRecord& r) { return !r.keep; });
    KeptRecord own;
    own.where = placed.where;
    own.device = placed.device;
    own.inode = placed.inode;
    own.users_pending = users.users_dirty != 0;
    own.names_pending = flags.flags_dirty != 0;
    unwritten.files.push_back(own);
    return true;
}

bool keep_unplaced(const std::vector<KeptEntry>& entries)
{
    if (entries.empty()) return true;
    const long long now = wall_clock_ns();
    std::vector<KeptEntry> kept = entries;
    for (KeptEntry& e : kept) e.time = now;
    static const long long no_time[FLAG_COUNT] = {};
    EntriesSave save{&out_buffer(), {}, &kept, nullptr};
    save.head.saved = now;
    save.head.pid = process_id();
    save.head.names = flags.flag_names;  // no name is marked changed: none comes back
    save.head.choices = flags.set_reset;
    save.head.name_time = no_time;
    save.head.choices_time = NO_CHOICES;
    save.head.dirty[0] = 1;
    PlacedFile placed;
    return place_kept_file(write_entries, &save, placed);
}

UnwrittenReport restore_unwritten()
{
    UnwrittenReport report;
    std::vector<KeptChanges> files;
    bool others_left = false;
    for (const KeptPath& where : kept_file_paths()) {
        KeptChanges kept;
        const Found found = read_kept(where, kept);
        if (found == Found::gone) continue;
        if (found != Found::kept) {
            note_found(report, found);
            others_left |= where.path != UNWRITTEN_FILE;
            continue;
        }
        // Two names of one file: read once.
        const bool twice = std::any_of(files.begin(), files.end(), [&](const KeptChanges& k) {
            return k.device == kept.device && k.inode == kept.inode;
        });
        if (!twice) files.push_back(std::move(kept));
    }
    report.legacy_only = !others_left;
    std::stable_sort(files.begin(), files.end(), [](const KeptChanges& a, const KeptChanges& b) {
        return a.saved != b.saved ? a.saved < b.saved : a.where.path < b.where.path;
    });
    // Every kept user found, and the latest change of each.
    NameIndex names;
    std::vector<Claim> claims;
    std::vector<std::vector<uint32_t>> left(files.size());
    std::vector<int> moved(files.size(), 0), found(files.size(), 0);
    for (uint32_t f = 0; f < files.size(); ++f)
        for (uint32_t k = 0; k < files[f].entries.size(); ++k) {
            bool by_name = false;
            const int user = user_now(files[f].entries[k], names, by_name);
            if (user < 0) left[f].push_back(k);
            else claims.push_back({user, files[f].entries[k].time, f, k});
            found[f] += user >= 0 ? 1 : 0;
            moved[f] += by_name ? 1 : 0;
        }
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
        return a.user != b.user ? a.user < b.user : a.time != b.time ? a.time < b.time : a.file < b.file;
    });
    std::vector<std::vector<Claim>> won(files.size());
    for (std::size_t c = 0; c < claims.size(); ++c)
        if (c + 1 == claims.size() || claims[c + 1].user != claims[c].user)
            won[claims[c].file].push_back(claims[c]);
    // The latest of each name, and of the choices.
    int name_from[FLAG_COUNT];
    int choices_from = -1;
    for (int n = 0; n < FLAG_COUNT; ++n) {
        name_from[n] = -1;
        for (int f = 0; f < int(files.size()); ++f)
            if ((files[f].names_mask >> n & 1) != 0 &&
                (name_from[n] < 0 || files[f].name_time[n] >= files[name_from[n]].name_time[n]))
                name_from[n] = f;
    }
    for (int f = 0; f < int(files.size()); ++f)
        if (files[f].choices_time != NO_CHOICES &&
            (choices_from < 0 || files[f].choices_time >= files[choices_from].choices_time))
            choices_from = f;
    // Each file one step, the oldest first.
    for (uint32_t f = 0; f < files.size(); ++f) {
        const KeptChanges& kept = files[f];
        UnwrittenRestore r;
        r.saved = kept.saved;
        r.pid = kept.pid;
        r.moved = moved[f];
        r.not_found = int(left[f].size());
        history_begin(UNWRITTEN_STEP_NAME, ENTRY_WHOLE);
        for (const Claim& c : won[f]) restore_user(c.user, kept.entries[c.entry].state);
        r.restored = int(won[f].size());
        r.later = found[f] - r.restored;
        for (int n = 0; n < FLAG_COUNT; ++n) {
            if (name_from[n] != int(f)) continue;
            char before[FLAG_NAME_SIZE];
            std::memcpy(before, flags.flag_names[n], FLAG_NAME_SIZE);
            std::memcpy(flags.flag_names[n], kept.names[n], FLAG_NAME_SIZE);
            history_note_name(n, before);
            flags.flags_dirty = 1;
            r.names = true;
            unwritten.names_restored[n] = true;
            std::memcpy(unwritten.names_after[n], kept.names[n], FLAG_NAME_SIZE);
            unwritten.name_time[n] = kept.name_time[n];
        }
        if (choices_from == int(f)) {
            char choices[FLAG_COUNT];
            std::memcpy(choices, flags.set_reset, FLAG_COUNT);
            for (int n = 0; n < FLAG_COUNT; ++n) {
                const char c = kept.choices[n];
                flags.set_reset[n] = c == 'S' || c == 'R' ? c : ' ';
            }
            derive_masks();
            history_note_choices(choices);
            unwritten.choices_restored = true;
            std::memcpy(unwritten.choices_after, flags.set_reset, FLAG_COUNT);
            unwritten.choices_time = kept.choices_time;
        }
        const uint32_t tag = unwritten.next_tag++;
        history_tag_step(tag);
        history_end();
        KeptRecord record;
        record.where = kept.where;
        record.device = kept.device;
        record.inode = kept.inode;
        // Changes another file holds later ones of stay kept here too, until written or dropped:
        // an undo of that file's restore drops only that file.
        record.users_pending = found[f] > 0;
        record.names_pending = r.names;
        record.tag = tag;
        // The users not found stay kept: in a file of their own, or in this one, left as it is.
        record.keep = !left[f].empty() && !keep_left(kept, left[f]);
        unwritten.files.push_back(record);
        report.files.push_back(r);
    }
    // What each restored user is now, and when its change was kept.
    for (const Claim& c : claims) {
        const long long time = c.time;
        if (!unwritten.users.empty() && unwritten.users.back().index == c.user)
            unwritten.users.back().time = time;
        else unwritten.users.push_back({c.user, {}, time});
    }
    for (RestoredUser& u : unwritten.users) u.after = user_state(u.index);
    remove_when_all_written();
    return report;
}

void unwritten_users_written()
{
    for (KeptRecord& r : unwritten.files) r.users_pending = false;
    remove_when_all_written();
}

void unwritten_flags_written()
{
    for (KeptRecord& r : unwritten.files) r.names_pending = false;
    remove_when_all_written();
}

void drop_unwritten_files()
{
    for (const KeptRecord& r : unwritten.files)
        if (!r.keep) remove_record(r);
    std::erase_if(unwritten.files, [](const KeptRecord& r) { return !r.keep; });
}

void unwritten_restore_undone(uint32_t tag)
{
    auto& files = unwritten.files;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it->tag == tag && tag != 0) {
            if (!it->keep) remove_record(*it);
            files.erase(it);
            return;
        }
}
