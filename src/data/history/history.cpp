// The history of changes: recording steps compactly, undoing and redoing them.
#include "data/history/history.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "data/table/record_bytes.hpp"

namespace {

// Spare chunks are left out of history.bytes, so this cap is what bounds the memory they hold
// beyond the budget.
constexpr std::size_t SPARE_CHUNKS_MAX = 256;
constexpr uint8_t MARK_BITS = HISTORY_MARK_BITS;

uint8_t pack_marks(uint8_t before, uint8_t after) { return history_pack_marks(before, after); }

// A spare chunk still holds an old step's bytes and a new one is not zeroed, so readers must stop
// at the chunk's `used`.
std::unique_ptr<uint8_t[]> new_chunk(std::size_t size)
{
    if (size == HISTORY_CHUNK && !history.spare.empty()) {
        auto chunk = std::move(history.spare.back());
        history.spare.pop_back();
        return chunk;
    }
    return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
}

// Entries must be noted in ascending user order, each user once: decode adds a gap plus one to the
// last index and has no way back.
uint8_t* entry_at(int i) { return history_entry_at(i); }

// The end has to be stored here, since close_last_chunk works out a chunk's `used` from write_at
// alone.
void entry_done(uint8_t* end) { history.write_at = end; }

// The pending step's last chunk holds what was written into it.
void close_last_chunk()
{
    // Until this runs, the chunk being written has a `used` of 0. It must run once per chunk:
    // write_at is null afterwards, so a second measurement would start from nothing.
    HistoryStep& step = history.pending;
    if (!step.chunks.empty())
        step.chunks.back().used = std::size_t(history.write_at - step.chunks.back().data.get());
    history.write_at = history.write_end = nullptr;
}

// Layout of a stored state: flags in bytes 0 to 3, level in 4 and 5, marks in 6, flag touches in 7
// to 10, level touch in 11. The fixed size lets join_top find the last state by counting back from
// the end.
constexpr int STATE_BYTES = 12;

uint8_t* put_state(uint8_t* p, const UserState& s)
{
    std::memcpy(p, s.flags, FLAG_GROUPS);
    put_level_bytes(p + 4, s.level);
    p[6] = s.mark;
    std::memcpy(p + 7, s.touch.flags, FLAG_GROUPS);
    p[11] = s.touch.level;
    return p + STATE_BYTES;
}

// Reads exactly what put_state wrote and returns the byte after it, so that two calls can be
// nested to read a before and an after.
const uint8_t* get_state(const uint8_t* p, UserState& s)
{
    std::memcpy(s.flags, p, FLAG_GROUPS);
    s.level = get_level_bytes(p + 4);
    s.mark = p[6];
    std::memcpy(s.touch.flags, p + 7, FLAG_GROUPS);
    s.touch.level = p[11];
    return p + STATE_BYTES;
}

// The level's touch before and after, in the two high bits of a packed mark byte.
constexpr uint8_t LEVEL_TOUCH_BEFORE = 0x40, LEVEL_TOUCH_AFTER = 0x80;

// One user's entry read back: the state before and after the step, in the fields its kind keeps
// (the others equal in both, so the step leaves them alone).
const uint8_t* decode(const HistoryStep& step, const uint8_t* p, int& index, UserState& before,
                      UserState& after)
{
    // The gap is stored seven bits to a byte, lowest first, with the high bit set while more
    // follow. It counts the users skipped: from index 0, the bytes AC 02 give 44 + 2 * 128 = 300,
    // and the entry belongs to user 0 + 300 + 1 = 301. Starting from -1, a gap of 0 means user 0.
    uint32_t gap = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        gap |= uint32_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    index += int(gap) + 1;
    // Fields the kind does not keep stay zero on both sides, which move_user reads as no
    // difference.
    before = after = UserState{};
    switch (step.kind) {
    case ENTRY_MARKS:
        // The mark bits before lie in bits 0 to 2 and those after in bits 3 to 5: 0x19 holds 001
        // before and 011 after.
        before.mark = *p & MARK_BITS;
        after.mark = (*p >> 3) & MARK_BITS;
        return p + 1;
    case ENTRY_FLAGS:
        // Two bytes, flags and touches, are stored for each group the masks can change, in the
        // order of step.groups. The groups left out are equal on both sides.
        for (int k = 0; k < step.group_count; ++k) {
            const int g = step.groups[k];
            before.flags[g] = p[0];
            // With old flags 0x35, keep 0xF0 and set 0x02, the new flags are 0x30 | 0x02 = 0x32.
            // The touches gain 0x0F, the bits the masks decide, including bit 0x08, which was
            // clear and stays clear.
            after.flags[g] = uint8_t((p[0] & step.keep[g]) | step.set[g]);
            before.touch.flags[g] = p[1];
            after.touch.flags[g] = uint8_t(p[1] | ~step.keep[g] | step.set[g]);
            p += 2;
        }
        before.mark = *p & MARK_BITS;
        after.mark = (*p >> 3) & MARK_BITS;
        return p + 1;
    case ENTRY_LEVEL:
        // Five bytes: the old level, the new level, then the packed marks, whose two free high
        // bits carry the level's touch.
        before.level = get_level_bytes(p);
        after.level = get_level_bytes(p + 2);
        before.mark = p[4] & MARK_BITS;
        after.mark = (p[4] >> 3) & MARK_BITS;
        before.touch.level = (p[4] & LEVEL_TOUCH_BEFORE) ? 1 : 0;
        after.touch.level = (p[4] & LEVEL_TOUCH_AFTER) ? 1 : 0;
        return p + 5;
    // The inner call runs first and reads the state before; the outer one goes on from there with
    // the state after.
    case ENTRY_WHOLE: return get_state(get_state(p, before), after);
    }
    return p;
}

// Takes over from `to` just the bits in which `from` and `to` differ. With now 0x0C, from 0x01 and
// to 0x03, the difference is 0x02 and the result 0x0E: bit 0x01 is not forced on, because the step
// did not change it.
uint8_t moved_bits(uint8_t now, uint8_t from, uint8_t to)
{
    const auto diff = uint8_t(from ^ to);
    return uint8_t((now & ~diff) | (to & diff));
}

// User i goes from the state `from` to `to` in the fields where the two differ, bit by bit, so
// that what the board changed since in a written record stays. `exact`: the file is as it was
// when the step was recorded, and the touches and marks go from `from` to `to` as the rest. Not
// exact (the file's fields changed since): a field that moves is touched exactly when its new
// value is not what the file was last read or written with, and the user is marked changed
// exactly while a field is touched (a mark of an edit that changed nothing stays). True when a
// flag or the level changed.
bool move_user(int i, const UserState& from, const UserState& to, bool exact)
{
    // user_state(i), read in place: a bulk undo reads a million of them.
    UserState s;
    const uint8_t* record = user_record_at(i);
    std::memcpy(s.flags, record + FLAG_BYTES_OFFSET, FLAG_GROUPS);
    s.level = level_of(record);
    s.mark = users.mark_table[i];
    s.touch = users.touch_table[i];
    // Must be read before the loop below rewrites the touches; the choice about MARK_CHANGED at
    // the end needs the old answer.
    const bool touched_before = touched_any(s.touch);
    const UserFileFields& file = users.file_fields[i];
    bool data = false;
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        const auto diff = uint8_t(from.flags[g] ^ to.flags[g]);
        // The flags move before the touches because the inexact case compares the new flags with
        // the file's. If bit 0x02 moves, giving 0x0E, and the file has 0x0C, that bit becomes
        // touched; bits that do not move keep their touch.
        s.flags[g] = moved_bits(s.flags[g], from.flags[g], to.flags[g]);
        data |= diff != 0;
        s.touch.flags[g] = exact
                               ? moved_bits(s.touch.flags[g], from.touch.flags[g], to.touch.flags[g])
                               : uint8_t((s.touch.flags[g] & ~diff) | (diff & (s.flags[g] ^ file.flags[g])));
    }
    // The level is one value, not a set of bits: when the step changed it, it is replaced whole,
    // whatever it is now.
    if (from.level != to.level) {
        s.level = to.level;
        data = true;
        if (!exact) s.touch.level = s.level != file.level ? 1 : 0;
    }
    if (exact) {
        // Done outside the level test above, since a step can change the level's touch while the
        // level itself stays the same.
        s.touch.level = moved_bits(s.touch.level, from.touch.level, to.touch.level);
        s.mark = moved_bits(s.mark, from.mark, to.mark);
    } else {
        // MARK_CHANGED is left out of the move because it has to follow the touches worked out
        // above, not what the step once saw.
        constexpr auto OWN = uint8_t(MARK_ON | MARK_PREVIOUS);
        s.mark = moved_bits(s.mark, from.mark & OWN, to.mark & OWN);
        if (touched_any(s.touch)) s.mark |= MARK_CHANGED;
        else if (touched_before) s.mark &= uint8_t(~MARK_CHANGED);
    }
    restore_user_state(i, s);
    return data;
}

