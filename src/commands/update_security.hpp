#pragma once
#include <cstdint>

// Sets, raises or lowers the security level of every marked user.
// Records one undo step under the name `step`.
void update_security(const char* step);

// How an entry reads: accepted or not, relative or absolute, and its number.
struct SecurityEntry {
    bool accepted;
    bool relative;
    long number;
};
SecurityEntry read_security_entry(const char* entry);
// The level a user at `level` gets from an accepted entry: the entry's number, or the level
// raised or lowered by it, kept within LEVEL_MIN to LEVEL_MAX.
int16_t level_after_entry(const SecurityEntry& entry, int16_t level);
