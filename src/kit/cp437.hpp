#pragma once
// Code page 437 glyphs as Unicode, and a plain-ASCII stand-in for terminals without UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

extern const char32_t cp437_unicode[256];
// ASCII look-alike for a byte; box-drawing bytes are reported by cp437_line_kind instead.
char cp437_ascii(uint8_t byte);
// Line-drawing role of a byte for terminals that only have line graphics:
// 0 none, else one of the LINE_* kinds.
// clang-format off
enum LineKind { LINE_NONE, LINE_UL, LINE_UR, LINE_LL, LINE_LR, LINE_H, LINE_V, LINE_PLUS,
                LINE_LTEE, LINE_RTEE, LINE_TTEE, LINE_BTEE, LINE_BLOCK, LINE_SHADE };
// clang-format on
LineKind cp437_line_kind(uint8_t byte);
// Unicode character to code page 437 byte; -1 when it has none.
int cp437_from_unicode(char32_t ch);
// The glyph of a byte as the screen shows it, appended in the terminal's encoding: UTF-8, or else
// plain ASCII, line drawing as '-', '|' or '+'. Never a control byte.
void append_cp437_glyph(std::string& out, uint8_t byte, bool utf8);
// Text in the terminal's encoding (UTF-8, or else one byte per character, taken as it is) as code
// page 437 bytes; false when a character is not in code page 437 or the UTF-8 is broken.
bool cp437_from_text(std::string_view text, bool utf8, std::string& out);