// Whether any user has a change to write, as restore_user_state counts one.
bool any_user_change()
{
    // With last_user at -1, n is 0 and the answer is false.
    const int n = users.last_user + 1;
    // MARK_CHANGED repeated in each of eight bytes, so one AND tests eight users. The remaining
    // users, fewer than eight, are tested singly.
    constexpr uint64_t CHANGED = 0x0101010101010101ULL * MARK_CHANGED;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, users.mark_table + i, sizeof w);
        if ((w & CHANGED) != 0) return true;
    }
    for (; i < n; ++i)
        if ((users.mark_table[i] & MARK_CHANGED) != 0) return true;
    // A user can carry a touch without the mark, so the touches are searched too, but not until
    // the quicker search of the marks has found nothing.
    for (i = 0; i < n; ++i)
        if (touched_any(users.touch_table[i])) return true;
    return false;
}

bool names_differ_from_file()
{
    return std::memcmp(flags.flag_names, flags.file_names, sizeof flags.flag_names) != 0;
}

// Counts capacities, not sizes. The same figure is added when a step is stored and subtracted when
// it goes, so a stored step's vectors and blocks must not grow or shrink, or history.bytes drifts.
std::size_t bytes_of(const HistoryStep& step)
{
    std::size_t chunks = 0;
    for (const HistoryChunk& chunk : step.chunks) chunks += chunk.capacity;
    return sizeof(HistoryStep) + chunks + step.flat_capacity +
           (step.visited.capacity() + step.changed_before.capacity()) * sizeof(uint64_t) +
           step.names.capacity() * sizeof(NameChange);
}

