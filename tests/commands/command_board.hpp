#pragma once
// Shared ground for the bulk command tests: a board started in a temporary folder,
// the pull-downs standing as the menu loops leave them, commands run on scripted keys,
// and where the list fields stand on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "support/data_state.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"
#include "support/scripted_terminal.hpp"

namespace cmdtest {

using ::Keys;
using ::keys;
using ::mark_glyph;
using ::repeat;
using ::run_until_waiting;
using ::start_board;

// The colour scheme's list and highlight attributes.
constexpr uint8_t LIST = 0x0E;
constexpr uint8_t HIGHLIGHT = 0x71;

// The commands' boards: record i's other bytes from seed i + 7.
inline std::vector<Bytes> records_of(const std::vector<board_user>& rows) { return ::records_of(rows, 7); }

// Opens a pull-down with its items, as its menu loop has it open.
inline int open_pull_down(menu_table& table, const MenuWindow& w)
{
    int handle = menu_show(w.page, w.row, w.col, w.width, w.height, menu_attr(), menu_attr(), table);
    table.handle = int16_t(handle);
    table.open = 1;
    return handle;
}
inline int open_mark_edit() { return open_pull_down(menus.mark_edit_table, MARK_EDIT_WINDOW); }

inline Bytes marks() { return Bytes(fixture_marks(), fixture_marks() + users.last_user + 1); }
inline void set_marks(const Bytes& m)
{
    for (size_t i = 0; i < m.size(); ++i) fixture_marks()[i] = m[i];
}
inline Bytes user_table_bytes()
{
    return Bytes(fixture_user_table(), fixture_user_table() + size_t(users.last_user + 1) * USER_RECORD_SIZE);
}

// A whole screen, cell by cell.
struct ScreenShot {
    Cell cells[SCREEN_ROWS][SCREEN_COLS];
};
inline ScreenShot shot()
{
    ScreenShot s;
    std::memcpy(s.cells, screen.cells, sizeof s.cells);
    return s;
}
// The first cell where the screen differs from the shot, as text; empty when equal.
inline std::string first_difference(const ScreenShot& s)
{
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (!(screen.cells[r][c] == s.cells[r][c]))
                return "row " + std::to_string(r) + ", column " + std::to_string(c) + ": was " +
                       std::to_string(s.cells[r][c].ch) + "/" + std::to_string(s.cells[r][c].attr) +
                       ", now " + std::to_string(screen.cells[r][c].ch) + "/" +
                       std::to_string(screen.cells[r][c].attr);
    return "";
}

}  // namespace cmdtest
