#pragma once
// PC attribute bytes onto terminal colours, and the monochrome rendering.
#include <cstdint>

struct TermStyle {
    int fg = 7, bg = 0;  // ANSI colour numbers 0..15 (fg) and 0..7 (bg); -1 for none
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    bool blink = false;
    bool invisible = false;
};

// PC colour number (0..15) to ANSI colour number (0..15).
int pc_to_ansi(int pc_colour);
// Colour rendering for a terminal with `colours` colours (8 or 16 and more).
TermStyle colour_style(uint8_t attr, int colours);
// How a monochrome display shows an attribute.
TermStyle mono_style(uint8_t attr);
