#include "menu/menu_help.hpp"

#include <string>

#include "data/disk/files.hpp"
#include "menu/menus.hpp"
#include "screen/key_help.hpp"

const char* menu_item_help(const menu_table& table, int16_t code)
{
    if (&table == &menus.title_table || code < 0 || size_t(code) >= command_rows().size()) return nullptr;
    const CommandRow& row = command_row(code);
    if (&table_of(row.menu) != &table) return nullptr;
    if (file_mode.read_only && row.read_only_help != nullptr) return row.read_only_help;
    return row.help;
}

void show_menu_help(const menu_table& table, int index)
{
    const menu_item& item = table.items[index];
    const std::string name = item_name(item.text);
    const KeyPlace place = &table == &menus.main_menu_table ? KEYS_MENU_BAR : KEYS_PULL_DOWN;
    show_key_help(place, name.c_str(), menu_item_help(table, item.code));
}
