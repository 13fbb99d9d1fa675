#pragma once
// Shared ground for the screen and menu tests: the two schemes as the screen must show them,
// boards started in a temporary folder, runs that stop where the program waits for a key,
// and an expected screen painted cell by cell to compare the real one with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/table/flags.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"
#include "support/scripted_terminal.hpp"

namespace screentest {

using ::Keys;
using ::keys;
using ::repeat;
using ::start_board;
using ::waits_after;
inline uint16_t letter(char c) { return typed(std::string(1, c).c_str()).front(); }
constexpr uint16_t SPACE_KEY = key_word(SCAN_SPACE, ' ');

// The attributes each screen role shows in one scheme, and the video mode that gives it.
struct Scheme {
    const char* name;
    int video_mode;
    uint8_t list, list_border, menu, title, highlight, message, confirm, menu_bar_border;
    uint8_t menu_bar;  // the bar over the chosen item of a menu
};
// The case by its name in test listings, not as bytes.
inline void PrintTo(const Scheme& c, std::ostream* os) { *os << c.name; }

inline const Scheme COLOUR = {"colour", 3, 0x0E, 0x09, 0x71, 0x09, 0x71, 0x71, 0x74, 0x71, 0x17};
inline const Scheme MONO = {"monochrome", 7, 0x07, 0x07, 0x70, 0x07, 0x70, 0x07, 0x7F, 0x07, 0x07};
inline const Scheme SCHEMES[] = {COLOUR, MONO};

inline std::string scheme_name(const testing::TestParamInfo<Scheme>& info)
{
    return info.param.video_mode == 3 ? "Colour" : "Mono";
}
// 32 name slots, each holding its name (up to 31 characters) and zero bytes after it.
inline Bytes flag_slots(const std::vector<std::string>& names)
{
    return flags_file_bytes(names, FLAG_NAME_SIZE);
}

// Text of a screen row, as bytes.
inline std::string text_at(int row, int col, int length) { return screen_row(row, col, length); }

// Columns [col, col + length) of a row all in `attr`.
inline testing::AssertionResult attr_run(int row, int col, int length, uint8_t attr)
{
    for (int c = col; c < col + length; ++c)
        if (screen.cells[row][c].attr != attr)
            return testing::AssertionFailure()
                   << "cell " << row << "," << c << " has attribute 0x" << std::hex
                   << int(screen.cells[row][c].attr) << ", not 0x" << int(attr);
    return testing::AssertionSuccess();
}

// A whole screen painted from what the screen must show, to compare cell by cell.
struct ExpectedScreen {
    Cell cells[SCREEN_ROWS][SCREEN_COLS];

    void fill(int r0, int c0, int r1, int c1, uint8_t ch, uint8_t attr)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cells[r][c] = Cell{ch, attr};
    }
    void text(int r, int c, const std::string& s, uint8_t attr)
    {
        for (size_t i = 0; i < s.size(); ++i) cells[r][c + int(i)] = Cell{uint8_t(s[i]), attr};
    }
    void attr(int r, int c, int length, uint8_t a)
    {
        for (int i = 0; i < length; ++i) cells[r][c + i].attr = a;
    }
    // A bordered box over rows r0..r1 and columns c0..c1, interior blanked in `inside`.
    // Corners and sides: upper-left, upper-right, horizontal, lower-left, lower-right, vertical.
    void box(int r0, int c0, int r1, int c1, const uint8_t (&b)[6], uint8_t border, uint8_t inside)
    {
        fill(r0, c0, r1, c1, ' ', inside);
        for (int c = c0 + 1; c < c1; ++c) cells[r0][c] = cells[r1][c] = Cell{b[2], border};
        for (int r = r0 + 1; r < r1; ++r) cells[r][c0] = cells[r][c1] = Cell{b[5], border};
        cells[r0][c0] = Cell{b[0], border};
        cells[r0][c1] = Cell{b[1], border};
        cells[r1][c0] = Cell{b[3], border};
        cells[r1][c1] = Cell{b[4], border};
    }
    void take_screen() { std::memcpy(cells, screen.cells, sizeof cells); }
};
constexpr uint8_t SINGLE[6] = {218, 191, 196, 192, 217, 179};
constexpr uint8_t DOUBLE[6] = {201, 187, 205, 200, 188, 186};

// Every cell of the screen equal to the expected one; the first differences are listed.
inline testing::AssertionResult screen_is(const ExpectedScreen& expected)
{
    int wrong = 0;
    std::string listing;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const Cell& got = screen.cells[r][c];
            const Cell& want = expected.cells[r][c];
            if (got == want) continue;
            if (++wrong <= 12) {
                char line[96];
                std::snprintf(line, sizeof line, "\n  %2d,%2d: got %3d/0x%02X, want %3d/0x%02X", r, c, got.ch,
                              got.attr, want.ch, want.attr);
                listing += line;
            }
        }
    if (wrong == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " cells differ:" << listing;
}

// The Messages window's five interior rows, in full.
inline std::vector<std::string> message_rows()
{
    std::vector<std::string> out;
    for (int r = 0; r < MESSAGE_ROWS; ++r)
        out.push_back(text_at(MESSAGE_ROW0 + r, MESSAGE_COL0, MESSAGE_WIDTH));
    return out;
}
// Lines padded with blanks to the width of the Messages window.
inline std::vector<std::string> padded(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(l + std::string(size_t(MESSAGE_WIDTH) - l.size(), ' '));
    while (out.size() < size_t(MESSAGE_ROWS)) out.push_back(std::string(size_t(MESSAGE_WIDTH), ' '));
    return out;
}

}  // namespace screentest
