// What a terminal sends, read into PC key words: every escape sequence read whole and taken as one
// key or none, whatever the terminal's description lists; Esc alone, Alt+key, pastes marked.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/key_reader.hpp"

namespace {

// A key as the reader gives it, for comparing: the word and whether it was pasted.
struct Out {
    // The scan code is in the high byte and the character in the low one: Enter is 0x1C0D, while
    // Home, 0x4700, has no character.
    uint16_t key;
    bool pasted = false;
    // Compares both fields, so a pasted 'x' does not pass for a typed one.
    bool operator==(const Out&) const = default;
};

void PrintTo(const Out& o, std::ostream* os)
{
    // Longest text is four hex digits and " pasted", 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%04X%s", o.key, o.pasted ? " pasted" : "");
    *os << text;
}

// Expected key for one typed character, built with the program's own mapping and 0x7F as the erase
// byte. The cast keeps a char above 0x7F from turning negative.
Out typed(char c) { return {key_for_byte(uint8_t(c), 0x7F)}; }
Out pasted(char c) { return {key_for_byte(uint8_t(c), 0x7F), true}; }
Out word(uint16_t w) { return {w}; }

// The input in parts: the Esc delay runs out after each part (the bytes of one part come at once).
struct ReadCase {
    const char* name;
    std::vector<std::string> parts;
    // Empty where the input is nothing but a sequence that stands for no key.
    std::vector<Out> keys;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::vector<Out> read_all(const std::vector<std::string>& parts, std::vector<KeyInput>* inputs = nullptr)
{
    KeyReader r;
    std::vector<Out> out;
    auto keep = [&](const ReadKeys& keys) {
        for (int i = 0; i < keys.count; ++i) {
            // A paste open past the delay is told, no key (tested on its own below).
            if (!keys.key[i].paste_open) out.push_back({keys.key[i].key, keys.key[i].pasted});
            if (inputs) inputs->push_back(keys.key[i]);
        }
    };
    for (const std::string& part : parts) {
        for (unsigned char b : part) keep(read_input_byte(r, b));
        keep(read_timed_out(r));
        EXPECT_FALSE(sequence_waiting(r));
    }
    return out;
}

const uint16_t HOME = 0x4700, UP = 0x4800, PGUP = 0x4900, LEFT = 0x4B00, CENTRE = 0x4C00, RIGHT = 0x4D00,
               END = 0x4F00, DOWN = 0x5000, PGDN = 0x5100, INS = 0x5200, DEL = 0x5300;
// F1 to F10 follow each other from 0x3B00, but F11 and F12 sit elsewhere: f(1) is 0x3A + 1 = 0x3B,
// f(10) is 0x44, and f(11) is 0x84 + 1 = 0x85, each moved to the high byte.
uint16_t f(int n) { return n <= 10 ? uint16_t((0x3A + n) << 8) : uint16_t((0x84 + n - 10) << 8); }

// With Esc and '[' in front these digits make 102 bytes, well past the limit of 64. The rows at
// the edge count it exactly: 2 bytes, 60 zeros and "1~" are 64 and still give Home, since leading
// zeros do not change the number; with 61 zeros it is 65 and dropped. Must stay above the table,
// which uses it while being initialised.
const std::string LONG_DIGITS(100, '5');

// clang-format off
const ReadCase CASES[] = {
    // The sequences every terminal agrees on.
    {"home_1", {"\033[1~"}, {word(HOME)}},        {"home_7", {"\033[7~"}, {word(HOME)}},
    {"home_H", {"\033[H"}, {word(HOME)}},         {"home_ss3", {"\033OH"}, {word(HOME)}},
    {"end_4", {"\033[4~"}, {word(END)}},          {"end_8", {"\033[8~"}, {word(END)}},
    {"end_F", {"\033[F"}, {word(END)}},           {"end_ss3", {"\033OF"}, {word(END)}},
    {"ins", {"\033[2~"}, {word(INS)}},            {"del", {"\033[3~"}, {word(DEL)}},
    {"pgup", {"\033[5~"}, {word(PGUP)}},          {"pgdn", {"\033[6~"}, {word(PGDN)}},
    {"up", {"\033[A"}, {word(UP)}},               {"down", {"\033[B"}, {word(DOWN)}},
    {"right", {"\033[C"}, {word(RIGHT)}},         {"left", {"\033[D"}, {word(LEFT)}},
    {"up_ss3", {"\033OA"}, {word(UP)}},           {"down_ss3", {"\033OB"}, {word(DOWN)}},
    {"right_ss3", {"\033OC"}, {word(RIGHT)}},     {"left_ss3", {"\033OD"}, {word(LEFT)}},
    {"f1_ss3", {"\033OP"}, {word(f(1))}},         {"f2_ss3", {"\033OQ"}, {word(f(2))}},
    {"f3_ss3", {"\033OR"}, {word(f(3))}},         {"f4_ss3", {"\033OS"}, {word(f(4))}},
    {"f1", {"\033[11~"}, {word(f(1))}},           {"f2", {"\033[12~"}, {word(f(2))}},
    {"f3", {"\033[13~"}, {word(f(3))}},           {"f4", {"\033[14~"}, {word(f(4))}},
    {"f5", {"\033[15~"}, {word(f(5))}},           {"f6", {"\033[17~"}, {word(f(6))}},
    {"f7", {"\033[18~"}, {word(f(7))}},           {"f8", {"\033[19~"}, {word(f(8))}},
    {"f9", {"\033[20~"}, {word(f(9))}},           {"f10", {"\033[21~"}, {word(f(10))}},
    {"f11", {"\033[23~"}, {word(0x8500)}},        {"f12", {"\033[24~"}, {word(0x8600)}},
    {"console_f1", {"\033[[A"}, {word(f(1))}},    {"console_f5", {"\033[[E"}, {word(f(5))}},
    {"shift_tab", {"\033[Z"}, {word(0x0F00)}},    {"keypad_centre", {"\033[E"}, {word(CENTRE)}},
    // The keypad in application mode.
    {"keypad_8", {"\033Ox"}, {word(UP)}},         {"keypad_0", {"\033Op"}, {word(INS)}},
    {"keypad_point", {"\033On"}, {word(DEL)}},    {"keypad_enter", {"\033OM"}, {word(0x1C0D)}},
    {"keypad_plus", {"\033Ok"}, {word(0x4E2B)}},  {"keypad_5", {"\033Ou"}, {word(CENTRE)}},
    // Modifier parameters: the BIOS word of the key with Shift, Ctrl or Alt, or the plain key.
    {"ctrl_right", {"\033[1;5C"}, {word(0x7400)}},     {"ctrl_pgup", {"\033[5;5~"}, {word(0x8400)}},
    {"shift_up_is_up", {"\033[1;2A"}, {word(UP)}},     {"alt_home", {"\033[1;3H"}, {word(0x9700)}},
    {"ctrl_end", {"\033[1;5F"}, {word(0x7500)}},       {"ctrl_del", {"\033[3;5~"}, {word(0x9300)}},
    {"ctrl_shift_del", {"\033[3;6~"}, {word(0x9300)}}, {"ctrl_alt_left", {"\033[1;7D"}, {word(0x9B00)}},
    {"shift_f1", {"\033[1;2P"}, {word(0x5400)}},       {"ctrl_f5", {"\033[15;5~"}, {word(0x6200)}},
    {"alt_f10", {"\033[21;3~"}, {word(0x7100)}},       {"shift_f12", {"\033[24;2~"}, {word(0x8800)}},
    {"ss3_ctrl_f1", {"\033O5P"}, {word(0x5E00)}},      {"ss3_shift_up", {"\033O1;2A"}, {word(UP)}},
    {"meta_ins_is_ins", {"\033[2;9~"}, {word(INS)}},   {"modifier_1", {"\033[1;1B"}, {word(DOWN)}},
    {"shift_home_pc", {"\033[1;2~"}, {word(HOME)}},
    // The 8-bit introducers, as a UTF-8 terminal sends them.
    {"csi_8bit", {"\xC2\x9B" "A"}, {word(UP)}},        {"csi_8bit_home", {"\xC2\x9B" "1~"}, {word(HOME)}},
    {"ss3_8bit", {"\xC2\x8F" "P"}, {word(f(1))}},
    // Complete sequences that are no key: dropped, the next key arrives.
    {"focus_in", {"\033[Ix"}, {typed('x')}},           {"focus_out", {"\033[Ox"}, {typed('x')}},
    {"sgr_mouse_press", {"\033[<0;12;5Mx"}, {typed('x')}},
    {"sgr_mouse_release", {"\033[<0;12;5mx"}, {typed('x')}},
    {"x10_mouse", {"\033[M #5x"}, {typed('x')}},       {"x10_mouse_8bit", {"\033[M\xC3\xA0\xC2\xA1" "1x"}, {typed('x')}},
    {"unknown_tilde", {"\033[99~x"}, {typed('x')}},    {"f13_unknown", {"\033[25~x"}, {typed('x')}},
    {"device_reply", {"\033[?1;2cx"}, {typed('x')}},   {"three_numbers", {"\033[1;2;3~x"}, {typed('x')}},
    {"intermediate", {"\033[2 qx"}, {typed('x')}},     {"unknown_ss3", {"\033Ozx"}, {typed('x')}},
    {"bad_modifier", {"\033[1;99Ax"}, {typed('x')}},             {"letter_with_number", {"\033[2A"}, {}},
    {"console_unknown", {"\033[[Zx"}, {typed('x')}},   {"lone_paste_end", {"\033[201~x"}, {typed('x')}},
    {"several_at_once", {"\033[1~\033[4~\033[<0;1;1M\033[11~"}, {word(HOME), word(END), word(f(1))}},
    // Cut off: no final byte within the Esc delay. Dropped whole; what comes later is new.
    {"cut_csi", {"\033[1", "x"}, {typed('x')}},        {"cut_modifier", {"\033[1;5", "\r"}, {word(0x1C0D)}},
    {"cut_introducer", {"\033[", "x"}, {typed('x')}},  {"cut_ss3", {"\033O", "x"}, {typed('x')}},
    {"cut_8bit", {"\xC2\x9B" "12", "x"}, {typed('x')}},
    {"cut_mouse", {"\033[M ", "x"}, {typed('x')}},     {"cut_console", {"\033[[", "x"}, {typed('x')}},
    // Longer than 64 bytes: dropped whole, up to the final byte.
    {"over_long", {"\033[" + LONG_DIGITS + "~x"}, {typed('x')}},
    {"over_long_letter", {"\033[1;" + LONG_DIGITS + "Ax"}, {typed('x')}},
    {"over_long_cut", {"\033[" + LONG_DIGITS, "x"}, {typed('x')}},
    {"longest_taken", {"\033[" + std::string(60, '0') + "1~"}, {word(HOME)}},
    {"one_byte_too_long", {"\033[" + std::string(61, '0') + "1~x"}, {typed('x')}},
    // A sequence broken off by a character that belongs to none: the character is taken anew.
    {"broken_by_enter", {"\033[1\rx"}, {word(0x1C0D), typed('x')}},
    {"broken_by_escape", {"\033[12\033[A"}, {word(UP)}},
    {"broken_by_letter_is_final", {"\033[1;5x"}, {}},
    // Esc alone and Alt+key as before.
    {"esc_alone", {"\033"}, {word(0x011B)}},           {"esc_esc", {"\033\033"}, {word(0x011B), word(0x011B)}},
    {"esc_then_up_apart", {"\033", "\033[A"}, {word(0x011B), word(UP)}},
    {"esc_esc_then_x", {"\033\033x"}, {word(0x011B), word(0x2D00)}},
    {"esc_esc_then_enter", {"\033\033\r"}, {word(0x011B), word(0x011B), word(0x1C0D)}},
    {"esc_esc_then_tab", {"\033\033\t"}, {word(0x011B), word(0x011B), word(0x0F09)}},
    {"esc_esc_esc", {"\033\033\033"}, {word(0x011B), word(0x011B), word(0x011B)}},
    // Esc directly before a whole sequence: that key with Alt (rxvt, PuTTY), one key or none.
    {"alt_up_rxvt", {"\033\033[A"}, {word(0x9800)}},      {"alt_down_rxvt", {"\033\033[B"}, {word(0xA000)}},
    {"alt_left_ss3", {"\033\033OD"}, {word(0x9B00)}},     {"alt_home_rxvt", {"\033\033[7~"}, {word(0x9700)}},
    {"alt_end_rxvt", {"\033\033[8~"}, {word(0x9F00)}},    {"alt_pgup", {"\033\033[5~"}, {word(0x9900)}},
    {"alt_pgdn", {"\033\033[6~"}, {word(0xA100)}},        {"alt_ins", {"\033\033[2~"}, {word(0xA200)}},
    {"alt_del", {"\033\033[3~"}, {word(0xA300)}},         {"alt_f1", {"\033\033OP"}, {word(0x6800)}},
    {"alt_f1_tilde", {"\033\033[11~"}, {word(0x6800)}},   {"esc_alt_f10", {"\033\033[21~"}, {word(0x7100)}},
    {"alt_f12", {"\033\033[24~"}, {word(0x8C00)}},        {"alt_console_f2", {"\033\033[[B"}, {word(0x6900)}},
    {"alt_with_ctrl_right", {"\033\033[1;5C"}, {word(0x9D00)}},
    {"alt_centre_is_none", {"\033\033[Ex"}, {typed('x')}},
    {"alt_back_tab_is_none", {"\033\033[Zx"}, {typed('x')}},
    {"alt_keypad_is_none", {"\033\033Oxx"}, {typed('x')}},
    {"alt_unknown_is_none", {"\033\033[99~x"}, {typed('x')}},
    {"alt_mouse_is_none", {"\033\033[M #5x"}, {typed('x')}},
    {"alt_cut_off", {"\033\033[1", "x"}, {typed('x')}},
    {"alt_then_plain", {"\033\033[B\033[B"}, {word(0xA000), word(DOWN)}},
    {"esc_then_enter", {"\033\r"}, {word(0x011B), word(0x1C0D)}},
    {"esc_then_backspace", {"\033\x7F"}, {word(0x011B), word(0x0E08)}},
    {"alt_x", {"\033x"}, {word(0x2D00)}},              {"alt_y", {"\033Y"}, {word(0x1500)}},
    {"alt_1", {"\0331"}, {word(0x7800)}},              {"alt_tilde", {"\033~"}, {word(0x2900)}},
    {"esc_delay_between", {"\033", "x"}, {word(0x011B), typed('x')}},
    // Typed text around sequences.
    {"text_around", {"a\033[1~b"}, {typed('a'), word(HOME), typed('b')}},
    {"utf8_after", {"\033[4~\xC3\xA9"}, {word(END), word(0x0082)}},
    // A paste: its characters marked, sequences inside it dropped, typing after it plain.
    {"paste", {"\033[200~x-x 123\033[201~"},
     {pasted('x'), pasted('-'), pasted('x'), pasted(' '), pasted('1'), pasted('2'), pasted('3')}},
    {"paste_then_typed", {"\033[200~a\033[201~b"}, {pasted('a'), typed('b')}},
    {"paste_holds_no_keys", {"\033[200~a\033[A\033[1~\033OPb\033[201~"}, {pasted('a'), pasted('b')}},
    {"paste_controls_marked", {"\033[200~\r\t\033[201~"}, {{0x1C0D, true}, {0x0F09, true}}},
    {"paste_esc_marked", {"\033[200~\033\033[201~"}, {{0x011B, true}}},
    {"paste_in_parts", {"\033[200~ab", "c\033[201~"}, {pasted('a'), pasted('b'), pasted('c')}},
    {"paste_empty", {"\033[200~\033[201~x"}, {typed('x')}},
    {"paste_alt_sequence_no_key", {"\033[200~a\033\033[Bb\033[201~"}, {pasted('a'), {0x011B, true}, pasted('b')}},
};
// clang-format on

class KeySequences : public testing::TestWithParam<ReadCase> {
protected:
    // The table needs a UTF-8 locale: "\xC2\x9B" has to be decoded into the single character
    // U+009B before it can introduce a sequence.
    void SetUp() override
    {
        // Saved ahead of the assertion because TearDown runs even when SetUp fails, and it
        // restores from this copy.
        previous_ = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, previous_.c_str()); }
    std::string previous_;
};

// Runs one row of the table. In rows with a modifier, the second number is 1 plus 1 for Shift, 2
// for Alt and 4 for Ctrl. So 6 is Ctrl+Shift and gives the same word for Del as Ctrl alone, and 7
// is Ctrl+Alt, for which Left is expected to give its Alt word, 0x9B00.
TEST_P(KeySequences, GiveTheirKeyOrNone)
{
    const std::vector<Out> keys = read_all(GetParam().parts);
    EXPECT_EQ(keys, GetParam().keys);
    for (const Out& k : keys) {
        const char c = char(key_char(k.key));
        // Digits, ';' and '~' are what leaks out when a sequence is not read whole. The check
        // covers every row, so a new row that expects one of these as plain typed text would fail
        // here; within a paste they are allowed.
        const bool sequence_text = (c >= '0' && c <= '9') || c == ';' || c == '~';
        EXPECT_FALSE(!k.pasted && sequence_text) << "a typed '" << c << "' came out of a sequence";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KeySequences, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

// sequence_waiting tells the caller whether the Esc delay matters at all. It must be true for as
// long as more bytes could change the meaning of those already read, and false as soon as a key is
// settled.
TEST(KeyReader, WaitsOnlyWhileASequenceIsUnfinished)
{
    KeyReader r;
    for (unsigned char b : std::string("\033[1")) EXPECT_EQ(read_input_byte(r, b).count, 0);
    EXPECT_TRUE(sequence_waiting(r));
    // The final byte completes Home at once, without waiting for the delay.
    ReadKeys home = read_input_byte(r, '~');
    EXPECT_FALSE(sequence_waiting(r));
    ASSERT_EQ(home.count, 1);
    EXPECT_EQ(home.key[0].key, HOME);
    // An Esc may be the key itself, the start of a sequence or the front half of Alt+key, so no
    // key comes out until the delay has passed.
    read_input_byte(r, 0x1B);
    EXPECT_TRUE(sequence_waiting(r)) << "a lone Esc waits for the delay";
    ReadKeys esc = read_timed_out(r);
    ASSERT_EQ(esc.count, 1);
    EXPECT_EQ(esc.key[0].key, 0x011B);
    // Inside a paste, only a sequence waits: the paste's text comes at once.
    for (unsigned char b : std::string("\033[200~a")) read_input_byte(r, b);
    EXPECT_FALSE(sequence_waiting(r));
}

// paste_begins lets a reader of the keys tell two pastes apart, which the pasted mark alone cannot
// do when one follows another directly.
TEST(KeyReader, OnlyThePastesFirstKeySaysItBegins)
{
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::vector<KeyInput> inputs;
    // Gives four keys: 'a' and 'b' from the first paste, 'c' typed, and 'd' from the second paste,
    // whose start marker is sent twice. The markers themselves yield no keys.
    read_all({"\033[200~ab\033[201~c\033[200~\033[200~d\033[201~"}, &inputs);
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_TRUE(inputs[0].paste_begins);
    EXPECT_FALSE(inputs[1].paste_begins);
    EXPECT_FALSE(inputs[2].pasted);
    EXPECT_FALSE(inputs[2].paste_begins);
    EXPECT_TRUE(inputs[3].paste_begins) << "a second start in a paste opens no new one, yet d begins it";
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(KeyReader, TheTerminalsBackspaceByteIsBackspace)
{
    KeyReader r;
    r.erase = 0x08;
    ReadKeys bs = read_input_byte(r, 0x08);
    ASSERT_EQ(bs.count, 1);
    EXPECT_EQ(bs.key[0].key, 0x0E08);
    ReadKeys ctrl_bs = read_input_byte(r, 0x7F);
    ASSERT_EQ(ctrl_bs.count, 1);
    EXPECT_EQ(ctrl_bs.key[0].key, 0x0E7F);
    // A terminal whose tty says 127 may still send 8 for Backspace (PuTTY's Control-H setting).
    KeyReader del;
    ReadKeys h = read_input_byte(del, 0x08);
    ASSERT_EQ(h.count, 1);
    EXPECT_EQ(h.key[0].key, 0x0E08);
}

// What the reader gives for some bytes followed by the delay (a second, inside a paste).
struct Timed {
    std::vector<Out> keys;
    int paste_open = 0;   // inputs that said the paste is open
    int paste_ended = 0;  // and that Esc twice ended it
};
Timed feed(KeyReader& r, const std::string& bytes)
{
    Timed t;
    auto keep = [&](const ReadKeys& keys) {
        for (int i = 0; i < keys.count; ++i) {
            if (keys.key[i].paste_open) ++t.paste_open;
            else if (keys.key[i].paste_ended) ++t.paste_ended;
            else t.keys.push_back({keys.key[i].key, keys.key[i].pasted});
        }
    };
    for (unsigned char b : bytes) keep(read_input_byte(r, b));
    keep(read_timed_out(r));
    return t;
}

// A paste whose end never comes: the first second without input says so, once; then two Escs,
// each alone (pressed together or apart), end it and what comes after is typed again.
TEST(KeyReader, AStuckPasteSaysSoAndEndsWithEscTwice)
{
    struct Case {
        const char* name;
        std::vector<std::string> escapes;  // after the stall, each followed by the delay
    } cases[] = {
        {"apart", {"\033", "\033"}}, {"together", {"\033\033"}}, {"apart_after_waits", {"\033", "", "\033"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyReader r;
        Timed start = feed(r, "\033[200~ab");
        EXPECT_EQ(start.keys, (std::vector<Out>{pasted('a'), pasted('b')}));
        EXPECT_EQ(start.paste_open, 1) << "a second without input inside the paste is told";
        EXPECT_EQ(feed(r, "").paste_open, 0) << "told once for the paste";
        int ended = 0;
        for (const std::string& part : c.escapes) {
            EXPECT_TRUE(r.pasting);
            Timed t = feed(r, part);
            EXPECT_TRUE(t.keys.empty()) << "an Esc alone inside the paste is no key";
            ended += t.paste_ended;
        }
        EXPECT_FALSE(r.pasting) << "Esc twice ends the paste";
        EXPECT_EQ(ended, 1) << "and says so, once";
        EXPECT_EQ(feed(r, "q\r").keys, (std::vector<Out>{typed('q'), typed('\r')}));
        Timed again = feed(r, "\033[200~c");
        EXPECT_EQ(again.keys, (std::vector<Out>{pasted('c')}));
        EXPECT_EQ(again.paste_open, 1) << "a new paste that stalls is told again";
    }
}

// The bytes of a paste never end it: Escs that come with other bytes, one Esc alone, or Escs alone
// with a pasted character between them.
TEST(KeyReader, NoPastedBytesEndAPaste)
{
    const std::vector<std::vector<std::string>> inputs = {
        {"\033[200~\033\033xy"},        {"\033[200~a\033\033\033[Bb"}, {"\033[200~\033"},
        {"\033[200~\033", "z", "\033"}, {"\033[200~\033", "\033[1"},   {"\033[200~\033\033\033[99~"},
    };
    for (const auto& parts : inputs) {
        SCOPED_TRACE(testing::PrintToString(parts));
        KeyReader r;
        for (const std::string& part : parts)
            for (const Out& k : feed(r, part).keys) EXPECT_TRUE(k.pasted);
        EXPECT_TRUE(r.pasting);
        EXPECT_EQ(feed(r, "x").keys, (std::vector<Out>{pasted('x')}));
    }
    // Esc twice before the paste was told open ends it too, without a word.
    KeyReader quick;
    for (unsigned char b : std::string("\033[200~a")) read_input_byte(quick, b);
    read_input_byte(quick, 0x1B);
    EXPECT_EQ(feed(quick, "\033").paste_ended, 0);
    EXPECT_FALSE(quick.pasting);
}

// Outside a paste the delay says nothing and Esc twice is two Escs, as ever.
TEST(KeyReader, OutsideAPasteEscTwiceIsTwoEscs)
{
    KeyReader r;
    Timed t = feed(r, "a");
    EXPECT_EQ(t.paste_open, 0);
    EXPECT_EQ(feed(r, "\033\033").keys, (std::vector<Out>{word(0x011B), word(0x011B)}));
}

// These sequences consist of ASCII bytes alone, so they must work without UTF-8 decoding. The last
// one is Ctrl+PgUp, its second 5 being 1 + 4 for Ctrl.
TEST(KeyReader, PlainLocaleReadsTheSevenBitSequences)
{
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(read_all({"\033[1~\033OF\033[5;5~"}), (std::vector<Out>{word(HOME), word(END), word(0x8400)}));
    std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
