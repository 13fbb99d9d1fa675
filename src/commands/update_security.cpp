/*
 * Asks for a level until the entry is accepted or Esc is pressed, then gives each marked user the
 * new level within one undo step. read_security_entry judges the text once; level_after_entry then
 * works out the result for each user from that user's own level.
 */
#include "commands/update_security.hpp"

#include "data/history/history.hpp"
#include "data/table/mark_scan.hpp"
#include "data/table/users.hpp"
#include "kit/field.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

constexpr long ENTRY_MIN = -9999;

SecurityEntry read_security_entry(const char* entry)
{
    SecurityEntry result{false, false, 0};
    while (*entry == ' ' || *entry == '\t') ++entry;
    if (*entry == '\0') return result;
    // An entry that is neither a number nor a sign is refused rather than read as level 0.
    if (*entry != '+' && *entry != '-' && !(*entry >= '0' && *entry <= '9')) return result;
    // A sign makes the entry a change, not a level: "-5" lowers by 5, while "5" sets level 5.
    result.relative = *entry == '+' || *entry == '-';
    result.number = read_decimal(entry);
    result.accepted = result.number >= ENTRY_MIN && result.number <= LEVEL_MAX;
    return result;
}

int16_t level_after_entry(const SecurityEntry& entry, int16_t level)
{
    // Computed as long so that the sum cannot overflow 16 bits before it is clamped. At level 20,
    // "+10" gives 30 and "10" gives 10.
    long next = entry.relative ? long(level) + entry.number : entry.number;
    if (next > LEVEL_MAX) next = LEVEL_MAX;
    if (next < LEVEL_MIN) next = LEVEL_MIN;
    return int16_t(next);
}

void update_security()
{
    int window = wn_open_anchored(ANCHOR_BOTTOM, 0, 14, 11, 23, 1, menu_attr(), menu_attr());
    SecurityEntry entry{false, false, 0};
    bool escaped = false;
    while (!entry.accepted && !escaped) {
        char text[6] = "";
        int key = wn_gtext(2, 0, 0, window, 0, 1, "Security Level? ", highlight_attr(), '_', 5, text, "", "");
        if (key == FIELD_ESCAPE) escaped = true;
        else if (key == FIELD_ENTER) entry = read_security_entry(text);
    }
    wn_close(window);
    if (escaped) return;

    history_begin("Update Security", ENTRY_LEVEL);
    for (int i = next_marked(0, MARK_ON); i <= users.last_user; i = next_marked(i + 1, MARK_ON)) {
        // The state is copied before the level is set: it supplies both the base of a relative
        // change and the undo value.
        const UserState before = user_state(i);
        set_security_level(i, level_after_entry(entry, before.level));
        history_note_level(i, before);
    }
    history_end();
    refresh_user_list();
}
