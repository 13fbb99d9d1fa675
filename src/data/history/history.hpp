#pragma once
// The history of changes for undo and redo: one step per command that changes users, marks, flag
// names or set/reset choices, each keeping only what it changed, within a memory budget.
//
// A step is recorded while its command runs: history_begin, the history_note_* calls for what
// changes (each before the change, or with the old value), history_end. A bulk step keeps per
// user only the fields its kind can change, the index delta-coded: Update Flags keeps the old
// flag bytes, touches and mark bits, the new ones follow from the step's masks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "data/table_memory.hpp"

// What a bulk step keeps of each user it changed.
enum HistoryEntryKind : uint8_t {
    ENTRY_MARKS,  // the mark bits before and after (Mark All, Clear Marks, Mark by ...)
    ENTRY_FLAGS,  // flag bytes, their touches and the mark bits before; after: (old & keep) | set,
                  // touched | ~keep | set, MARK_CHANGED (few users: entries; many: see dense)
    ENTRY_LEVEL,  // the level, its touch and the mark bits before and after
    ENTRY_WHOLE,  // every changeable field before and after (the editor, a restore)
};

bool same_state(const UserState& a, const UserState& b);

struct NameChange {
    int flag = 0;
    char before[FLAG_NAME_SIZE] = {};
    char after[FLAG_NAME_SIZE] = {};
};

// A large block of a step, on huge pages where the system offers them (as the user table is):
// a million users' bytes cost a few page faults, not thousands.
struct FlatRelease {
    std::size_t size = 0;
    void operator()(uint8_t* p) const { table_memory_release(p, size); }
};
using FlatBlock = std::unique_ptr<uint8_t[], FlatRelease>;

