// Names and flag names full of control bytes and escape sequences, with the real program in a
// terminal. Every byte of them shows as its code page 437 glyph at the name's cells (a plain
// ASCII stand-in without UTF-8), and of all the bytes the program writes to the terminal, none
// is a control byte other than those the terminal library's own sequences are made of: every
// Esc starts a well-formed sequence of the kinds it sends, no sequence is one of the names', no
// other C0 byte, DEL or C1 control comes through.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

using namespace std::string_literals;

constexpr size_t RECORD = 158, SLOT = 31;
constexpr int USER_ROW0 = 3, NAME_COL = 4, FLAG_ROW0 = 19, FLAG_NAME_COL = 9;

// Each at most 27 bytes, so that the list shows every byte.
const std::vector<std::string> USER_NAMES = {
    "A\x1b[2J\x1b[HZ"s,  // clear the screen, home
    "B\x1b]0;owned\x07"
    "C"s,                        // a window title
    "\x1b[1;31;42mRED\x1b[0m"s,  // colours
    "\x9b"
    "2J\x1b[99;99H\x1b"
    "c"s,                                                                 // 8-bit CSI, far cursor, reset
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"s,      // C0 1..15
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"s,  // C0 16..31
    "\x7f\xff\x00\x1bP$q\x1b\\\x07\x08\x08\r\n\tend"s,                    // DEL, 255, NUL, DCS, moves
    "Plain Name"s,
};
const std::vector<std::string> FLAG_NAMES = {
    "\x1b[2J\x1b]2;flag\x07"s,        // clear, title
    "\x07\x07\x1b[?1049l\x1b[?25l"s,  // bells, leave the alternate screen, hide the cursor
    "\x1b[6n\x1b#8\x0e\x0f"s,         // ask for the cursor place, fill with E, shift out and in
    "\x1b[31m\x1b[5m\x1b[8mhidden"s,  // colour, blink, invisible
};

// The names' own sequences, which the terminal library never sends this way.
const std::vector<std::string> FOREIGN_SEQUENCES = {"\x1b[1;31;42m",
                                                    "\x1b[99;99H",
                                                    "\x1b[6n",
                                                    "\x1b]",
                                                    "\x1bP",
                                                    "\x1b"
                                                    "c",
                                                    "\x1b#",
                                                    "\x1b\\",
                                                    "owned\x07",
                                                    "flag\x07"};

// Code page 437 glyphs of the bytes the names use.
char32_t glyph(uint8_t b)
{
    static const char32_t low[32] = {
        U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
        U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
        U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
        U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
    if (b < 32) return low[b];
    if (b < 127) return char32_t(b);
    if (b == 127) return U'\u2302';
    if (b == 0x9B) return U'\u00A2';
    if (b == 0xFF) return U'\u00A0';
    return 0;
}

std::string user_record(const std::string& name, unsigned seed)
{
    std::string r(RECORD, '\0');
    for (size_t i = 0; i < RECORD; ++i) r[i] = char((seed * 97 + i * 31 + 3) & 0xFF);
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    r[132] = char(seed * 10);
    r[133] = 0;
    return r;
}

bool write_whole(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string hex_around(const std::string& raw, size_t at)
{
    std::string out;
    char byte[4];
    for (size_t i = at < 24 ? 0 : at - 24; i < raw.size() && i < at + 24; ++i) {
        std::snprintf(byte, sizeof byte, i == at ? "[%02X" : " %02X", uint8_t(raw[i]));
        out += byte;
        if (i == at) out += "]";
    }
    return out;
}

// Where the bytes written to the terminal hold something other than text and the library's
// own sequences; "" when nothing.
std::string foreign_bytes(const std::string& raw, bool utf8)
{
    for (const std::string& seq : FOREIGN_SEQUENCES)
        if (size_t at = raw.find(seq); at != std::string::npos)
            return "a sequence of the names reached the terminal at " + hex_around(raw, at);
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint8_t b = uint8_t(raw[i]);
        if (b == 0x1B) {
            const uint8_t next = i + 1 < raw.size() ? uint8_t(raw[i + 1]) : 0;
            if (next == '[') {
                size_t j = i + 2;
                while (j < raw.size() && uint8_t(raw[j]) >= 0x30 && uint8_t(raw[j]) <= 0x3F) ++j;
                while (j < raw.size() && uint8_t(raw[j]) >= 0x20 && uint8_t(raw[j]) <= 0x2F) ++j;
                if (j >= raw.size() || uint8_t(raw[j]) < 0x40 || uint8_t(raw[j]) > 0x7E)
                    return "a broken control sequence at " + hex_around(raw, i);
                // The screen is cleared only as the terminal's "clear" does it: home, then erase.
                if (raw.compare(i, j + 1 - i, "\x1b[2J") == 0 &&
                    (i < 3 || raw.compare(i - 3, 3, "\x1b[H") != 0))
                    return "an erase of the screen that is not the terminal's clear at " + hex_around(raw, i);
                i = j;
            } else if ((next == '(' || next == ')') && i + 2 < raw.size() &&
                       (raw[i + 2] == 'B' || raw[i + 2] == '0')) {
                i += 2;  // character set
            } else if (next == '=' || next == '>' || next == '7' || next == '8' || next == 'M') {
                i += 1;  // keypad mode, cursor save and restore, reverse index
            } else {
                return "an Esc that starts no sequence of the library's at " + hex_around(raw, i);
            }
        } else if (b < 0x20 && b != '\r' && b != '\n' && b != '\b' && b != '\t') {
            return "control byte " + std::to_string(b) + " at " + hex_around(raw, i);
        } else if (b == 0x7F) {
            return "DEL at " + hex_around(raw, i);
        } else if (b >= 0x80) {
            if (!utf8) return "an 8-bit byte in a plain locale at " + hex_around(raw, i);
            // A UTF-8 character; a C1 control (U+0080..U+009F) is refused like the C0 ones.
            const int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
            if (extra < 0 || i + size_t(extra) >= raw.size()) return "broken UTF-8 at " + hex_around(raw, i);
            char32_t cp = b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                const uint8_t c = uint8_t(raw[i + size_t(k)]);
                if ((c & 0xC0) != 0x80) return "broken UTF-8 at " + hex_around(raw, i);
                cp = (cp << 6) | (c & 0x3F);
            }
            if (cp >= 0x80 && cp <= 0x9F) return "a C1 control at " + hex_around(raw, i);
            i += size_t(extra);
        }
    }
    return "";
}

