#include "kit/input_decoder.hpp"

#include <cwchar>

bool decode_input_byte(InputDecoder& d, unsigned char byte, char32_t& ch)
{
    for (;;) {
        d.pending[d.count++] = char(byte);
        wchar_t wide = 0;
        std::mbstate_t state{};
        size_t n = std::mbrtowc(&wide, d.pending, d.count, &state);
        if (n == size_t(-2)) {
            if (d.count < sizeof d.pending) return false;
            d.count = 0;  // longer than any character: not one
            return false;
        }
        bool whole = n != size_t(-1);
        bool alone = d.count == 1;
        d.count = 0;
        if (whole) {
            ch = char32_t(wide);
            return true;
        }
        if (alone) return false;  // the byte itself starts nothing
        // The sequence broke off at this byte: drop what came before and take it alone.
    }
}
