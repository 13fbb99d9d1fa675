#include "commands/set_reset.hpp"

#include "data/flags.hpp"
#include "data/mark_scan.hpp"
#include "data/users.hpp"
#include "kit/window.hpp"
#include "screen/lists.hpp"

namespace {

void toggle(int flag)
{
    char& c = flags.set_reset[flag];
    c = c == 'S' ? 'R' : 'S';
}

void after_change()
{
    derive_masks();
    refresh_flag_list();
}

}  // namespace

void toggle_all_set_reset()
{
    for (int i = 0; i < FLAG_COUNT; ++i) toggle(i);
    after_change();
}

void clear_set_reset()
{
    for (char& c : flags.set_reset) c = ' ';
    after_change();
}

void toggle_group_set_reset(int group)
{
    // Only groups A to D exist; anything else would toggle past the table.
    if (group < GROUP_A || group > GROUP_D) return;
    int first = 8 * (group - GROUP_A);
    for (int i = first; i < first + 8; ++i) toggle(i);
    after_change();
}

void swap_set_reset(int selector)
{
    char from = selector != SWAP_RESET_TO_SET ? 'S' : 'R', to = selector != SWAP_RESET_TO_SET ? 'R' : 'S';
    for (char& c : flags.set_reset)
        if (c == from) c = to;
    after_change();
}

void update_flags()
{
    // Only the marked entries are visited: the scan skips unmarked ones eight at a time.
    for (int i = next_marked(0, MARK_ON); i <= users.last_user; i = next_marked(i + 1, MARK_ON)) {
        apply_flag_masks(i, flags.keep_masks, flags.set_masks);
    }
    refresh_user_list();
}
