#pragma once
// Shared ground for the editor tests: a board started in a temporary folder, the editors run
// on scripted keys, and where the list fields stand on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"
#include "support/scripted_terminal.hpp"

namespace edtest {

using ::Keys;
using ::keys;
using ::repeat;
using ::start_board;

// Screen places: the list windows' interior origins and their fields.
constexpr int USER_COL0 = 1;  // screen column of the user window's interior column 0
constexpr int USER_ROWS = 13;
constexpr int FLAG_ROWS = 4;

// The colour scheme's list and highlight attributes.
constexpr uint8_t LIST = 0x0E;
constexpr uint8_t HIGHLIGHT = 0x71;

// Key words as the PC keyboard gives them.
constexpr uint16_t ESC = KEY_WORD_ESC;
constexpr uint16_t TAB = KEY_WORD_TAB;
constexpr uint16_t ENTER = KEY_WORD_ENTER;
constexpr uint16_t BACKSPACE = KEY_WORD_BACKSPACE;
constexpr uint16_t UP = KEY_WORD_UP, DOWN = KEY_WORD_DOWN, LEFT = KEY_WORD_LEFT, RIGHT = KEY_WORD_RIGHT;
constexpr uint16_t HOME = KEY_WORD_HOME, END = KEY_WORD_END, PGUP = KEY_WORD_PGUP, PGDN = KEY_WORD_PGDN;
constexpr uint16_t INS = KEY_WORD_INS, DEL = KEY_WORD_DEL;

using user_fields = board_user;
// The editors' boards: record i's other bytes from seed i + 3.
inline std::vector<Bytes> records_of(const std::vector<user_fields>& fields)
{
    return ::records_of(fields, 3);
}
inline std::vector<Bytes> plain_users(int count, int16_t level = 10)
{
    return records_of(std::vector<user_fields>(size_t(count), user_fields{level}));
}

// 32 slots of 31 bytes; each name as it stands, up to 31 characters (one of 31 fills its slot).
inline Bytes flags_file(const std::vector<std::string>& names)
{
    return flags_file_bytes(names, FLAG_NAME_SIZE);
}

// Puts the user list's view at top..top+12 with the cursor on `current`.
inline void place_user(int current, int top)
{
    lists.current_user = current;
    lists.user_top = top;
    lists.user_bottom = top + USER_SPAN;
}
inline void place_flag(int current, int top)
{
    lists.current_flag = current;
    lists.flag_top = top;
    lists.flag_bottom = top + FLAG_SPAN;
}

// The user rows (0..12) and flag rows (0..3) shown in the highlight attribute.
inline std::vector<int> highlighted_user_rows()
{
    std::vector<int> out;
    for (int r = 0; r < USER_ROWS; ++r)
        if (screen.cells[USER_ROW0 + r][NAME_COLUMN].attr == HIGHLIGHT) out.push_back(r);
    return out;
}
inline std::vector<int> highlighted_flag_rows()
{
    std::vector<int> out;
    for (int r = 0; r < FLAG_ROWS; ++r)
        if (screen.cells[FLAG_ROW0 + r][FLAG_LABEL_COLUMN].attr == HIGHLIGHT) out.push_back(r);
    return out;
}

// What the user list shows of a user in view: level field, the four flag fields.
inline std::string shown_level(int index)
{
    std::string s = screen_row(USER_ROW0 + index - lists.user_top, LEVEL_COLUMN, 5);
    return s.substr(0, s.find(' '));
}
inline std::string shown_name(int index)
{
    std::string s = screen_row(USER_ROW0 + index - lists.user_top, NAME_COLUMN, 27);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}
inline std::string shown_flag_name(int index)
{
    std::string s = screen_row(FLAG_ROW0 + index - lists.flag_top, FLAG_NAME_COLUMN, 30);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

inline std::string name_of(int flag)
{
    return std::string(flags.flag_names[flag], size_t(flag_name_length(flag)));
}
inline void set_name(int flag, const std::string& name)
{
    std::memset(flags.flag_names[flag], 0, FLAG_NAME_SIZE);
    std::memcpy(flags.flag_names[flag], name.data(), std::min(name.size(), size_t(FLAG_NAME_SIZE)));
}

}  // namespace edtest
