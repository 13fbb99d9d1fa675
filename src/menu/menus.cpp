/*
 * Builds the menu tables from the command table and maps a MenuId to its table and its window.
 * Each item's code is its row's index in command_rows(), so the code menu_select returns leads
 * straight back to that row.
 */
#include "menu/menus.hpp"

namespace {

// With `open` 1, menu_select neither opens a window nor draws the items, but uses the handle
// already in the table.
menu_table make_table(int16_t open, MenuId id)
{
    menu_table t;
    t.open = open;
    int i = 0;
    const auto rows = command_rows();
    for (size_t code = 0; code < rows.size(); ++code)
        if (rows[code].menu == id)
            t.items[i++] = {rows[code].row, rows[code].column, rows[code].text, int16_t(code)};
    // The end mark takes a slot too, so a menu can have at most MENU_ITEMS_MAX - 1 = 24 rows.
    t.items[i] = menu_item{MENU_END, MENU_END, "", MENU_END};
    t.last = int16_t(i - 1);
    return t;
}

}  // namespace

MenuTables::MenuTables()
    : main_menu_table(make_table(1, MENU_BAR)),
      mark_edit_table(make_table(0, MARK_EDIT_MENU)),
      mark_selected_table(make_table(0, MARK_SELECTED_MENU)),
      set_reset_table(make_table(0, SET_RESET_MENU))
{
    // The rest of the title bar holds the counts (screen/title_counts).
    title_table.open = 1;
    title_table.items[0] = {0, 3, PROGRAM_TITLE, TITLE_TEXT_CODE};
    title_table.items[1] = menu_item{MENU_END, MENU_END, "", MENU_END};
}

menu_table& table_of(MenuId id)
{
    // Indexed by MenuId, as is the list in window_of: both must keep the enum's order.
    menu_table* const tables[MENU_IDS] = {&menus.main_menu_table, &menus.mark_edit_table,
                                          &menus.mark_selected_table, &menus.set_reset_table};
    return *tables[id];
}

const MenuWindow& window_of(MenuId id)
{
    static const MenuWindow windows[MENU_IDS] = {MENU_BAR_WINDOW, MARK_EDIT_WINDOW, MARK_SELECTED_WINDOW,
                                                 SET_RESET_WINDOW};
    return windows[id];
}
