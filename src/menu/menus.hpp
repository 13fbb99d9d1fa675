#pragma once
// The five menu tables, the window each runs in, and the loops that dispatch their codes.
#include "menu/menu_driver.hpp"
#include "screen/layout.hpp"

struct MenuTables {
    menu_table main_menu_table;
    menu_table mark_edit_table;
    menu_table mark_selected_table;
    menu_table set_reset_table;
    menu_table title_table;
    MenuTables();
};
inline MenuTables menus;
inline void reset_menus() { menus = {}; }

// Where a menu's window goes: wn_open's arguments, the attributes as screen roles.
struct menu_window {
    int page, row, col, width, height;
    AttributeRole text = MENU_ATTR;
    AttributeRole border = MENU_ATTR;
};
constexpr menu_window MENU_BAR_WINDOW = {1000, 24, 0, 80, 1, MENU_ATTR, MENU_BAR_BORDER_ATTR};
constexpr menu_window TITLE_BAR_WINDOW = {1000, 0, 0, 80, 1, TITLE_ATTR, TITLE_ATTR};
constexpr menu_window MARK_EDIT_WINDOW = {0, 9, 12, 22, 12};
constexpr menu_window MARK_SELECTED_WINDOW = {0, 10, 10, 17, 6};
constexpr menu_window SET_RESET_WINDOW = {0, 10, 10, 13, 9};

constexpr const char* PROGRAM_TITLE = "Halvorne User Flag Editor";
constexpr const char* CREDIT_TEXT = "ufedit 1.0";

void main_menu();
void mark_edit_menu();
void mark_selected_menu();
void set_reset_menu();
