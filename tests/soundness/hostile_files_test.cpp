// Names and flag names full of control bytes and escape sequences: the screen holds them as
// code page 437 bytes, every such byte has a glyph that is no control character, the bytes go
// back to the files unchanged, and no key types a control byte into a flag name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/cp437.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "menu/menus.hpp"
#include "soundness/odd_boards.hpp"
#include "support/board_fixture.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

using soundness::hostile_flag_names;
using soundness::hostile_texts;

constexpr int USER_ROW0 = 3, NAME_COL = 4, FLAG_ROW0 = 19, FLAG_NAME_COL = 9;
const uint16_t DOWN = KEY_WORD_DOWN, RIGHT = KEY_WORD_RIGHT, LEFT = KEY_WORD_LEFT, ENTER = KEY_WORD_ENTER,
               ESC = KEY_WORD_ESC;

bool control_code_point(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::vector<user_record> hostile_board()
{
    std::vector<user_record> board = make_board(13, 606);
    for (size_t i = 0; i < hostile_texts().size(); ++i) set_record_name(board[i], hostile_texts()[i]);
    return board;
}

class HostileFiles : public testing::Test {
protected:
    BoardDir dir;
    std::vector<user_record> board = hostile_board();
    std::vector<std::string> names = hostile_flag_names();

    void SetUp() override
    {
        write_file("USERS.BBS", users_file_bytes(board));
        write_file("FLAGS.BBS", flags_file_bytes(names));
        ASSERT_EQ(run_start_up(), -1);
    }
};

TEST(HostileGlyphs, EveryByteHasAGlyphThatIsNoControlCharacter)
{
    for (int b = 0; b < 256; ++b) {
        EXPECT_FALSE(control_code_point(cp437_unicode[b])) << "byte " << b;
        const char plain = cp437_ascii(uint8_t(b));
        if (cp437_line_kind(uint8_t(b)) == LINE_NONE) {
            EXPECT_TRUE(plain >= 32 && plain <= 126)
                << "the plain stand-in of byte " << b << " is " << int(plain);
        }
    }
}

TEST_F(HostileFiles, TheListsHoldTheBytesOfTheNames)
{
    for (size_t i = 0; i < hostile_texts().size(); ++i) {
        const std::string& name = hostile_texts()[i];
        const size_t shown = std::min<size_t>(name.size(), 27);
        EXPECT_EQ(screen_row(USER_ROW0 + int(i), NAME_COL, int(shown)), name.substr(0, shown))
            << "user " << i;
    }
    for (int f = 0; f < 4; ++f) {
        const std::string& name = names[size_t(f)];
        EXPECT_EQ(screen_row(FLAG_ROW0 + f, FLAG_NAME_COL, int(name.size())), name) << "flag " << f;
    }
}

TEST_F(HostileFiles, WritingBothFilesKeepsTheNamesByteForByte)
{
    // Mark All Users, Set/Reset All Flags, Update Flags, Esc, Write Users, Write Flags, Quit.
    std::vector<uint16_t> keys = {ENTER, ENTER, DOWN, DOWN,  DOWN,  DOWN,  ENTER, DOWN,  DOWN, DOWN,
                                  DOWN,  ENTER, ESC,  RIGHT, ENTER, RIGHT, ENTER, RIGHT, ENTER};
    ASSERT_EQ(run_main_menu(keys), 0);
    const Bytes users_now = read_file_bytes("USERS.BBS");
    const Bytes flags_now = read_file_bytes("FLAGS.BBS");
    ASSERT_EQ(users_now.size(), board.size() * USER_RECORD_SIZE);
    for (size_t i = 0; i < board.size(); ++i) {
        const uint8_t* r = users_now.data() + i * USER_RECORD_SIZE;
        EXPECT_EQ(std::memcmp(r, board[i].bytes, FLAG_BYTES_OFFSET), 0) << "user " << i;
        EXPECT_EQ(r[FLAG_BYTES_OFFSET], 0xFF) << "user " << i << " was written";
    }
    EXPECT_EQ(flags_now, flags_file_bytes(names));
}

// Every key with a control character, DEL, or a character above 127, typed into the empty names
// of the flag-name editor: none of them becomes a character of a name.
TEST(HostileKeys, NoKeyTypesAControlByteIntoAFlagName)
{
    BoardDir dir;
    write_file("USERS.BBS", users_file_bytes(make_board(3, 77)));
    write_file("FLAGS.BBS", Bytes(FLAGS_FILE_SIZE, 0));
    ASSERT_EQ(run_start_up(), -1);
    // Mark/Edit, Set/Reset Sel. Flags, Manual.
    std::vector<uint16_t> keys = {ENTER, DOWN, DOWN, DOWN, DOWN, DOWN, ENTER,
                                  DOWN,  DOWN, DOWN, DOWN, DOWN, DOWN, ENTER};
    for (int c = 0; c < 32; ++c)
        if (uint16_t k = key_for_byte(c, 0x7F); k != 0 && k != KEY_WORD_ESC) keys.push_back(k);
    keys.push_back(key_for_byte(127, 0x08));  // DEL where the terminal's erase is ^H
    for (int c = 128; c < 256; ++c) keys.push_back(key_word(0, uint8_t(c)));
    // Out to the bar and Quit; Ctrl+Y on an empty name still counts as an edit, so Quit asks.
    keys.insert(keys.end(), {ESC, ESC, ESC, LEFT, ENTER, key_for_byte('y', 0x7F)});
    ASSERT_EQ(run_main_menu(keys), 0);
    for (int f = 0; f < FLAG_COUNT; ++f) EXPECT_EQ(flag_name_length(f), 0) << flag_labels[f];
}

}  // namespace
