#include "menu/menus.hpp"

#include <initializer_list>

namespace {

menu_table make_table(int16_t open, std::initializer_list<menu_item> items)
{
    menu_table t;
    t.open = open;
    int i = 0;
    for (const menu_item& item : items) t.items[i++] = item;
    t.items[i] = menu_item{MENU_END, MENU_END, "", MENU_END};
    t.last = int16_t(i - 1);
    return t;
}

}  // namespace

MenuTables::MenuTables()
    : main_menu_table(make_table(1, {
          {0, 9, " Mark/Edit ", 2},
          {0, 26, " Write Users ", 3},
          {0, 45, " Write Flags ", 4},
          {0, 64, " Quit ", 6},
      })),
      mark_edit_table(make_table(0, {
          {0, 0, " Mark All Users       ", 1},
          {1, 0, " Mark Selected Users  ", 2},
          {2, 0, " Mark Previous        ", 3},
          {3, 0, " Clear Marks          ", 4},
          {5, 0, " Set/Reset All Flags  ", 5},
          {6, 0, " Set/Reset Sel. Flags ", 6},
          {7, 0, " Clear Sets/Resets    ", 7},
          {9, 0, " Update Security      ", 8},
          {10, 0, " Update Flags         ", 9},
          {11, 0, " Main Menu            ", 10},
      })),
      mark_selected_table(make_table(0, {
          {0, 0, " User Flag Set   ", 1},
          {1, 0, " User Flag Reset ", 2},
          {2, 0, " Security Level  ", 3},
          {3, 0, " Manual          ", 4},
          {5, 0, " Mark Menu       ", 5},
      })),
      set_reset_table(make_table(0, {
          {0, 0, " A Flags     ", 1},
          {1, 0, " B Flags     ", 2},
          {2, 0, " C Flags     ", 3},
          {3, 0, " D Flags     ", 4},
          {4, 0, " Set Flags   ", 5},
          {5, 0, " ReSet Flags ", 6},
          {6, 0, " Manual      ", 7},
          {8, 0, " Mark Menu   ", 8},
      })),
      title_table(make_table(1, {
          {0, 3, PROGRAM_TITLE, 0},
          {0, 54, CREDIT_TEXT, 0},
      }))
{
    title_table.last = 0;
}
