/*
 * Finds the words F1 shows for a menu item and hands them to the help window. menu_select calls
 * show_menu_help with its table and the index under the bar; that trims the item's text, picks the
 * key list of the bar or of a pull-down, and gets the sentence from menu_item_help. A table is
 * known by its address among the members of the global menus, an item by its code in that table's
 * list. An item without a line here still gets its help window, with the name alone.
 */
#include "menu/menu_help.hpp"

#include <string>

#include "data/disk/files.hpp"
#include "menu/menus.hpp"
#include "screen/key_help.hpp"

namespace {

// The words follow the item's name and a colon in the help window, so they start in lower case:
// "Write Users: writes the marked and ...".
struct ItemHelp {
    int16_t code;
    const char* what;
};

const ItemHelp MAIN_MENU_HELP[] = {
    {MAIN_MARK_EDIT, "opens the menu of marking users, choosing flags to set or reset, and the updates."},
    {MAIN_WRITE_USERS, "writes the marked and the changed users back to USERS.BBS."},
    {MAIN_WRITE_FLAGS, "writes the 32 flag names to FLAGS.BBS."},
    {MAIN_QUIT, "ends ufedit; while changes are unwritten it asks first."},
};
const ItemHelp MARK_EDIT_HELP[] = {
    {MARK_EDIT_MARK_ALL, "marks every user."},
    {MARK_EDIT_MARK_SELECTED,
     "opens the menu that marks the users with a flag set or reset, the users at one security level, "
     "or single users by hand."},
    {MARK_EDIT_MARK_PREVIOUS, "marks again every user marked since the last Clear Marks."},
    {MARK_EDIT_CLEAR_MARKS, "unmarks every user; changed users are still written by the next Write Users."},
    {MARK_EDIT_SET_RESET_ALL,
     "at once, for all 32 flags: a blank or R choice becomes S, an S becomes R (the S/R column)."},
    {MARK_EDIT_SET_RESET_SELECTED,
     "opens the menu that chooses set or reset for a group of flags, swaps S and R, or edits the "
     "flag names and choices by hand."},
    {MARK_EDIT_CLEAR_SETS_RESETS, "makes the set/reset choice of every flag blank."},
    {MARK_EDIT_UPDATE_SECURITY,
     "sets the security level of every marked user to the number typed, raises it by +number or "
     "lowers it by -number."},
    {MARK_EDIT_UPDATE_FLAGS, "sets the S flags and resets the R flags of every marked user."},
    {MARK_EDIT_MAIN_MENU, "back to the menu bar."},
};
const ItemHelp MARK_SELECTED_HELP[] = {
    {MARK_SELECTED_FLAG_SET, "marks every user who has the flag typed (A1 to D8) set."},
    {MARK_SELECTED_FLAG_RESET, "marks every user who has the flag typed (A1 to D8) reset."},
    {MARK_SELECTED_SECURITY, "marks every user whose security level is exactly the number typed."},
    {MARK_SELECTED_MANUAL, "edits single users in the list: their marks, flags and security levels."},
    {MARK_SELECTED_MARK_MENU, "back to the Mark/Edit menu."},
};
const ItemHelp SET_RESET_HELP[] = {
    {SET_RESET_A_FLAGS, "for the eight A flags: a blank or R choice becomes S, an S becomes R."},
    {SET_RESET_B_FLAGS, "for the eight B flags: a blank or R choice becomes S, an S becomes R."},
    {SET_RESET_C_FLAGS, "for the eight C flags: a blank or R choice becomes S, an S becomes R."},
    {SET_RESET_D_FLAGS, "for the eight D flags: a blank or R choice becomes S, an S becomes R."},
    {SET_RESET_SET_FLAGS, "every S choice becomes R."},
    {SET_RESET_RESET_FLAGS, "every R choice becomes S."},
    {SET_RESET_MANUAL, "edits the flag names and each flag's set/reset choice by hand in the flag list."},
    {SET_RESET_MARK_MENU, "back to the Mark/Edit menu."},
};

// N is taken from the array, so a list can grow with no count to keep in step. The first match
// wins, and a code without a line gives null.
template <int N>
const char* find_help(const ItemHelp (&items)[N], int16_t code)
{
    for (const ItemHelp& item : items)
        if (item.code == code) return item.what;
    return nullptr;
}

// An item's text without the blanks around it.
std::string trimmed(const char* text)
{
    std::string s = text != nullptr ? text : "";
    // " Write Users " has its first letter at 1 and its last at 11, so 11 characters are kept. A
    // null or all-blank text has no first letter and must return here: substr would throw on npos.
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

const char* menu_item_help(const menu_table& table, int16_t code)
{
    // Has to come before the general lookup, whose lines for the two writes and Quit do not hold
    // in a read-only run. Mark/Edit falls through to its usual line.
    if (file_mode.read_only && &table == &menus.main_menu_table) {
        if (code == MAIN_WRITE_USERS || code == MAIN_WRITE_FLAGS)
            return "writes nothing: ufedit runs read-only.";
        if (code == MAIN_QUIT) return "ends ufedit; the changes made in this read-only run are dropped.";
    }
    // Addresses are compared, not contents: a copy of a table, or the title table, matches none of
    // these and gets null.
    if (&table == &menus.main_menu_table) return find_help(MAIN_MENU_HELP, code);
    if (&table == &menus.mark_edit_table) return find_help(MARK_EDIT_HELP, code);
    if (&table == &menus.mark_selected_table) return find_help(MARK_SELECTED_HELP, code);
    if (&table == &menus.set_reset_table) return find_help(SET_RESET_HELP, code);
    return nullptr;
}

void show_menu_help(const menu_table& table, int index)
{
    // The index is not checked here; the caller passes one between the table's first and last.
    const menu_item& item = table.items[index];
    const std::string name = trimmed(item.text);
    const KeyPlace place = &table == &menus.main_menu_table ? KEYS_MENU_BAR : KEYS_PULL_DOWN;
    show_key_help(place, name.c_str(), menu_item_help(table, item.code));
}
