#pragma once
// Editing single users by hand in the user list.
#include <cstdint>

void edit_users();
// Applies one key (a scan code, Space already turned into 12) to the current user.
void edit_user_key(int key, int& edit_field, int& edit_pos);

// p in the user list: the presets window, which start-up points here (it lives with the batch
// mode's parser, above the editors); null: p does nothing.
inline void (*user_list_presets)() = nullptr;
