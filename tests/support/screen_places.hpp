#pragma once
// Screen places of the list fields: the windows' interior columns plus their borders; the
// Messages window's interior; the glyph the mark column shows.
#include <cstdint>

#include "data/table/users.hpp"

constexpr int USER_ROW0 = 3;  // screen row of the first user row shown
constexpr int MARK_COLUMN = 3;
constexpr int NAME_COLUMN = 4;
constexpr int LEVEL_COLUMN = 33;
constexpr int FLAG_COLUMN[4] = {39, 49, 59, 69};
constexpr int FLAG_ROW0 = 19;  // screen row of the first flag row shown
constexpr int FLAG_LABEL_COLUMN = 4;
constexpr int FLAG_NAME_COLUMN = 9;
constexpr int SR_COLUMN = 40;

constexpr int MESSAGE_ROW0 = 18, MESSAGE_COL0 = 45, MESSAGE_ROWS = 5, MESSAGE_WIDTH = 34;

// The mark glyph the user list shows for a mark byte.
constexpr uint8_t mark_glyph(uint8_t mark)
{
    if (mark & MARK_ON) return '*';
    if (mark & MARK_CHANGED) return 26;
    if (mark & MARK_PREVIOUS) return 249;
    return ' ';
}
