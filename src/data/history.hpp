#pragma once
// The history of changes for undo and redo: one step per command that changes users, marks, flag
// names or set/reset choices, each keeping only what it changed, within a memory budget.
//
// A step is recorded while its command runs: history_begin, the history_note_* calls for what
// changes (each before the change, or with the old value), history_end. A bulk step keeps per
// user only the fields its kind can change, the index delta-coded: Update Flags keeps the old
// flag bytes and mark bits, the new ones follow from the step's masks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "data/flags.hpp"
#include "data/users.hpp"

// What a bulk step keeps of each user it changed.
enum HistoryEntryKind : uint8_t {
    ENTRY_MARKS,  // the mark bits before and after (Mark All, Clear Marks, Mark by ...)
    ENTRY_FLAGS,  // the flag bytes and mark bits before; after: (old & keep) | set, MARK_CHANGED
    ENTRY_LEVEL,  // the level before and after, the mark bits before and after
    ENTRY_WHOLE,  // every changeable field before and after (the editor, a restore)
};

// The changeable state of one user: what a step may change.
struct UserState {
    uint8_t flags[FLAG_GROUPS] = {};
    int16_t level = 0;
    uint8_t mark = 0;
};
bool operator==(const UserState& a, const UserState& b);
UserState read_user_state(int i);

struct NameChange {
    int flag = 0;
    char before[FLAG_NAME_SIZE] = {};
    char after[FLAG_NAME_SIZE] = {};
};

// A block of a step's user entries; an entry never straddles two.
constexpr std::size_t HISTORY_CHUNK = 64 * 1024;
struct HistoryChunk {
    std::unique_ptr<uint8_t[]> data;
    std::size_t used = 0;
};

struct HistoryStep {
    const char* name = "";
    HistoryEntryKind kind = ENTRY_WHOLE;
    uint8_t keep[FLAG_GROUPS] = {};  // ENTRY_FLAGS: the masks the step applied
    uint8_t set[FLAG_GROUPS] = {};
    int user_count = 0;
    int last_index = -1;               // the last user noted, the base of the next delta
    int one_user = -1;                 // the user changed, when exactly one was
    std::vector<HistoryChunk> chunks;  // the users' entries, in index order
    bool choices = false;              // set/reset choices changed
    char choices_before[FLAG_COUNT] = {};
    char choices_after[FLAG_COUNT] = {};
    std::vector<NameChange> names;
    int16_t users_dirty_before = 0, users_dirty_after = 0;
    int16_t flags_dirty_before = 0, flags_dirty_after = 0;
    // The writes of each file counted when the step was last done, undone or redone: when the
    // count has moved on since, what the step changed was written and must be written again.
    uint32_t users_writes = 0, flags_writes = 0;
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
};

constexpr std::size_t HISTORY_BUDGET_MIN = std::size_t(64) << 20;

struct History {
    std::deque<HistoryStep> steps;
    std::size_t done = 0;   // steps[0, done) can be undone, steps[done, size) redone
    std::size_t bytes = 0;  // what the steps hold, against the budget
    std::size_t budget = HISTORY_BUDGET_MIN;
    bool forgotten = false;  // the oldest steps were dropped for the budget
    bool recording = false;
    bool join_open = false;     // the top step may still be extended by its join tag
    uint32_t users_writes = 0;  // successful writes of USERS.BBS, FLAGS.BBS so far
    uint32_t flags_writes = 0;
    HistoryStep pending;
    std::vector<std::unique_ptr<uint8_t[]>> spare;  // chunks of forgotten steps, used again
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
// User i before Update Flags with the masks given to history_set_masks (ENTRY_FLAGS).
void history_set_masks(const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS]);
void history_note_flags(int i, const uint8_t before[FLAG_GROUPS], uint8_t mark_before);
// User i's level and marks before and after (ENTRY_LEVEL).
void history_note_level(int i, int16_t level_before, int16_t level_after, uint8_t mark_before,
                        uint8_t mark_after);
// User i as it was before the step; its state now is what the step made of it (ENTRY_WHOLE).
void history_note_user(int i, const UserState& before);
// The set/reset choices before the step; the choices now are what it made of them.
void history_note_choices(const char before[FLAG_COUNT]);
// Flag name `flag` before the step; the name now is what it made of it.
void history_note_name(int flag, const char before[FLAG_NAME_SIZE]);

// A write of the file succeeded: steps done before it changed what is now written.
void history_note_users_written();
void history_note_flags_written();

HistoryOutcome history_undo();
HistoryOutcome history_redo();

// Bytes the history holds for a step's users, for the benchmarks.
std::size_t history_step_bytes(const HistoryStep& step);
