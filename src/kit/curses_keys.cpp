// The terminal library's key numbers onto the words of the PC keyboard; linked with the
// terminal driver only, so the rest of the program never compiles against the library.
#include "kit/curses_keys.hpp"

#include <curses.h>

namespace {

struct FunctionKey {
    int code;
    uint16_t word;
};

// What the terminal library decodes, onto the grey keys and the keypad of a PC.
// clang-format off
const FunctionKey function_keys[] = {
    {KEY_UP, KEY_WORD_UP},       {KEY_DOWN, KEY_WORD_DOWN},
    {KEY_LEFT, KEY_WORD_LEFT},   {KEY_RIGHT, KEY_WORD_RIGHT},
    {KEY_HOME, KEY_WORD_HOME},   {KEY_END, KEY_WORD_END},
    {KEY_PPAGE, KEY_WORD_PGUP},  {KEY_NPAGE, KEY_WORD_PGDN},
    {KEY_IC, KEY_WORD_INS},      {KEY_DC, KEY_WORD_DEL},
    {KEY_BTAB, KEY_WORD_SHIFT_TAB},
    {KEY_BACKSPACE, KEY_WORD_BACKSPACE},
    {KEY_ENTER, KEY_WORD_ENTER},
    {KEY_A1, KEY_WORD_HOME},     {KEY_A3, KEY_WORD_PGUP},
    {KEY_B2, key_word(SCAN_CENTRE, 0)},
    {KEY_C1, KEY_WORD_END},      {KEY_C3, KEY_WORD_PGDN},
    {KEY_FIND, KEY_WORD_HOME},   {KEY_SELECT, KEY_WORD_END},
    {KEY_BEG, key_word(SCAN_CENTRE, 0)},
    {KEY_F(1), key_word(0x3B, 0)}, {KEY_F(2), key_word(0x3C, 0)},
    {KEY_F(3), key_word(0x3D, 0)}, {KEY_F(4), key_word(0x3E, 0)},
    {KEY_F(5), key_word(0x3F, 0)}, {KEY_F(6), key_word(0x40, 0)},
    {KEY_F(7), key_word(0x41, 0)}, {KEY_F(8), key_word(0x42, 0)},
    {KEY_F(9), key_word(0x43, 0)}, {KEY_F(10), key_word(0x44, 0)},
    {KEY_F(11), key_word(0x85, 0)}, {KEY_F(12), key_word(0x86, 0)},
};
// clang-format on

}  // namespace

uint16_t key_for_function_key(int code)
{
    for (const FunctionKey& k : function_keys)
        if (k.code == code) return k.word;
    return 0;
}
