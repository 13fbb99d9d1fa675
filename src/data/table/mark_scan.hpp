#pragma once
// Finding the users whose mark byte carries given bits, a machine word at a time, so a pass over
// a million marks costs next to nothing when only a few are set.
#include <cstdint>

// Index of the first entry i >= from (up to last_user) whose mark byte has any of `bits`;
// last_user + 1 when there is none.
int next_marked(int from, uint8_t bits);
// The same below `end` (at most last_user + 1): `end` when there is none.
int next_marked_below(int from, uint8_t bits, int end);
