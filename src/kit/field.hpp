#pragma once
// Masked entry fields on a window.
#include <cstdint>
#include <span>

#include "kit/key_rows.hpp"

// Key codes an entry returns besides the full key words of Up, Down, Tab and Shift-Tab.
constexpr int FIELD_ENTER = 13;
constexpr int FIELD_ESCAPE = 27;

// The keys of every prompt (Which Flag?, Security Level?, Find User), which field_input reads.
std::span<const KeyRow> field_keys();

int field_input(int handle, int row, int col, const char* prompt, const char* mask, char fill, uint8_t attr,
                char* buffer, const char* help);
int wn_gtext(int mode, int x, int y, int handle, int row, int col, const char* prompt, uint8_t attr,
             char fill, int length, char* buffer, const char* help, const char* error_text);
int wn_gint(int mode, int x, int y, int handle, int row, int col, const char* prompt, uint8_t attr, char fill,
            int16_t* value, int width, int min, int max, char* buffer, const char* help,
            const char* error_text);

// A text as a decimal number: blanks, an optional sign, then the digits up to the first
// other character, read in full (no 16-bit wrap). Empty or unreadable text is 0.
long read_decimal(const char* text);
