#pragma once
// Code page 437 glyphs as Unicode, and a plain-ASCII stand-in for terminals without UTF-8.
#include <cstdint>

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
