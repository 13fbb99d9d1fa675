#pragma once
// Finding a user by a part of the name.
#include <cstdint>
#include <string_view>

constexpr int FIND_TEXT_MAX = 35;  // as many characters as a held name
constexpr int USER_NOT_FOUND = -1;

// The first user after `current`, going round past `last_user` to user 0 and ending with `current`
// itself, whose held name (the length byte's characters, at most 35) contains `text`. ASCII letters
// match without regard to case; every other byte only itself. `table` holds records 0..last_user.
// An empty text, or one longer than a held name, finds nobody.
int find_user(const uint8_t* table, int last_user, int current, std::string_view text);
// The first user from `first` to `last` (inclusive, no going round) whose held name contains
// `text`, matched as find_user matches; USER_NOT_FOUND when none does.
int find_user_in(const uint8_t* table, int first, int last, std::string_view text);