void give_back_chunks(HistoryStep& step)
{
    // Full-size chunks go to the spare list while it has room; smaller ones and the surplus are
    // freed by the clear below.
    for (HistoryChunk& chunk : step.chunks)
        if (chunk.capacity == HISTORY_CHUNK && history.spare.size() < SPARE_CHUNKS_MAX)
            history.spare.push_back(std::move(chunk.data));
    step.chunks.clear();
    // One flat block is kept as spare, the larger of the two; otherwise the step's block is freed
    // by the reset below.
    if (step.flat && step.flat_capacity > history.spare_flat_capacity) {
        history.spare_flat = std::move(step.flat);
        history.spare_flat_capacity = step.flat_capacity;
    }
    step.flat.reset();
    step.flat_bytes = step.flat_capacity = 0;
}

void drop_step_at_back()
{
    // The size is taken first, because giving the chunks back empties the step and would make it
    // count as smaller.
    history.bytes -= bytes_of(history.steps.back());
    give_back_chunks(history.steps.back());
    history.steps.pop_back();
}

// Removing the front step moves the others down by one, so `done` moves with them. It must be
// above 0, which holds in history_end, where all steps are done at that point.
void forget_oldest()
{
    history.bytes -= bytes_of(history.steps.front());
    give_back_chunks(history.steps.front());
    history.steps.pop_front();
    --history.done;
    history.forgotten = true;
}

