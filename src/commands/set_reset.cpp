/*
 * Edits the table of S, R and blank choices and applies it to the marked users. Each command on
 * the choices saves them in a ChoicesBefore, changes the table, then calls after_change, which
 * derives the masks. update_flags reads only those masks, so a choice takes effect there once they
 * are derived.
 */
#include "commands/set_reset.hpp"

#include <cstring>

#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/mark_scan.hpp"
#include "data/table/users.hpp"
#include "kit/window.hpp"
#include "screen/lists.hpp"

namespace {

void toggle(int flag)
{
    char& c = flags.set_reset[flag];
    // A blank becomes S too, so toggling never returns a flag to blank; clear_set_reset does that.
    c = c == 'S' ? 'R' : 'S';
}

// The choices as they were before a command changes them, for its history step.
struct ChoicesBefore {
    char choices[FLAG_COUNT];
    explicit ChoicesBefore(const char* name)
    {
        // Opens the history step that after_change ends, so the two must come in pairs, with no
        // return between them.
        history_begin(name, ENTRY_MARKS);
        std::memcpy(choices, flags.set_reset, FLAG_COUNT);
    }
};

void after_change(const ChoicesBefore& before)
{
    derive_masks();
    history_note_choices(before.choices);
    history_end();
    refresh_flag_list();
}

const char* const GROUP_STEP_NAMES[] = {"A Flags", "B Flags", "C Flags", "D Flags"};

}  // namespace

void toggle_all_set_reset()
{
    const ChoicesBefore before("Set/Reset All Flags");
    for (int i = 0; i < FLAG_COUNT; ++i) toggle(i);
    after_change(before);
}

void clear_set_reset()
{
    const ChoicesBefore before("Clear Sets/Resets");
    for (char& c : flags.set_reset) c = ' ';
    after_change(before);
}

void toggle_group_set_reset(int group)
{
    // Only groups A to D exist; anything else would toggle past the table.
    if (group < GROUP_A || group > GROUP_D) return;
    const ChoicesBefore before(GROUP_STEP_NAMES[group - GROUP_A]);
    // Eight flags to a group: GROUP_C is 3, so `first` is 16 and flags 16 to 23 are toggled.
    int first = 8 * (group - GROUP_A);
    for (int i = first; i < first + 8; ++i) toggle(i);
    after_change(before);
}

void swap_set_reset(int selector)
{
    const ChoicesBefore before(selector != SWAP_RESET_TO_SET ? "Set Flags" : "ReSet Flags");
    char from = selector != SWAP_RESET_TO_SET ? 'S' : 'R', to = selector != SWAP_RESET_TO_SET ? 'R' : 'S';
    for (char& c : flags.set_reset)
        if (c == from) c = to;
    after_change(before);
}

void update_flags()
{
    // Only the marked entries are visited: the scan skips unmarked ones eight at a time.
    HistoryFlagsWriter step = history_begin_update_flags(flags.keep_masks, flags.set_masks);
    for (int i = next_marked(0, MARK_ON); i <= users.last_user; i = next_marked(i + 1, MARK_ON)) {
        // Must come before apply_flag_masks, while the record still holds the old flag bytes for
        // undo.
        history_note_flags(step, i, user_record_at(i) + FLAG_BYTES_OFFSET, user_touch(i),
                           users.mark_table[i]);
        apply_flag_masks(i, flags.keep_masks, flags.set_masks);
    }
    history_end();
    refresh_user_list();
}
