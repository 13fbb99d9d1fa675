#pragma once
// Reading a menu off the screen: where its items stand and which one carries the bar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/screen_fixture.hpp"

namespace menutest {

using namespace screentest;

// Screen row and column of an item of a menu whose window opened at `w`.
inline int item_row(const MenuWindow& w, const menu_item& item)
{
    return w.row + (w.page == 0 ? 1 : 0) + item.row;
}
inline int item_col(const MenuWindow& w, const menu_item& item)
{
    return w.col + (w.page == 0 ? 1 : 0) + item.column;
}

inline int item_count(const menu_table& t) { return t.last + 1; }

// The index of the one item drawn in `bar`, every other item showing its text in `plain`.
// -1: no item carries the bar; -2: an item is drawn wrongly, or more than one carries it.
inline int lit_item(const menu_table& t, const MenuWindow& w, uint8_t plain, uint8_t bar)
{
    int lit = -1;
    for (int i = 0; i < item_count(t); ++i) {
        const menu_item& item = t.items[i];
        int row = item_row(w, item), col = item_col(w, item), length = int(std::strlen(item.text));
        if (text_at(row, col, length) != item.text) return -2;
        bool all_bar = attr_run(row, col, length, bar), all_plain = attr_run(row, col, length, plain);
        if (all_bar && lit == -1) lit = i;
        else if (!all_plain) return -2;
    }
    return lit;
}

}  // namespace menutest