bool changed_anything(const HistoryStep& step)
{
    return step.user_count > 0 || step.choices || !step.names.empty();
}

// The pending step joins the top one: the same user's level, or the same flag's name, typed on.
bool join_top(HistoryStep& top, const HistoryStep& step)
{
    // An ENTRY_WHOLE entry ends with its after state, so copying the last STATE_BYTES replaces
    // that and keeps the first before. A level typed from 5 to 50 and then to 500 becomes one step
    // from 5 to 500.
    if (top.kind == ENTRY_WHOLE && step.kind == ENTRY_WHOLE && top.user_count == 1 && step.user_count == 1 &&
        top.one_user == step.one_user && top.names.empty() && step.names.empty() && !step.choices) {
        const HistoryChunk& from = step.chunks.back();
        HistoryChunk& into = top.chunks.back();
        std::memcpy(into.data.get() + into.used - STATE_BYTES, from.data.get() + from.used - STATE_BYTES,
                    STATE_BYTES);
    } else if (top.user_count == 0 && step.user_count == 0 && top.names.size() == 1 &&
               step.names.size() == 1 && top.names[0].flag == step.names[0].flag && !top.choices &&
               !step.choices) {
        std::memcpy(top.names[0].after, step.names[0].after, FLAG_NAME_SIZE);
    } else {
        return false;
    }
    top.users_dirty_after = step.users_dirty_after;
    top.flags_dirty_after = step.flags_dirty_after;
    return true;
}

// A step may hold both forms: entries for the first users and a dense block for those after them.
// No user is in both, so it does not matter which is moved first.
bool move_flag_users(const HistoryStep& step, bool undo, bool exact)
{
    UserState before, after;
    if (step.dense) {  // the users past the first entries
        // The block holds no indexes: its n-th group of bytes belongs to the n-th set bit of
        // `visited`. Clearing the lowest set bit each round keeps the two in step.
        const uint8_t* p = step.flat.get();
        for (std::size_t w = 0; w < step.visited.size(); ++w)
            for (uint64_t bits = step.visited[w]; bits != 0; bits &= bits - 1) {
                const int bit = std::countr_zero(bits);
                // With span_first 128, bit 5 of word 1 is user 128 + 64 + 5 = 197.
                const int index = step.span_first + int(w) * 64 + bit;
                for (int g = 0; g < FLAG_GROUPS; ++g) {
                    before.flags[g] = p[g];
                    after.flags[g] = uint8_t((p[g] & step.keep[g]) | step.set[g]);
                    before.touch.flags[g] = p[FLAG_GROUPS + g];
                    after.touch.flags[g] = uint8_t(p[FLAG_GROUPS + g] | ~step.keep[g] | step.set[g]);
                }
                p += 2 * FLAG_GROUPS;
                // The other mark bits are zero on both sides, so being marked on or not is left as
                // it is now.
                before.mark = (step.changed_before[w] >> bit) & 1 ? MARK_CHANGED : 0;
                after.mark = MARK_CHANGED;
                if (undo) move_user(index, after, before, exact);
                else move_user(index, before, after, exact);
            }
    }
    int index = -1;
    for (const HistoryChunk& chunk : step.chunks) {
        const uint8_t* p = chunk.data.get();
        const uint8_t* end = p + chunk.used;
        while (p < end) {
            p = decode(step, p, index, before, after);
            if (undo) move_user(index, after, before, exact);
            else move_user(index, before, after, exact);
        }
    }
    return step.user_count > 0;
}

