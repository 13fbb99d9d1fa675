#pragma once
// Screen places of the list fields: the windows' interior columns plus their borders.

constexpr int USER_ROW0 = 3;   // screen row of the first user row shown
constexpr int MARK_COLUMN = 3;
constexpr int NAME_COLUMN = 4;
constexpr int LEVEL_COLUMN = 33;
constexpr int FLAG_COLUMN[4] = {39, 49, 59, 69};
constexpr int FLAG_ROW0 = 19;  // screen row of the first flag row shown
constexpr int FLAG_LABEL_COLUMN = 4;
constexpr int FLAG_NAME_COLUMN = 9;
constexpr int SR_COLUMN = 40;