// A block of a step's user entries; an entry never straddles two. A step's first block is small
// (a step of one user keeps little more than its entry), each next one twice the last, up to
// HISTORY_CHUNK.
constexpr std::size_t HISTORY_CHUNK = 64 * 1024;
constexpr std::size_t HISTORY_FIRST_CHUNK = 128;
struct HistoryChunk {
    std::unique_ptr<uint8_t[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
};

struct HistoryStep {
    const char* name = "";
    HistoryEntryKind kind = ENTRY_WHOLE;
    uint8_t keep[FLAG_GROUPS] = {};  // ENTRY_FLAGS: the masks the step applied
    uint8_t set[FLAG_GROUPS] = {};
    uint8_t groups[FLAG_GROUPS] = {};  // ENTRY_FLAGS: the groups the masks can change, kept per user
    int group_count = 0;
    int user_count = 0;
    int last_index = -1;               // the last user noted, the base of the next delta
    int one_user = -1;                 // the user changed, when exactly one was
    std::vector<HistoryChunk> chunks;  // the users' entries, in index order
    // Update Flags over many users keeps, past its first entries, a bit per user from span_first
    // on for the users it visited (those marked), a bit for each of them that was marked changed
    // before, and their four flag bytes and four touch masks before, in index order: 8.25 bytes
    // a user at most, written at the cost of two stores each.
    bool dense = false;
    int span_first = 0;
    std::vector<uint64_t> visited, changed_before;
    FlatBlock flat;
    std::size_t flat_bytes = 0;     // used
    std::size_t flat_capacity = 0;  // held
    bool choices = false;           // set/reset choices changed
    char choices_before[FLAG_COUNT] = {};
    char choices_after[FLAG_COUNT] = {};
    std::vector<NameChange> names;
    int16_t users_dirty_before = 0, users_dirty_after = 0;
    int16_t flags_dirty_before = 0, flags_dirty_after = 0;
    // The files' epochs (users.file_epoch, flags.file_epoch) when the step was recorded: while
    // they stand, the step's states are exact; once a file's fields changed (a write put
    // something in, or read the board's change), undo and redo measure against the file.
    uint32_t users_epoch = 0, flags_epoch = 0;
    // Names the step to its caller (a restore's kept file); 0: none.
    uint32_t tag = 0;
    // A step that the next one of the same join tag extends (typing into one field).
    uint32_t join = 0;
};

enum HistoryResult { HISTORY_APPLIED, HISTORY_NOTHING, HISTORY_NOTHING_MORE };
struct HistoryOutcome {
    HistoryResult result = HISTORY_NOTHING;
    const char* name = "";
    int one_user = -1;  // the user the step changed, when exactly one
    bool users_changed = false;
    bool flags_changed = false;
    uint32_t tag = 0;  // the step's tag
};

constexpr std::size_t HISTORY_BUDGET_MIN = std::size_t(64) << 20;

struct History {
    std::deque<HistoryStep> steps;
    std::size_t done = 0;   // steps[0, done) can be undone, steps[done, size) redone
    std::size_t bytes = 0;  // what the steps hold, against the budget
    std::size_t budget = HISTORY_BUDGET_MIN;
    bool forgotten = false;  // the oldest steps were dropped for the budget
    bool recording = false;
    bool join_open = false;  // the top step may still be extended by its join tag
    HistoryStep pending;
    uint8_t* write_at = nullptr;  // where the pending step's next entry goes, in its last chunk
    uint8_t* write_end = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> spare;  // chunks of forgotten steps, used again
    FlatBlock spare_flat;                           // the largest flat block given back, likewise
    std::size_t spare_flat_capacity = 0;
};
inline History history;
inline void reset_history() { history = {}; }

// The budget for a board whose USERS.BBS holds `file_bytes`: the larger of 64 MiB and that.
void set_history_budget(long file_bytes);

// Recording. Nothing is recorded outside begin/end; a step that changed nothing is dropped.
void history_begin(const char* name, HistoryEntryKind kind);
void history_end(uint32_t join = 0);
// The top step no longer takes the typing of its join tag (the cursor left the field).
void history_close_join();
// The mark byte of user i goes from `before` to `after` (ENTRY_MARKS).
void history_note_marks(int i, uint8_t before, uint8_t after);
// Update Flags with these masks begins (history_begin included). The writer takes each visited
// user, in index order: as entries at first; after the first HISTORY_SPARSE_USERS, when they lie
// close enough together, the rest of the board's marked users go dense.
constexpr int HISTORY_SPARSE_USERS = 1024;
struct HistoryFlagsWriter {
    uint8_t* at = nullptr;  // dense: where the next user's flag bytes go
    bool dense = false;
    int first = -1;                          // the first user visited
    int sparse_left = HISTORY_SPARSE_USERS;  // users to visit before the dense part may begin
};
// After user i, the last of the first HISTORY_SPARSE_USERS: the users marked after it dense, when
// the visited ones were close enough together.
void history_flags_go_dense(HistoryFlagsWriter& w, int i);
HistoryFlagsWriter history_begin_update_flags(const uint8_t keep[FLAG_GROUPS],
                                              const uint8_t set[FLAG_GROUPS]);
// User i, marked, before Update Flags changes it.
inline void history_note_flags(HistoryFlagsWriter& w, int i, const uint8_t before[FLAG_GROUPS],
                               const UserTouch& touch_before, uint8_t mark_before);
// User i as it was before its level was set; its state now is what the step made of it (ENTRY_LEVEL).
void history_note_level(int i, const UserState& before);
// User i as it was before the step; its state now is what the step made of it (ENTRY_WHOLE).
void history_note_user(int i, const UserState& before);
// The set/reset choices before the step; the choices now are what it made of them.
void history_note_choices(const char before[FLAG_COUNT]);
// Flag name `flag` before the step; the name now is what it made of it.
void history_note_name(int flag, const char before[FLAG_NAME_SIZE]);

// The step being recorded gets this tag (HistoryOutcome.tag when it is undone or redone).
void history_tag_step(uint32_t tag);

HistoryOutcome history_undo();
HistoryOutcome history_redo();

// Bytes the history holds for a step's users, for the benchmarks.
std::size_t history_step_bytes(const HistoryStep& step);

// The entries are written inline: Update Flags notes every user it visits.
constexpr std::size_t HISTORY_ENTRY_MAX = 32;  // room one entry may need, its index included
constexpr uint8_t HISTORY_MARK_BITS = MARK_ON | MARK_CHANGED | MARK_PREVIOUS;

// A fresh chunk for the pending step; returns where its first entry goes.
uint8_t* history_next_chunk();

// Where user i's entry goes, its index written: the gap from the last index noted, seven bits
// a byte (consecutive users take one byte).
inline uint8_t* history_entry_at(int i)
{
    HistoryStep& step = history.pending;
    uint8_t* p = std::size_t(history.write_end - history.write_at) < HISTORY_ENTRY_MAX ? history_next_chunk()
                                                                                       : history.write_at;
    auto gap = uint32_t(i - step.last_index - 1);
    while (gap >= 0x80) {
        *p++ = uint8_t(gap | 0x80);
        gap >>= 7;
    }
    *p++ = uint8_t(gap);
    step.one_user = step.user_count == 0 ? i : -1;
    ++step.user_count;
    step.last_index = i;
    return p;
}

// Two mark bytes in one: the bits before in 0..2, after in 3..5.
inline uint8_t history_pack_marks(uint8_t before, uint8_t after)
{
    return uint8_t((before & HISTORY_MARK_BITS) | (after & HISTORY_MARK_BITS) << 3);
}

void history_note_flags_entry(int i, const uint8_t before[FLAG_GROUPS], const UserTouch& touch_before,
                              uint8_t mark_before);

inline void history_note_flags(HistoryFlagsWriter& w, int i, const uint8_t before[FLAG_GROUPS],
                               const UserTouch& touch_before, uint8_t mark_before)
{
    if (w.dense) {
        std::memcpy(w.at, before, FLAG_GROUPS);
        std::memcpy(w.at + FLAG_GROUPS, touch_before.flags, FLAG_GROUPS);
        w.at += 2 * FLAG_GROUPS;
        return;
    }
    history_note_flags_entry(i, before, touch_before, mark_before);
    if (w.first < 0) w.first = i;
    if (--w.sparse_left == 0) history_flags_go_dense(w, i);
}

inline void history_note_flags_entry(int i, const uint8_t before[FLAG_GROUPS], const UserTouch& touch_before,
                                     uint8_t mark_before)
{
    if (!history.recording) return;
    const HistoryStep& step = history.pending;
    auto changed = uint8_t(~mark_before & MARK_CHANGED);
    for (int k = 0; k < step.group_count; ++k) {
        const int g = step.groups[k];
        changed |= uint8_t(((before[g] & step.keep[g]) | step.set[g]) ^ before[g]);
        changed |= uint8_t((~step.keep[g] | step.set[g]) & ~touch_before.flags[g]);
    }
    if (changed == 0) return;
    uint8_t* p = history_entry_at(i);
    for (int k = 0; k < step.group_count; ++k) {
        *p++ = before[step.groups[k]];
        *p++ = touch_before.flags[step.groups[k]];
    }
    *p++ = history_pack_marks(mark_before, mark_before | MARK_CHANGED);
    history.write_at = p;
}