// Every user entry of the step, from `from` to `to` (the before and after of undo, or of redo).
bool move_users(const HistoryStep& step, bool undo, bool exact)
{
    if (step.kind == ENTRY_FLAGS) return move_flag_users(step, undo, exact);
    bool data = false;
    // The index runs on from chunk to chunk, since the first gap of a chunk counts from the last
    // user of the one before.
    int index = -1;
    UserState before, after;
    for (const HistoryChunk& chunk : step.chunks) {
        const uint8_t* p = chunk.data.get();
        const uint8_t* end = p + chunk.used;
        while (p < end) {
            p = decode(step, p, index, before, after);
            data |= undo ? move_user(index, after, before, exact) : move_user(index, before, after, exact);
        }
    }
    return data;
}

HistoryOutcome apply(HistoryStep& step, bool undo)
{
    HistoryOutcome out{HISTORY_APPLIED, step.name, step.one_user, step.user_count > 0, false, step.tag};
    // Equal epochs mean the file's fields are still those the step was recorded against, so its
    // saved touches, marks and dirty counts can be put back as they were. Users and flags are
    // judged separately.
    const bool users_exact = step.users_epoch == users.file_epoch;
    const bool flags_exact = step.flags_epoch == flags.file_epoch;
    move_users(step, undo, users_exact);
    if (step.choices) {
        const char* from = undo ? step.choices_after : step.choices_before;
        const char* to = undo ? step.choices_before : step.choices_after;
        // Choices the step did not change keep their present value. The masks depend on the
        // choices, so they are derived after the loop.
        for (int f = 0; f < FLAG_COUNT; ++f)
            if (from[f] != to[f]) flags.set_reset[f] = to[f];
        derive_masks();
        out.flags_changed = true;
    }
    for (const NameChange& n : step.names) {
        std::memcpy(flags.flag_names[n.flag], undo ? n.before : n.after, FLAG_NAME_SIZE);
        out.flags_changed = true;
    }
    // The saved dirty counts hold for an unchanged epoch. Otherwise they are worked out afresh
    // from the present state, and this must come after the moves above; a step without users or
    // names leaves the matching count alone.
    if (users_exact) users.users_dirty = undo ? step.users_dirty_before : step.users_dirty_after;
    else if (step.user_count > 0) users.users_dirty = any_user_change() ? 1 : 0;
    if (flags_exact) flags.flags_dirty = undo ? step.flags_dirty_before : step.flags_dirty_after;
    else if (!step.names.empty()) flags.flags_dirty = names_differ_from_file() ? 1 : 0;
    // Typing after an undo or redo starts a step of its own instead of extending the one on top.
    history.join_open = false;
    return out;
}

}  // namespace

// Touches count as state, so a level typed again with the same value still makes a step if its
// touch changed.
bool same_state(const UserState& a, const UserState& b)
{
    return std::memcmp(a.flags, b.flags, FLAG_GROUPS) == 0 && a.level == b.level && a.mark == b.mark &&
           std::memcmp(a.touch.flags, b.touch.flags, FLAG_GROUPS) == 0 && a.touch.level == b.touch.level;
}

void set_history_budget(long file_bytes)
{
    // A length of -1, meaning unknown, is raised to 0 before the conversion; as an unsigned number
    // it would become an enormous budget.
    history.budget = std::max(HISTORY_BUDGET_MIN, std::size_t(std::max(file_bytes, 0L)));
}

// Chunks double from HISTORY_FIRST_CHUNK up to HISTORY_CHUNK, so a one-user step stays small and a
// bulk step needs few allocations. The old chunk is closed first, because its `used` is measured
// from the write_at replaced here.
uint8_t* history_next_chunk()
{
    close_last_chunk();
    HistoryStep& step = history.pending;
    const std::size_t size =
        step.chunks.empty() ? HISTORY_FIRST_CHUNK : std::min(HISTORY_CHUNK, 2 * step.chunks.back().capacity);
    step.chunks.push_back(HistoryChunk{new_chunk(size), 0, size});
    history.write_at = step.chunks.back().data.get();
    history.write_end = history.write_at + size;
    return history.write_at;
}

