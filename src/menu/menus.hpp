#pragma once
// The five menu tables, the window each runs in, and the loops that dispatch their codes.
#include "kit/window.hpp"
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

// The codes of each table's items: the tables carry them and the loops dispatch on them.
enum MainMenuCode : int16_t { MAIN_MARK_EDIT = 2, MAIN_WRITE_USERS = 3, MAIN_WRITE_FLAGS = 4, MAIN_QUIT = 6 };
enum MarkEditCode : int16_t {
    MARK_EDIT_MARK_ALL = 1,
    MARK_EDIT_MARK_SELECTED,
    MARK_EDIT_MARK_PREVIOUS,
    MARK_EDIT_CLEAR_MARKS,
    MARK_EDIT_SET_RESET_ALL,
    MARK_EDIT_SET_RESET_SELECTED,
    MARK_EDIT_CLEAR_SETS_RESETS,
    MARK_EDIT_UPDATE_SECURITY,
    MARK_EDIT_UPDATE_FLAGS,
    MARK_EDIT_MAIN_MENU,
};
enum MarkSelectedCode : int16_t {
    MARK_SELECTED_FLAG_SET = 1,
    MARK_SELECTED_FLAG_RESET,
    MARK_SELECTED_SECURITY,
    MARK_SELECTED_MANUAL,
    MARK_SELECTED_MARK_MENU,
};
enum SetResetCode : int16_t {
    SET_RESET_A_FLAGS = 1,
    SET_RESET_B_FLAGS,
    SET_RESET_C_FLAGS,
    SET_RESET_D_FLAGS,
    SET_RESET_SET_FLAGS,
    SET_RESET_RESET_FLAGS,
    SET_RESET_MANUAL,
    SET_RESET_MARK_MENU,
};
constexpr int16_t TITLE_TEXT_CODE = 0;  // the title bar is shown, never chosen from

constexpr const char* PROGRAM_TITLE = "Halvorne User Flag Editor";

// Draws the menu bar and the title bar, at start-up after the fixed windows are open.
void show_menu_bars();
// Brings the Mark/Edit pull-down back in front of the lists a sub-menu's command redrew.
void raise_mark_edit_menu();

void main_menu();
void mark_edit_menu();
// " Write Users " and " Write Flags " of the bar.
void write_users_command();
void write_flags_command();
void mark_selected_menu();
void set_reset_menu();
