#pragma once
// Changes to every entry of the mark table, a machine word (eight entries) at a time, so that
// Mark All, Clear Marks and Mark Previous cost next to nothing on a board of a million users.
#include <cstdint>

// Every entry: `bits` set as well.
void set_mark_bits_everywhere(uint8_t bits);
// Every entry: only the `kept` bits stay.
void keep_mark_bits_everywhere(uint8_t kept);
// Every entry that has the single bit `having`: `added` set as well.
void add_mark_bits_where(uint8_t having, uint8_t added);
