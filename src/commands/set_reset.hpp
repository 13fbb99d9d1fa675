#pragma once
// Choosing flags to set or reset in bulk, and applying the choices to the marked users.

// Group numbers as the Set/Reset pull-down passes them.
constexpr int GROUP_A = 1, GROUP_B = 2, GROUP_C = 3, GROUP_D = 4;
// swap_set_reset's selector: non-zero turns every S into R, 0 every R into S.
constexpr int SWAP_RESET_TO_SET = 0;
constexpr int SWAP_SET_TO_RESET = 1;

// Each records one undo step under the name `step`.
void toggle_all_set_reset(const char* step);
void clear_set_reset(const char* step);
void toggle_group_set_reset(int group, const char* step);  // GROUP_A .. GROUP_D
void swap_set_reset(int selector, const char* step);
void update_flags(const char* step);