void history_begin(const char* name, HistoryEntryKind kind)
{
    // Clears away a step that was begun and never ended, so its chunks are used again and nothing
    // of it enters the new one.
    close_last_chunk();
    give_back_chunks(history.pending);
    history.pending = HistoryStep{};
    history.pending.name = name;
    history.pending.kind = kind;
    // The dirty counts are read here, so this must run before the command changes them.
    history.pending.users_dirty_before = users.users_dirty;
    history.pending.flags_dirty_before = flags.flags_dirty;
    history.recording = true;
}

void history_end(uint32_t join)
{
    if (!history.recording) return;
    history.recording = false;
    close_last_chunk();
    HistoryStep& step = history.pending;
    // Returns before the redo steps are dropped, so a command that changed nothing leaves redo
    // available.
    if (!changed_anything(step)) {
        give_back_chunks(step);
        return;
    }
    step.users_dirty_after = users.users_dirty;
    step.flags_dirty_after = flags.flags_dirty;
    step.users_epoch = users.file_epoch;
    step.flags_epoch = flags.file_epoch;
    step.join = join;
    while (history.steps.size() > history.done) drop_step_at_back();
    // The step is merged into the top one when the tag is not 0, equals the top step's and the
    // join is still open. The stored size does not change then, so history.bytes stays as it is.
    if (join != 0 && history.join_open && !history.steps.empty() && history.steps.back().join == join &&
        join_top(history.steps.back(), step)) {
        give_back_chunks(step);
        return;
    }
    // Counted before the move empties the step. The budget loop below spares the newest step,
    // which can be undone even if it alone exceeds the budget.
    history.bytes += bytes_of(step);
    history.steps.push_back(std::move(step));
    history.done = history.steps.size();
    history.join_open = join != 0;
    while (history.bytes > history.budget && history.steps.size() > 1) forget_oldest();
}

void history_close_join() { history.join_open = false; }

void history_note_marks(int i, uint8_t before, uint8_t after)
{
    if (!history.recording || ((before ^ after) & MARK_BITS) == 0) return;
    uint8_t* p = entry_at(i);
    *p++ = pack_marks(before, after);
    entry_done(p);
}

// Must follow history_begin, which resets the pending step and its masks.
void history_set_masks(const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS])
{
    std::memcpy(history.pending.keep, keep, FLAG_GROUPS);
    std::memcpy(history.pending.set, set, FLAG_GROUPS);
    // A group with keep 0xFF and set 0 cannot change and is left out. With keep FF F0 FF FF and
    // set 00 02 00 00, group 1 alone is listed, so each entry holds two bytes of flags and
    // touches.
    history.pending.group_count = 0;
    for (int g = 0; g < FLAG_GROUPS; ++g)
        if (keep[g] != 0xFF || set[g] != 0)
            history.pending.groups[history.pending.group_count++] = uint8_t(g);
}

namespace {

// The MARK_ON and MARK_CHANGED bits of marks [64 w, 64 w + 64), a bit per user.
void mark_bits_of_word(int w, uint64_t& on, uint64_t& changed)
{
    const int n = users.last_user + 1;
    on = changed = 0;
    for (int k = 0; k < 8; ++k) {
        const int first = w * 64 + k * 8;
        if (first >= n) break;
        uint64_t eight = 0;
        // The last read may cover fewer than eight marks; the bytes not filled stay zero and count
        // as unmarked.
        std::memcpy(&eight, users.mark_table + first, std::size_t(std::min(8, n - first)));
        // The multiplication gathers the lowest bit of each byte into the top byte: byte j has its
        // bit at 8j, and the factor's bit 56 - 7j takes it to 56 + j. Marks on bytes 0 and 3 give
        // 0x09. MARK_CHANGED is shifted down by one first so that the same factor serves.
        constexpr uint64_t LOW = 0x0101010101010101ULL, GATHER = 0x0102040810204080ULL;
        on |= (((eight & LOW) * GATHER) >> 56) << (8 * k);
        changed |= ((((eight >> 1) & LOW) * GATHER) >> 56) << (8 * k);
    }
}

}  // namespace

