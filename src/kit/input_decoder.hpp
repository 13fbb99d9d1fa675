#pragma once
// Puts the bytes a terminal sends together into characters of the locale's encoding.
#include <cstddef>

struct InputDecoder {
    char pending[8] = {};
    size_t count = 0;
};

// Feeds one byte. Returns true and sets `ch` when the byte completes a character. A sequence
// that can be no character (a stray continuation byte, a lead byte followed by something else)
// is dropped, and the byte that showed it is taken afresh, so the keys after it arrive as usual.
bool decode_input_byte(InputDecoder& d, unsigned char byte, char32_t& ch);
