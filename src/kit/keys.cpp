#include "kit/keys.hpp"

#include <curses.h>

#include "kit/cp437.hpp"

namespace {

// Scan code of the US-layout key that types each ASCII character 32..126.
const uint8_t ascii_scan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  // ' ' .. '/'
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // '0' .. '?'
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // '@' .. 'O'
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // 'P' .. '_'
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // '`' .. 'o'
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // 'p' .. '~'
};

struct FunctionKey {
    int code;
    uint16_t word;
};

// What the terminal library decodes, onto the grey keys and the keypad of a PC.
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

uint16_t scan_of_letter(int letter)  // 'A'..'Z'
{
    return ascii_scan[letter - 32];
}

}  // namespace

uint16_t key_for_byte(int byte, int erase)
{
    if (byte >= 32 && byte <= 126) return key_word(ascii_scan[byte - 32], uint8_t(byte));
    if (byte == erase) return KEY_WORD_BACKSPACE;
    switch (byte) {
    case 0x09: return KEY_WORD_TAB;
    case 0x0D: return KEY_WORD_ENTER;
    case 0x1B: return KEY_WORD_ESC;
    case 0x7F: return key_word(SCAN_BACKSPACE, 0x7F);    // Ctrl+Backspace
    case 0x00: return key_word(3, 0);                    // Ctrl+@ / Ctrl+Space
    case 0x1C: return key_word(43, 0x1C);                // Ctrl+backslash
    case 0x1D: return key_word(27, 0x1D);                // Ctrl+]
    case 0x1E: return key_word(7, 0x1E);                 // Ctrl+^
    case 0x1F: return key_word(12, 0x1F);                // Ctrl+_
    default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A)
        return key_word(uint8_t(scan_of_letter('A' + byte - 1)), uint8_t(byte));
    return 0;
}

uint16_t alt_key_for_byte(int byte)
{
    if (byte < 32 || byte > 126) return 0;
    // The BIOS gives Alt with the top row its own codes: Alt+1..Alt+= are 0x78..0x83.
    switch (byte) {
    case '1': case '!': return key_word(0x78, 0);
    case '2': case '@': return key_word(0x79, 0);
    case '3': case '#': return key_word(0x7A, 0);
    case '4': case '$': return key_word(0x7B, 0);
    case '5': case '%': return key_word(0x7C, 0);
    case '6': case '^': return key_word(0x7D, 0);
    case '7': case '&': return key_word(0x7E, 0);
    case '8': case '*': return key_word(0x7F, 0);
    case '9': case '(': return key_word(0x80, 0);
    case '0': case ')': return key_word(0x81, 0);
    case '-': case '_': return key_word(0x82, 0);
    case '=': case '+': return key_word(0x83, 0);
    default: return key_word(ascii_scan[byte - 32], 0);
    }
}

uint16_t key_for_function_key(int code)
{
    for (const FunctionKey& k : function_keys)
        if (k.code == code) return k.word;
    return 0;
}

uint16_t key_for_unicode(char32_t ch)
{
    if (ch < 128) return key_for_byte(int(ch), 0x7F);
    int byte = cp437_from_unicode(ch);
    return byte < 0 ? 0 : key_word(0, uint8_t(byte));
}

const KeypadSequence keypad_sequences[] = {
    {"\033Op", KEY_WORD_INS},  {"\033Oq", KEY_WORD_END},           {"\033Or", KEY_WORD_DOWN},
    {"\033Os", KEY_WORD_PGDN}, {"\033Ot", KEY_WORD_LEFT},          {"\033Ou", key_word(SCAN_CENTRE, 0)},
    {"\033Ov", KEY_WORD_RIGHT}, {"\033Ow", KEY_WORD_HOME},         {"\033Ox", KEY_WORD_UP},
    {"\033Oy", KEY_WORD_PGUP}, {"\033On", KEY_WORD_DEL},           {"\033OM", KEY_WORD_ENTER},
    {"\033Ok", key_word(0x4E, '+')}, {"\033Om", key_word(0x4A, '-')}, {"\033Oj", key_word(0x37, '*')},
    {"\033Oo", key_word(0x35, '/')},
};
const int keypad_sequence_count = int(sizeof keypad_sequences / sizeof keypad_sequences[0]);
