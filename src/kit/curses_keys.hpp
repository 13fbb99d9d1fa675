#pragma once
// Function keys as the terminal library decodes them, onto PC key words.
#include <cstdint>

#include "kit/keys.hpp"

// A function key as the terminal library decodes it (its KEY_ number).
// Returns 0 for keys the PC keyboard has no word for.
uint16_t key_for_function_key(int code);
