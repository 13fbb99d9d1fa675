/*
 * Asks for a letter and a digit, then marks the users whose flag is in the wanted state, as one
 * undo step. Marks already there stay.
 */
#include "commands/mark_by_flag.hpp"

#include "data/history/history.hpp"
#include "data/table/users.hpp"
#include "kit/field.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

bool mark_by_flag(int which)
{
    int window = wn_open_anchored(ANCHOR_BOTTOM, 0, 13, 18, 16, 1, menu_attr(), menu_attr());
    char entry[3] = "";
    field_input(window, 0, 1, "Which Flag? ", "T#", '_', highlight_attr(), entry, "");
    wn_close(window);

    // Clearing 0x20 folds lower case to upper: "c5" gives group 2, bit 4. An empty entry falls
    // below 0 and returns before a history step is opened.
    int group = (entry[0] & ~0x20) - 'A';
    int bit = entry[1] - '1';
    if (group < 0 || group >= FLAG_GROUPS || bit < 0 || bit > 7) return false;
    history_begin(which == MARK_IF_SET ? "User Flag Set" : "User Flag Reset", ENTRY_MARKS);
    for (int i = 0; i <= users.last_user; ++i) {
        bool set = (flag_byte(i, group) >> bit) & 1;
        if (set != (which == MARK_IF_SET)) continue;
        const uint8_t before = users.mark_table[i];
        mark_user(i);
        history_note_marks(i, before, users.mark_table[i]);
    }
    history_end();
    refresh_user_list();
    return true;
}
