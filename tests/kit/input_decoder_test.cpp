// Bytes from the terminal put together into characters; sequences that are no character are
// dropped without swallowing what follows.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "kit/input_decoder.hpp"

namespace {

struct DecodeCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
    std::u32string chars;
};

// Found by GoogleTest through the type's namespace; failures then show the row's name instead of
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Some literals are split in two because a hex escape takes in every hex digit after it: "\xC35"
// would be one escape, not a byte and a '5'. In "broken_then_whole" the second C3 cannot continue
// the first, so it starts a new character and A9 completes it.
const DecodeCase UTF8_CASES[] = {
    {"ascii", "Ab1\r", U"Ab1\r"},
    {"two_byte_letter", "\xC3\xA9", U"\u00E9"},
    {"three_byte_symbol", "\xE2\x94\x80", U"\u2500"},
    {"four_byte", "\xF0\x9F\x98\x80x", U"\U0001F600x"},
    {"lone_F0_then_Enter", "\xF0\r", U"\r"},
    {"lone_C3_then_digit",
     "\xC3"
     "5",
     U"5"},
    {"E2_cut_short_then_Tab", "\xE2\x82\t", U"\t"},
    {"stray_continuation", "\x80q", U"q"},
    {"FF_never_starts",
     "\xFF\xFE"
     "a",
     U"a"},
    {"broken_then_whole", "\xC3\xC3\xA9", U"\u00E9"},
    {"overlong_slash", "\xC0\xAF/", U"/"},
    {"lead_then_escape", "\xF0\x1b", U"\x1b"},
};

class Utf8Input : public testing::TestWithParam<DecodeCase> {
protected:
    void SetUp() override
    {
        // Copied into a string because a later setlocale call may overwrite the text it returned.
        previous_ = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, previous_.c_str()); }
    std::string previous_;
};

// Starts with a fresh decoder, so no half-read character carries over between calls. Bytes go in
// as unsigned char to keep values from 0x80 up positive.
std::u32string decode(const std::string& bytes)
{
    InputDecoder d;
    std::u32string out;
    for (unsigned char b : bytes) {
        char32_t ch = 0;
        if (decode_input_byte(d, b, ch)) out += ch;
    }
    return out;
}

TEST_P(Utf8Input, GivesTheCharactersAndDropsTheRest)
{
    EXPECT_EQ(decode(GetParam().bytes), GetParam().chars);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Input, testing::ValuesIn(UTF8_CASES),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(InputDecoder, PlainLocaleTakesAsciiAndDropsWhatItCannotRead)
{
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    std::u32string out = decode("a\xE9\r");
    EXPECT_EQ(out.front(), U'a');
    EXPECT_EQ(out.back(), U'\r') << "the key after a byte of no character still arrives";
    // Whether E9 gives a character in the plain locale is left open; only its neighbours must
    // arrive.
    EXPECT_LE(out.size(), 3u);
    std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