namespace {

// With no user marked, count is 0 and both ends stay -1.
struct MarkedSpan {
    long count = 0;
    int first = -1, last = -1;
};

// The users marked from `from` on.
MarkedSpan marked_span(int from)
{
    constexpr uint64_t ON = 0x0101010101010101ULL * MARK_ON;
    MarkedSpan m;
    const uint8_t* marks = users.mark_table;
    const int n = users.last_user + 1;
    // `at` is the user of the lowest byte. With `at` 40 and bits 16 and 40 set, the first is 40 +
    // 2 = 42 and the last 40 + 5 = 45.
    auto take = [&m](uint64_t bits, int at) {
        if (bits == 0) return;
        m.count += std::popcount(bits);
        if (m.first < 0) m.first = at + std::countr_zero(bits) / 8;
        m.last = at + (63 - std::countl_zero(bits)) / 8;
    };
    int i = from;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, marks + i, sizeof w);
        // Skips 32 users at once when none is marked, which is the quick way through a sparsely
        // marked board.
        if (((w[0] | w[1] | w[2] | w[3]) & ON) == 0) continue;
        for (int k = 0; k < 4; ++k) take(w[k] & ON, i + 8 * k);
    }
    for (; i < n; ++i) take(marks[i] & MARK_ON, i);
    return m;
}

}  // namespace

HistoryFlagsWriter history_begin_update_flags(const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS])
{
    history_begin("Update Flags", ENTRY_FLAGS);
    history_set_masks(keep, set);
    return {};
}

// Switches the rest of Update Flags from entries to one block sized in advance. Each early return
// leaves the step untouched and still recording entries.
void history_flags_go_dense(HistoryFlagsWriter& w, int i)
{
    HistoryStep& step = history.pending;
    // Stays with entries when the users so far are spread too thinly. Were HISTORY_SPARSE_USERS
    // 100, a spread of 1600 indexes would pass and one of 1601 would not.
    if (!history.recording || long(HISTORY_SPARSE_USERS) * 16 < long(i - w.first + 1)) return;
    // How many are marked after user i, and where the first and the last are.
    const MarkedSpan marked = marked_span(i + 1);
    const long count = marked.count;
    if (count == 0) return;
    // The bitmaps cover just the words between the first and last marked user: for users 130 to
    // 300, words 2 to 4, with span_first 128.
    const int first_word = marked.first / 64, last_word = marked.last / 64;
    std::vector<uint64_t> on(std::size_t(last_word - first_word + 1)), changed(on.size());
    long unchanged = 0;
    for (int k = first_word; k <= last_word; ++k) {
        uint64_t& o = on[std::size_t(k - first_word)];
        uint64_t& c = changed[std::size_t(k - first_word)];
        mark_bits_of_word(k, o, c);
        // The users up to i are entries already.
        if (k * 64 <= i) {
            // With i = 130 in word 2, keep_from is 3 and the bits of users 128 to 130 are cleared.
            // A shift by 64 is undefined, hence the separate case.
            const int keep_from = i + 1 - k * 64;
            const uint64_t later = keep_from >= 64 ? 0 : ~uint64_t(0) << keep_from;
            o &= later;
            c &= later;
        }
        // Counts marked users not yet marked changed, whose mark this step will alter even if the
        // masks change no flag.
        unchanged += std::popcount(o & ~c);
    }
    // Masks that change nothing on users all marked changed already: entries, which keep none.
    if (step.group_count == 0 && unchanged == 0) return;
    const std::size_t bytes = std::size_t(count) * 2 * FLAG_GROUPS;
    FlatBlock flat;
    std::size_t capacity = 0;
    // The spare block is used again for a step of about its size only.
    if (history.spare_flat_capacity >= bytes && history.spare_flat_capacity / 2 <= bytes) {
        flat = std::move(history.spare_flat);
        capacity = history.spare_flat_capacity;
        history.spare_flat_capacity = 0;
    } else {
        flat = FlatBlock(table_memory_allocate(bytes), FlatRelease{bytes});
        // What the block takes of memory: whole huge pages from one on, whole pages below.
        constexpr std::size_t HUGE = std::size_t(2) << 20, PAGE = 4096;
        // Rounding up counts the memory really taken against the budget: a million users need
        // 8,000,000 bytes, which is four huge pages, 8,388,608 bytes.
        const std::size_t unit = bytes >= HUGE ? HUGE : PAGE;
        capacity = (bytes + unit - 1) / unit * unit;
    }
    if (!flat) return;  // no memory for the block: the users are kept as entries after all
    step.dense = true;
    step.span_first = first_word * 64;
    step.visited = std::move(on);
    step.changed_before = std::move(changed);
    step.flat = std::move(flat);
    step.flat_bytes = bytes;
    step.flat_capacity = capacity;
    step.one_user = -1;
    // All the block's users are counted before their bytes are written, so the writer must fill
    // eight bytes for each set bit of `visited`, in ascending order.
    step.user_count += int(count);
    w.at = step.flat.get();
    w.dense = true;
}

