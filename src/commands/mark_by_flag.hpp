#pragma once
// Marks every user who has a typed flag set or reset.
constexpr int MARK_IF_RESET = 0;
constexpr int MARK_IF_SET = 1;

// True when the entry named a flag: the matching users are marked and the list redrawn.
// Records one undo step under the name `step`.
bool mark_by_flag(int which, const char* step);
