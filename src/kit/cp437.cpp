/*
 * Translates between code page 437 bytes and the characters a terminal shows or sends, with one
 * constant 256-entry table serving both directions. On the way out a byte is looked up and encoded
 * as UTF-8, or reduced to a line-drawing role or an ASCII look-alike when the terminal has no
 * UTF-8. On the way in UTF-8 is decoded one character at a time and the table is searched for the
 * byte that shows it. No state is kept between calls.
 */
#include "kit/cp437.hpp"

#include <cstddef>

// Glyphs as the PC character generator draws them; 0 and 255 show as blanks.
// clang-format off
const char32_t cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

char cp437_ascii(uint8_t byte)
{
    if (byte >= 32 && byte < 127) return char(byte);
    // clang-format off
    switch (byte) {
    case 26: case 16: return '>';
    case 27: case 17: return '<';
    case 24: case 30: return '^';
    case 25: case 31: return 'v';
    case 7: case 249: case 250: return '.';
    case 254: return '#';
    default: break;
    }
    // clang-format on
    if (byte >= 128 && byte < 176) {
        // Accented letters: their base letter where it is plain to see.
        static const char latin[48 + 1] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";
        // The range 128 to 175 matches the 48 letters exactly, so the index stays inside the
        // string: 130 gives index 2, 'e', and 171 (one half) gives index 43, '2'.
        return latin[byte - 128];
    }
    // Box-drawing bytes end here as blanks, so a caller that wants lines has to ask
    // cp437_line_kind first, as append_cp437_glyph does.
    return ' ';
}

// Single, double and mixed lines fold into one role, since a role carries no line weight: 218, 201
// and 213 are all LINE_UL.
LineKind cp437_line_kind(uint8_t byte)
{
    // clang-format off
    switch (byte) {
    case 218: case 201: case 213: case 214: return LINE_UL;
    case 191: case 187: case 184: case 183: return LINE_UR;
    case 192: case 200: case 212: case 211: return LINE_LL;
    case 217: case 188: case 190: case 189: return LINE_LR;
    case 196: case 205: return LINE_H;
    case 179: case 186: return LINE_V;
    case 197: case 206: case 215: case 216: return LINE_PLUS;
    case 195: case 204: case 198: case 199: return LINE_LTEE;
    case 180: case 185: case 181: case 182: return LINE_RTEE;
    case 194: case 203: case 209: case 210: return LINE_TTEE;
    case 193: case 202: case 207: case 208: return LINE_BTEE;
    case 219: case 220: case 221: case 222: case 223: return LINE_BLOCK;
    case 176: case 177: case 178: return LINE_SHADE;
    default: return LINE_NONE;
    }
    // clang-format on
}

int cp437_from_unicode(char32_t ch)
{
    if (ch >= 32 && ch < 127) return int(ch);
    // The search starts at 1 because byte 0 shares the blank 0x0020 with byte 32. Control
    // characters and 127 match no entry and give -1; byte 127 itself belongs to 0x2302.
    for (int i = 1; i < 256; ++i)
        if (cp437_unicode[i] == ch && i != 32) return i;
    return -1;
}

void append_cp437_glyph(std::string& out, uint8_t byte, bool utf8)
{
    if (!utf8) {
        const LineKind kind = cp437_line_kind(byte);
        // Blocks and shades have a kind too, so they become '+' like corners and tees.
        out += kind == LINE_H ? '-' : kind == LINE_V ? '|' : kind != LINE_NONE ? '+' : cp437_ascii(byte);
        return;
    }
    // The table holds nothing below 0x20, which keeps control bytes out of the output.
    const char32_t ch = cp437_unicode[byte];
    if (ch < 0x80) {
        out += char(ch);
    } else if (ch < 0x800) {
        out += char(0xC0 | (ch >> 6));
        out += char(0x80 | (ch & 0x3F));
    } else {
        // Three bytes are enough because the table stays below 0x10000: byte 196 is 0x2500 and
        // goes out as E2 94 80.
        out += char(0xE0 | (ch >> 12));
        out += char(0x80 | ((ch >> 6) & 0x3F));
        out += char(0x80 | (ch & 0x3F));
    }
}

namespace {

// The next character of UTF-8 text at `at`, moving it on; -1 for a broken sequence.
long next_utf8(std::string_view text, std::size_t& at)
{
    // The caller must make sure that at is below text.size().
    const auto lead = uint8_t(text[at++]);
    if (lead < 0x80) return lead;
    // 80 to C1 cannot start a character. F8 and above come out as 2 here and are refused by the
    // next test.
    const int more = lead >= 0xF0 && lead < 0xF8   ? 3
                     : lead >= 0xE0                ? 2
                     : lead >= 0xC2 && lead < 0xE0 ? 1
                                                   : -1;
    if (more < 0 || lead >= 0xF8) return -1;
    // Keeps the lead's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes.
    long ch = lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (at >= text.size() || (uint8_t(text[at]) & 0xC0) != 0x80) return -1;
        ch = (ch << 6) | (uint8_t(text[at++]) & 0x3F);
    }
    // A value below the least for its length is an overlong form: E0 80 AF decodes to 0x2F, under
    // 0x800, and is refused.
    static const long least[4] = {0, 0x80, 0x800, 0x10000};
    return ch < least[more] || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000) ? -1 : ch;
}

}  // namespace

// On false, out holds what was converted before the failing character. text must not view out,
// which is cleared first.
bool cp437_from_text(std::string_view text, bool utf8, std::string& out)
{
    out.clear();
    if (!utf8) {
        out.assign(text);
        return true;
    }
    for (std::size_t at = 0; at < text.size();) {
        const long ch = next_utf8(text, at);
        // Control characters keep their value, because cp437_from_unicode would refuse them: a
        // line feed stays 10.
        const int byte = ch < 0 ? -1 : ch < 32 ? int(ch) : cp437_from_unicode(char32_t(ch));
        if (byte < 0) return false;
        out += char(byte);
    }
    return true;
}
