/*
 * Turns bytes and characters from a terminal into the key words of a US PC keyboard. One table
 * gives the scan code for printable ASCII; plain keys join it with the character, Alt keys with
 * character 0, and Ctrl+letter bytes borrow the scan code of their letter. A result of 0 stands
 * for no key.
 */
#include "kit/keys.hpp"

#include "kit/cp437.hpp"

namespace {

// Scan code of the US-layout key that types each ASCII character 32..126.
// clang-format off
const uint8_t ascii_scan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  // ' ' .. '/'
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // '0' .. '?'
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // '@' .. 'O'
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // 'P' .. '_'
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // '`' .. 'o'
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // 'p' .. '~'
};
// clang-format on

uint16_t scan_of_letter(int letter)  // 'A'..'Z'
{
    return ascii_scan[letter - 32];
}

}  // namespace

uint16_t key_for_byte(int byte, int erase)
{
    if (byte >= 32 && byte <= 126) return key_word(ascii_scan[byte - 32], uint8_t(byte));
    // Stands before the switch, so 0x7F gets to its Ctrl+Backspace case only when erase is another
    // byte.
    if (byte == erase || byte == 0x08) return KEY_WORD_BACKSPACE;
    switch (byte) {
    case 0x09: return KEY_WORD_TAB;
    case 0x0D: return KEY_WORD_ENTER;
    case 0x1B: return KEY_WORD_ESC;
    case 0x7F: return key_word(SCAN_BACKSPACE, 0x7F);  // Ctrl+Backspace
    case 0x00: return key_word(3, 0);                  // Ctrl+@ / Ctrl+Space
    case 0x1C: return key_word(43, 0x1C);              // Ctrl+backslash
    case 0x1D: return key_word(27, 0x1D);              // Ctrl+]
    case 0x1E: return key_word(7, 0x1E);               // Ctrl+^
    case 0x1F: return key_word(12, 0x1F);              // Ctrl+_
    default: break;
    }
    // Comes after the switch because 0x09 and 0x0D lie in this range but are Tab and Enter. Byte
    // 0x03 becomes 'C', scan code 46.
    if (byte >= 0x01 && byte <= 0x1A) return key_word(uint8_t(scan_of_letter('A' + byte - 1)), uint8_t(byte));
    return 0;
}

uint16_t alt_key_for_byte(int byte)
{
    if (byte < 32 || byte > 126) return 0;
    // The BIOS gives Alt with the top row its own codes: Alt+1..Alt+= are 0x78..0x83.
    // clang-format off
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
    // Both cases of a letter share a scan code, so Alt+a and Alt+A both give 30 with character 0.
    default: return key_word(ascii_scan[byte - 32], 0);
    }
    // clang-format on
}

uint16_t key_for_unicode(char32_t ch)
{
    // No erase byte is known here, so 127 is read as Backspace.
    if (ch < 128) return key_for_byte(int(ch), 0x7F);
    int byte = cp437_from_unicode(ch);
    return byte < 0 ? 0 : key_word(0, uint8_t(byte));
}
