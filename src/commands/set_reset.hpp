#pragma once
// Choosing flags to set or reset in bulk, and applying the choices to the marked users.
void toggle_all_set_reset();
void clear_set_reset();
void toggle_group_set_reset(int group);   // 1 = A .. 4 = D
void swap_set_reset(int selector);        // non-zero: S becomes R; 0: R becomes S
void update_flags();
