/*
 * Asks for a level in a small window until an entry is accepted or Escape is pressed, then goes
 * through the entries with MARK_ON and stores each new level. A typed sign makes the number an
 * offset to the current level; without one it replaces the level.
 */
#include "commands/update_security.hpp"

#include "data/mark_scan.hpp"
#include "data/users.hpp"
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
    result.relative = *entry == '+' || *entry == '-';
    result.number = read_decimal(entry);
    // The same bounds hold for offsets and plain levels; a refused entry makes update_security ask
    // again.
    result.accepted = result.number >= ENTRY_MIN && result.number <= LEVEL_MAX;
    return result;
}

void update_security()
{
    int window = wn_open(0, 14, 11, 23, 1, menu_attr(), menu_attr());
    SecurityEntry entry{false, false, 0};
    bool escaped = false;
    while (!entry.accepted && !escaped) {
        // Room for five typed characters and the terminator: a sign and four digits, as in -9999.
        char text[6] = "";
        int key = wn_gtext(2, 0, 0, window, 0, 1, "Security Level? ", highlight_attr(), '_', 5, text, "", "");
        if (key == FIELD_ESCAPE) escaped = true;
        else if (key == FIELD_ENTER) entry = read_security_entry(text);
    }
    wn_close(window);
    if (escaped) return;

    for (int i = next_marked(0, MARK_ON); i <= users.last_user; i = next_marked(i + 1, MARK_ON)) {
        // The sum is kept in a long and clamped before it is narrowed to int16_t.
        long level = entry.relative ? long(security_level(i)) + entry.number : entry.number;
        if (level > LEVEL_MAX) level = LEVEL_MAX;
        if (level < LEVEL_MIN) level = LEVEL_MIN;
        set_security_level(i, int16_t(level));
    }
    refresh_user_list();
}
