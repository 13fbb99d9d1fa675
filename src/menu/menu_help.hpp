#pragma once
// F1 in a menu: the keys of the menu bar or of a pull-down, and what the item under the bar does.
#include "menu/menu_driver.hpp"

void show_menu_help(const menu_table& table, int index);
// What an item of one of the program's menus does; null for an item it does not know.
const char* menu_item_help(const menu_table& table, int16_t code);