// Call after the change: the state after is read from the tables.
void history_note_level(int i, const UserState& before)
{
    const UserState after = user_state(i);
    if (!history.recording || same_state(before, after)) return;
    uint8_t* p = entry_at(i);
    put_level_bytes(p, before.level);
    put_level_bytes(p + 2, after.level);
    p[4] = uint8_t(pack_marks(before.mark, after.mark) | (before.touch.level ? LEVEL_TOUCH_BEFORE : 0) |
                   (after.touch.level ? LEVEL_TOUCH_AFTER : 0));
    entry_done(p + 5);
}

void history_note_user(int i, const UserState& before)
{
    const UserState after = user_state(i);
    if (!history.recording || same_state(before, after)) return;
    // The before state is written first and the after state last, the order join_top and decode
    // rely on.
    entry_done(put_state(put_state(entry_at(i), before), after));
}

void history_note_choices(const char before[FLAG_COUNT])
{
    if (!history.recording || std::memcmp(before, flags.set_reset, FLAG_COUNT) == 0) return;
    HistoryStep& step = history.pending;
    // Noted more than once in a step, the first `before` is kept and the after moves on. Choices
    // that end where they began clear `choices` again.
    if (!step.choices) std::memcpy(step.choices_before, before, FLAG_COUNT);
    std::memcpy(step.choices_after, flags.set_reset, FLAG_COUNT);
    step.choices = std::memcmp(step.choices_before, step.choices_after, FLAG_COUNT) != 0;
}

// Note a flag at most once per step: undo goes through the names in recording order, so of two
// notes the later `before` would win.
void history_note_name(int flag, const char before[FLAG_NAME_SIZE])
{
    if (!history.recording || std::memcmp(before, flags.flag_names[flag], FLAG_NAME_SIZE) == 0) return;
    NameChange n;
    n.flag = flag;
    std::memcpy(n.before, before, FLAG_NAME_SIZE);
    std::memcpy(n.after, flags.flag_names[flag], FLAG_NAME_SIZE);
    history.pending.names.push_back(n);
}

// Call between history_begin, which resets the tag, and history_end, which moves the step away.
void history_tag_step(uint32_t tag) { history.pending.tag = tag; }

HistoryOutcome history_undo()
{
    if (history.done == 0) return {history.forgotten ? HISTORY_NOTHING_MORE : HISTORY_NOTHING};
    // `done` drops first, so with three steps done this undoes steps[2] and leaves done at 2; a
    // redo then applies steps[2] and returns it to 3.
    return apply(history.steps[--history.done], true);
}

HistoryOutcome history_redo()
{
    if (history.done == history.steps.size()) return {HISTORY_NOTHING};
    return apply(history.steps[history.done++], false);
}

std::size_t history_step_bytes(const HistoryStep& step) { return bytes_of(step); }
