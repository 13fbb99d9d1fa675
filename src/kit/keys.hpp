#pragma once
// The PC key word: BIOS scan code in the high byte, character in the low byte.
#include <cstdint>

constexpr uint8_t SCAN_ESC = 1;
constexpr uint8_t SCAN_DIGIT_1 = 2;  // 2 to 10: the digits 1 to 9, then 0
constexpr uint8_t SCAN_DIGIT_0 = 11;
constexpr uint8_t SCAN_MINUS = 12;
constexpr uint8_t SCAN_BACKSPACE = 14;
constexpr uint8_t SCAN_TAB = 15;
constexpr uint8_t SCAN_Q = 16;
constexpr uint8_t SCAN_Y = 21;
constexpr uint8_t SCAN_P = 25;
constexpr uint8_t SCAN_ENTER = 28;
constexpr uint8_t SCAN_L = 38;
constexpr uint8_t SCAN_Z = 44;
constexpr uint8_t SCAN_X = 45;
constexpr uint8_t SCAN_SLASH = 53;
constexpr uint8_t SCAN_SPACE = 57;
constexpr uint8_t SCAN_F1 = 59;
constexpr uint8_t SCAN_F3 = 61;
constexpr uint8_t SCAN_F5 = 63;
constexpr uint8_t SCAN_F10 = 68;
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_PGUP = 73;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_CENTRE = 76;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_PGDN = 81;
constexpr uint8_t SCAN_INS = 82;
constexpr uint8_t SCAN_DEL = 83;

constexpr uint16_t key_word(uint8_t scan, uint8_t ch) { return uint16_t(scan << 8 | ch); }
constexpr uint8_t key_scan(uint16_t key) { return uint8_t(key >> 8); }
constexpr uint8_t key_char(uint16_t key) { return uint8_t(key & 0xFF); }

constexpr uint16_t KEY_WORD_ESC = key_word(SCAN_ESC, 27);
constexpr uint16_t KEY_WORD_ENTER = key_word(SCAN_ENTER, 13);
constexpr uint16_t KEY_WORD_TAB = key_word(SCAN_TAB, 9);
constexpr uint16_t KEY_WORD_SHIFT_TAB = key_word(SCAN_TAB, 0);
constexpr uint16_t KEY_WORD_BACKSPACE = key_word(SCAN_BACKSPACE, 8);
constexpr uint16_t KEY_WORD_UP = key_word(SCAN_UP, 0);
constexpr uint16_t KEY_WORD_DOWN = key_word(SCAN_DOWN, 0);
constexpr uint16_t KEY_WORD_LEFT = key_word(SCAN_LEFT, 0);
constexpr uint16_t KEY_WORD_RIGHT = key_word(SCAN_RIGHT, 0);
constexpr uint16_t KEY_WORD_HOME = key_word(SCAN_HOME, 0);
constexpr uint16_t KEY_WORD_END = key_word(SCAN_END, 0);
constexpr uint16_t KEY_WORD_PGUP = key_word(SCAN_PGUP, 0);
constexpr uint16_t KEY_WORD_PGDN = key_word(SCAN_PGDN, 0);
constexpr uint16_t KEY_WORD_INS = key_word(SCAN_INS, 0);
constexpr uint16_t KEY_WORD_DEL = key_word(SCAN_DEL, 0);
constexpr uint16_t KEY_WORD_F10 = key_word(SCAN_F10, 0);
constexpr uint16_t KEY_WORD_F5 = key_word(SCAN_F5, 0);

// The word a US PC keyboard gives for an ASCII character typed on a terminal
// (printable 32..126 or a control byte). `erase` is the byte the terminal's
// Backspace sends (8 or 127); 0x08 is Backspace whatever it says, since terminals send either
// for that key, and 0x7F that is not `erase` is Ctrl+Backspace. Returns 0 for a byte with no PC key.
uint16_t key_for_byte(int byte, int erase);
// Esc followed at once by a character: Alt+that key (scan code, character 0).
uint16_t alt_key_for_byte(int byte);
// The word for a Unicode character outside ASCII: its code page 437 byte with scan code 0.
uint16_t key_for_unicode(char32_t ch);

// A key as the terminal gave it: typed, or one character of a bracketed paste.
struct KeyInput {
    uint16_t key = 0;
    bool pasted = false;
    bool paste_begins = false;  // the first key of its paste
    bool resized = false;       // no key: the terminal took a new size (terminal_notes.rows)
    // No key: a paste has been open a second with no input (its end may never come).
    bool paste_open = false;
    // No key: two Escs alone ended a paste that had been told open.
    bool paste_ended = false;
    // No key: a second went by (the driver gives one about every second while `screen.tick` is set).
    bool tick = false;
};
