#include "commands/set_reset.hpp"

#include "data/flags.hpp"
#include "data/mark_scan.hpp"
#include "data/users.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/lists.hpp"

namespace {

void toggle(int flag)
{
    char& c = flags.set_reset[flag];
    c = c == 'S' ? 'R' : 'S';
}

void after_change(bool from_sub_menu)
{
    derive_masks();
    refresh_flag_list();
    if (from_sub_menu) wn_activate(menus.mark_edit_table.handle);
}

}  // namespace

void toggle_all_set_reset()
{
    for (int i = 0; i < FLAG_COUNT; ++i) toggle(i);
    after_change(false);
}

void clear_set_reset()
{
    for (char& c : flags.set_reset) c = ' ';
    after_change(false);
}

void toggle_group_set_reset(int group)
{
    // Only groups 1 to 4 exist; anything else would toggle past the table.
    if (group < 1 || group > 4) return;
    int first = 8 * (group - 1);
    for (int i = first; i < first + 8; ++i) toggle(i);
    after_change(true);
}

void swap_set_reset(int selector)
{
    char from = selector ? 'S' : 'R', to = selector ? 'R' : 'S';
    for (char& c : flags.set_reset)
        if (c == from) c = to;
    after_change(true);
}

void update_flags()
{
    // Only the marked entries are visited: the scan skips unmarked ones eight at a time.
    for (int i = next_marked(0, MARK_ON); i <= users.last_user; i = next_marked(i + 1, MARK_ON)) {
        users.users_dirty = 1;
        for (int g = 0; g < 4; ++g)
            set_flag_byte(i, g, uint8_t((flag_byte(i, g) & flags.keep_masks[g]) | flags.set_masks[g]));
        users.mark_table[i] |= MARK_CHANGED;
    }
    refresh_user_list();
}
