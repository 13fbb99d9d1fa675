#pragma once
// The five menu tables, made from the command table's rows, the window each runs in, and the
// loop that runs every one of them.
#include "kit/window.hpp"
#include "menu/command_table.hpp"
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

// Where a menu's window goes: wn_open's arguments on the 25-row screen, the attributes as screen
// roles, and how it follows a taller screen (the menu bar and the pull-downs keep to the bottom).
struct MenuWindow {
    int page, row, col, width, height;
    AttributeRole text = MENU_ATTR;
    AttributeRole border = MENU_ATTR;
    WindowAnchor anchor = ANCHOR_BOTTOM;
};
constexpr MenuWindow MENU_BAR_WINDOW = {NO_BORDER_PAGE, 24, 0, 80, 1, MENU_ATTR, MENU_BAR_BORDER_ATTR};
constexpr MenuWindow TITLE_BAR_WINDOW = {NO_BORDER_PAGE, 0, 0, 80, 1, TITLE_ATTR, TITLE_ATTR, ANCHOR_TOP};
constexpr MenuWindow MARK_EDIT_WINDOW = {0, 9, 12, 22, 12};
constexpr MenuWindow MARK_SELECTED_WINDOW = {0, 10, 10, 17, 6};
constexpr MenuWindow SET_RESET_WINDOW = {0, 10, 10, 13, 9};

constexpr int16_t TITLE_TEXT_CODE = 0;  // the title bar is shown, never chosen from

constexpr const char* PROGRAM_TITLE = "Halvorne User Flag Editor";

// Draws the menu bar and the title bar, at start-up after the fixed windows are open.
void show_menu_bars();
// Brings the Mark/Edit pull-down back in front of the lists a sub-menu's command redrew.
void raise_mark_edit_menu();

// The menu bar's loop: runs until Quit (or F10 in any menu) ends the run.
void main_menu();
// A menu's loop, the bar's or a pull-down's: each Enter runs the row under the bar as the command
// table says; Ctrl+U, Ctrl+R, F10 and Esc are answered here for every menu.
void run_menu_loop(MenuId id);
menu_table& table_of(MenuId id);
const MenuWindow& window_of(MenuId id);
// " Write Users " and " Write Flags " of the bar.
void write_users_command();
void write_flags_command();
// Quit: at once when nothing could be lost, else after the question. True when the run ends.
bool quit_command();
