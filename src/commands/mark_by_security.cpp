/*
 * Asks for a level, then scans the whole user table and marks exact matches as one undo step,
 * leaving other marks as they are.
 */
#include "commands/mark_by_security.hpp"

#include "data/history/history.hpp"
#include "data/table/users.hpp"
#include "kit/field.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

void mark_by_security()
{
    int window = wn_open_anchored(ANCHOR_BOTTOM, 0, 14, 11, 23, 1, menu_attr(), menu_attr());
    int16_t level = 0;
    char entry[10] = "";
    wn_gint(2, 0, 0, window, 0, 1, "Security Level? ", highlight_attr(), '_', &level, 5, LEVEL_MIN, LEVEL_MAX,
            entry, "", "");
    wn_close(window);
    history_begin("Security Level", ENTRY_MARKS);
    for (int i = 0; i <= users.last_user; ++i) {
        if (security_level(i) != level) continue;
        // Taken before mark_user alters the byte, since the history needs both the old and the new
        // value.
        const uint8_t before = users.mark_table[i];
        mark_user(i);
        history_note_marks(i, before, users.mark_table[i]);
    }
    history_end();
    refresh_user_list();
}
