#pragma once
// Every key word the program acts on somewhere, and the keys around them: menu and list moves,
// the editors' keys, the Y/N answer, digits and signs of the prompts, the keypad with Num Lock
// on and off, function keys, every printable character and every control byte.
#include <cstdint>
#include <vector>

#include "kit/keys.hpp"

namespace soundness {

inline std::vector<uint16_t> known_keys()
{
    std::vector<uint16_t> k = {KEY_WORD_UP,
                               KEY_WORD_DOWN,
                               KEY_WORD_LEFT,
                               KEY_WORD_RIGHT,
                               KEY_WORD_ENTER,
                               KEY_WORD_ESC,
                               KEY_WORD_BACKSPACE,
                               KEY_WORD_DEL,
                               KEY_WORD_TAB,
                               KEY_WORD_SHIFT_TAB,
                               KEY_WORD_HOME,
                               KEY_WORD_END,
                               KEY_WORD_PGUP,
                               KEY_WORD_PGDN,
                               KEY_WORD_INS,
                               key_word(SCAN_X, 0x18),
                               key_word(SCAN_X, 0),  // Ctrl+X, Alt+X
                               key_word(SCAN_Y, 0x19),
                               key_word(SCAN_Y, 0),  // Ctrl+Y, Alt+Y
                               key_word(SCAN_BACKSPACE, 0x7F),
                               key_word(0x23, 0x08),  // Ctrl+Backspace, Ctrl+H
                               key_word(SCAN_CENTRE, 0),
                               key_word(SCAN_DEL, '.')};
    const uint8_t pad_scan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int d = 0; d < 10; ++d) k.push_back(key_word(pad_scan[d], uint8_t('0' + d)));  // Num Lock on
    for (int f = 0; f < 10; ++f) k.push_back(key_word(uint8_t(SCAN_F1 + f), 0));
    for (int c = 0; c < 128; ++c)
        if (uint16_t w = key_for_byte(c, 0x7F)) k.push_back(w);
    return k;
}

}  // namespace soundness