struct Locale {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool utf8;
};

void PrintTo(const Locale& l, std::ostream* os) { *os << l.name; }

class E2eHostileFiles : public testing::TestWithParam<Locale> {
protected:
    TempDir dir;
    PtyTerminal t;

    void SetUp() override
    {
        std::string users;
        for (size_t i = 0; i < USER_NAMES.size(); ++i) users += user_record(USER_NAMES[i], unsigned(i + 1));
        std::string flags(32 * SLOT, '\0');
        for (size_t i = 0; i < FLAG_NAMES.size(); ++i)
            flags.replace(i * SLOT, FLAG_NAMES[i].size(), FLAG_NAMES[i]);
        ASSERT_TRUE(write_whole(dir.file("USERS.BBS"), users));
        ASSERT_TRUE(write_whole(dir.file("FLAGS.BBS"), flags));
        ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, GetParam().env));
        ASSERT_TRUE(wait_started(t));
        ASSERT_TRUE(wait_quiet(t));
    }

    // Each byte of `name` at row, col as its glyph, or as a printable ASCII stand-in.
    void expect_shown(const Frame& f, int row, int col, const std::string& name)
    {
        for (size_t k = 0; k < name.size(); ++k) {
            const uint8_t b = uint8_t(name[k]);
            const Cell& c = cell(f, row, col + int(k));
            if (GetParam().utf8)
                EXPECT_EQ(uint32_t(c.ch), uint32_t(glyph(b)))
                    << "byte " << int(b) << " at row " << row << ", column " << col + int(k) << "\n"
                    << dump(f);
            else
                EXPECT_TRUE(c.ch >= 0x20 && c.ch <= 0x7E)
                    << "byte " << int(b) << " at row " << row << ", column " << col + int(k) << "\n"
                    << dump(f);
        }
    }
};

TEST_P(E2eHostileFiles, ControlBytesShowAsGlyphsAndNeverReachTheTerminal)
{
    const Frame f = frame(t);
    for (size_t i = 0; i < USER_NAMES.size(); ++i)
        expect_shown(f, USER_ROW0 + int(i), NAME_COL, USER_NAMES[i]);
    for (size_t i = 0; i < FLAG_NAMES.size(); ++i)
        expect_shown(f, FLAG_ROW0 + int(i), FLAG_NAME_COL, FLAG_NAMES[i]);
    EXPECT_TRUE(f.alt_screen) << "a name's sequence left the alternate screen";
    EXPECT_EQ(t.bells, 0) << "a name's bell rang";

    // Every name again, written by the user editor's moves and highlight: the user list in the
    // editor, Down over every user, then out to the bar.
    ASSERT_TRUE(send(t, "\r" + key_bytes(Key::Down, application_cursor_keys(t)) + "\r" +
                            std::string(3, ' ')));  // Mark/Edit, Mark Selected Users, three bar moves
    ASSERT_TRUE(send(t, "\r"));                     // Manual
    ASSERT_TRUE(wait_contains(t, "<Tab>  -  Toggle User Mark"));
    ASSERT_TRUE(press(t, Key::Down, int(USER_NAMES.size())));
    ASSERT_TRUE(wait_quiet(t));
    // The editor's cursor on the last user shows that every Down was read.
    const int last_row = USER_ROW0 + int(USER_NAMES.size()) - 1;
    ASSERT_TRUE(wait_until(
        t, [last_row](const Frame& f) { return f.cursor_visible && f.cursor_row == last_row; },
        "the editor's cursor on the last user"));
    // Each Esc seen to close what stood in front: the editor, the sub-menu, the pull-down.
    const std::function<bool(const Frame&)> closed[3] = {
        [](const Frame& f) { return !f.cursor_visible && text_at(f, 11, 11, 17) == " User Flag Set   "; },
        [](const Frame& f) { return text_at(f, 11, 11, 5) != " User" && text_at(f, 10, 13, 5) == " Mark"; },
        [](const Frame& f) { return text_at(f, 10, 13, 5) != " Mark" && menu_bar_highlight(f) == 0; },
    };
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(press(t, Key::Esc));
        ASSERT_TRUE(wait_quiet(t));
        ASSERT_TRUE(wait_until(t, closed[k], "Esc " + std::to_string(k + 1) + " to close its window"));
    }
    const Frame after = frame(t);
    for (size_t i = 0; i < USER_NAMES.size(); ++i)
        expect_shown(after, USER_ROW0 + int(i), NAME_COL, USER_NAMES[i]);
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);

    EXPECT_EQ(foreign_bytes(t.raw, GetParam().utf8), "");
}

const Locale LOCALES[] = {{"Utf8", {}, true}, {"Plain", {{"LANG", "C"}, {"LC_ALL", "C"}}, false}};

INSTANTIATE_TEST_SUITE_P(Locales, E2eHostileFiles, testing::ValuesIn(LOCALES),
                         [](const testing::TestParamInfo<Locale>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
