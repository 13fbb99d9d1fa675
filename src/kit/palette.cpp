#include "kit/palette.hpp"

int pc_to_ansi(int pc_colour)
{
    // PC order is blue-green-red in bits 0..2; ANSI is red-green-blue.
    static const int base[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return base[pc_colour & 7] + (pc_colour & 8);
}

TermStyle colour_style(uint8_t attr, int colours)
{
    TermStyle s;
    int fg = pc_to_ansi(attr & 0x0F);
    s.bg = pc_to_ansi((attr >> 4) & 0x07);
    s.blink = (attr & 0x80) != 0;
    if (colours >= 16) {
        s.fg = fg;
    } else {
        s.fg = fg & 7;
        s.bold = (fg & 8) != 0;  // bright foreground as bold where only 8 colours exist
    }
    return s;
}

TermStyle mono_style(uint8_t attr)
{
    // A monochrome display knows normal, bright, reverse, underline and invisible.
    TermStyle s;
    s.fg = -1;
    s.bg = -1;
    int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    s.bold = (attr & 0x08) != 0;
    s.blink = (attr & 0x80) != 0;
    if (bg != 0) {
        s.reverse = true;
    } else if (fg == 0) {
        s.invisible = !s.bold;
    } else if (fg == 1) {
        s.underline = true;
    }
    return s;
}
