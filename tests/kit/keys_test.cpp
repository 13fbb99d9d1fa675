/*
 * Checks the fixed tables that stand between a terminal and PC-style screen code: typed bytes to
 * key words, code page 437 bytes to Unicode and back, and PC colour attributes to terminal styles.
 * The tests share no state and need no setup, so they can run in any order. Rows are compared with
 * EXPECT macros, which go on after a mismatch, so one run reports every wrong row.
 */
#include <gtest/gtest.h>

#include "kit/cp437.hpp"
#include "kit/keys.hpp"
#include "kit/palette.hpp"

namespace {

// A key word holds the scan code in its high byte and the character in its low byte. Shifted and
// Ctrl forms keep the key's scan code: y is 0x1579, Y 0x1559 and Ctrl+Y 0x1519. A byte with no key
// gives 0.
TEST(Keys, TypedBytesGiveThePcKeyWords)
{
    struct Case {
        int byte;
        // The terminal's erase byte. It decides only what 0x7F means here: 0x0E08 when it is the
        // erase byte, else 0x0E7F.
        int erase;
        uint16_t word;
    } cases[] = {
        {'1', 0x7F, 0x0231},  {'!', 0x7F, 0x0221},  {'0', 0x7F, 0x0B30},  {')', 0x7F, 0x0B29},
        {'x', 0x7F, 0x2D78},  {'X', 0x7F, 0x2D58},  {'-', 0x7F, 0x0C2D},  {'_', 0x7F, 0x0C5F},
        {' ', 0x7F, 0x3920},  {'y', 0x7F, 0x1579},  {'Y', 0x7F, 0x1559},  {'~', 0x7F, 0x297E},
        {'a', 0x7F, 0x1E61},  {'z', 0x7F, 0x2C7A},  {'m', 0x7F, 0x326D},  {'/', 0x7F, 0x352F},
        {0x0D, 0x7F, 0x1C0D}, {0x1B, 0x7F, 0x011B}, {0x09, 0x7F, 0x0F09}, {0x19, 0x7F, 0x1519},  // Ctrl+Y
        {0x18, 0x7F, 0x2D18},                                                                    // Ctrl+X
        {0x7F, 0x7F, 0x0E08}, {0x08, 0x7F, 0x0E08},  // DEL is Backspace, and so is ^H
        {0x08, 0x08, 0x0E08}, {0x7F, 0x08, 0x0E7F},  // and the other way round
        {0x80, 0x7F, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_for_byte(c.byte, c.erase), c.word) << std::hex << c.byte << " erase " << c.erase;
}

// Alt words have a zero character byte. Letters keep their plain scan code, but the digit does
// not: 1 is scan 0x02 alone and 0x78 with Alt.
TEST(Keys, AltKeys)
{
    EXPECT_EQ(alt_key_for_byte('y'), 0x1500);
    EXPECT_EQ(alt_key_for_byte('X'), 0x2D00);
    EXPECT_EQ(alt_key_for_byte('1'), 0x7800);
}

TEST(Cp437, GlyphsOfControlBoxAndHighCodes)
{
    struct Case {
        int byte;
        char32_t glyph;
    } cases[] = {
        {0, U' '},   {1, U'☺'},   {7, U'•'},   {26, U'→'},  {27, U'←'},  {65, U'A'},
        {127, U'⌂'}, {128, U'Ç'}, {179, U'│'}, {186, U'║'}, {196, U'─'}, {201, U'╔'},
        {205, U'═'}, {218, U'┌'}, {219, U'█'}, {249, U'∙'}, {250, U'·'}, {255, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437_unicode[c.byte], c.glyph) << c.byte;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(cp437_unicode[i], U' ') << i;  // no glyph is a control character
        EXPECT_NE(cp437_unicode[i], U'\x7F') << i;
    }
    EXPECT_EQ(cp437_from_unicode(U'→'), 26);
    EXPECT_EQ(cp437_from_unicode(U'é'), 130);
    // -1 means the code page has no such character; 0 could not say so, being a valid code.
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
    EXPECT_EQ(cp437_line_kind(201), LINE_UL);
    EXPECT_EQ(cp437_line_kind(186), LINE_V);
    EXPECT_EQ(cp437_ascii(249), '.');
    EXPECT_EQ(cp437_ascii(130), 'e');
}

TEST(Palette, PcColoursOntoAnsiInPcOrder)
{
    // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse, so those bits swap and the
    // bright bit stays: 3 (011) becomes 6 (110), 9 becomes 12.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc_to_ansi(i), expected[i]) << i;

    TermStyle title = colour_style(0x09, 16);  // light blue on black
    EXPECT_EQ(title.fg, 12);
    EXPECT_EQ(title.bg, 0);
    EXPECT_FALSE(title.bold);
    TermStyle title8 = colour_style(0x09, 8);  // bright as bold with 8 colours
    EXPECT_EQ(title8.fg, 4);
    EXPECT_TRUE(title8.bold);
    TermStyle menu = colour_style(0x71, 16);  // blue on light grey
    EXPECT_EQ(menu.fg, 4);
    EXPECT_EQ(menu.bg, 7);
    TermStyle confirm = colour_style(0x74, 16);
    EXPECT_EQ(confirm.fg, 1);
    // The attribute's top bit is blink, not a bright background.
    EXPECT_TRUE(colour_style(0x8E, 16).blink);
}

TEST(Palette, MonochromeRendering)
{
    struct Case {
        uint8_t attr;
        bool reverse, bold, underline, invisible;
    } cases[] = {
        {0x07, false, false, false, false}, {0x70, true, false, false, false},
        {0x7F, true, true, false, false},   {0x0F, false, true, false, false},
        {0x01, false, false, true, false},  {0x00, false, false, false, true},
    };
    for (const Case& c : cases) {
        TermStyle s = mono_style(c.attr);
        // The int casts make a failure print the attribute as a number, since a uint8_t streams as
        // a character.
        EXPECT_EQ(s.reverse, c.reverse) << int(c.attr);
        EXPECT_EQ(s.bold, c.bold) << int(c.attr);
        EXPECT_EQ(s.underline, c.underline) << int(c.attr);
        EXPECT_EQ(s.invisible, c.invisible) << int(c.attr);
    }
}

}  // namespace
