/*
 * Builds the five menu tables from literal lists of items, each giving a row, a column, a text and
 * the code that stands for the choice. The constructor passes every list through one helper, which
 * copies the items, closes them with an end marker and records the last index. Positions count
 * from the top left of the window the menu runs in, so rows and text widths here have to agree
 * with the MenuWindow constants in the header.
 */
#include "menu/menus.hpp"

#include <initializer_list>

namespace {

// The items array needs room for the whole list and one entry more, as the end marker is stored
// right behind the last item and nothing here checks the count.
menu_table make_table(int16_t open, std::initializer_list<menu_item> items)
{
    menu_table t;
    t.open = open;
    int i = 0;
    for (const menu_item& item : items) t.items[i++] = item;
    // With the four items of the main menu, i is 4 here: the marker goes to index 4 and last
    // becomes 3. An empty list would give a marker at index 0 and a last of -1.
    t.items[i] = menu_item{MENU_END, MENU_END, "", MENU_END};
    t.last = int16_t(i - 1);
    return t;
}

}  // namespace

// Row numbers that are skipped leave blank lines between groups: Mark/Edit has nothing in rows 4
// and 8. Its last row, 11, is the bottom one of a window 12 high, and its texts are padded to the
// window's 22 columns. A new item therefore means changing the window's height, and a longer text
// its width.
MenuTables::MenuTables()
    : main_menu_table(make_table(1,
                                 {
                                     {0, 9, " Mark/Edit ", MAIN_MARK_EDIT},
                                     {0, 26, " Write Users ", MAIN_WRITE_USERS},
                                     {0, 45, " Write Flags ", MAIN_WRITE_FLAGS},
                                     {0, 64, " Quit ", MAIN_QUIT},
                                 })),
      mark_edit_table(make_table(0,
                                 {
                                     {0, 0, " Mark All Users       ", MARK_EDIT_MARK_ALL},
                                     {1, 0, " Mark Selected Users  ", MARK_EDIT_MARK_SELECTED},
                                     {2, 0, " Mark Previous        ", MARK_EDIT_MARK_PREVIOUS},
                                     {3, 0, " Clear Marks          ", MARK_EDIT_CLEAR_MARKS},
                                     {5, 0, " Set/Reset All Flags  ", MARK_EDIT_SET_RESET_ALL},
                                     {6, 0, " Set/Reset Sel. Flags ", MARK_EDIT_SET_RESET_SELECTED},
                                     {7, 0, " Clear Sets/Resets    ", MARK_EDIT_CLEAR_SETS_RESETS},
                                     {9, 0, " Update Security      ", MARK_EDIT_UPDATE_SECURITY},
                                     {10, 0, " Update Flags         ", MARK_EDIT_UPDATE_FLAGS},
                                     {11, 0, " Main Menu            ", MARK_EDIT_MAIN_MENU},
                                 })),
      mark_selected_table(make_table(0,
                                     {
                                         {0, 0, " User Flag Set   ", MARK_SELECTED_FLAG_SET},
                                         {1, 0, " User Flag Reset ", MARK_SELECTED_FLAG_RESET},
                                         {2, 0, " Security Level  ", MARK_SELECTED_SECURITY},
                                         {3, 0, " Manual          ", MARK_SELECTED_MANUAL},
                                         {5, 0, " Mark Menu       ", MARK_SELECTED_MARK_MENU},
                                     })),
      set_reset_table(make_table(0,
                                 {
                                     {0, 0, " A Flags     ", SET_RESET_A_FLAGS},
                                     {1, 0, " B Flags     ", SET_RESET_B_FLAGS},
                                     {2, 0, " C Flags     ", SET_RESET_C_FLAGS},
                                     {3, 0, " D Flags     ", SET_RESET_D_FLAGS},
                                     {4, 0, " Set Flags   ", SET_RESET_SET_FLAGS},
                                     {5, 0, " ReSet Flags ", SET_RESET_RESET_FLAGS},
                                     {6, 0, " Manual      ", SET_RESET_MANUAL},
                                     {8, 0, " Mark Menu   ", SET_RESET_MARK_MENU},
                                 })),
      // The rest of the title bar holds the counts (screen/title_counts).
      title_table(make_table(1, {{0, 3, PROGRAM_TITLE, TITLE_TEXT_CODE}}))
{
}
