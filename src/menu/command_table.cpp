/*
 * Holds the program's menus as one constant table and answers lookups in it by place, by name or
 * as a whole. Small adapter templates give commands of different signatures the one function type
 * a row can store, so the menu loop and run_command call each of them alike. The menu loop fetches
 * a row by its item code and acts on its fields, while run_command goes by the trimmed item text
 * and only calls the function. The adapters' return value tells the loop whether the row's after
 * step is due.
 */
#include "menu/command_table.hpp"

#include <string>

#include "commands/mark_by_flag.hpp"
#include "commands/mark_by_security.hpp"
#include "commands/marking.hpp"
#include "commands/set_reset.hpp"
#include "commands/update_security.hpp"
#include "editors/flag_editor.hpp"
#include "editors/user_editor.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"

namespace {

// A command that always does its work, given its step name or needing none.
template <auto F>
bool named(const char* step)
{
    // Whatever F returns is not looked at: a command wrapped here counts as done, so the loop goes
    // on to the row's after step.
    F(step);
    return true;
}
// For commands without a parameter. The step name is accepted only to fit the type of
// CommandRow::run, and the rows using this adapter leave the step null.
template <auto F>
bool unnamed(const char*)
{
    F();
    return true;
}
// GROUP is a template argument because a row stores a bare function pointer with no room for extra
// data; each group thus gets a function of its own.
template <int GROUP>
bool group_set_reset(const char* step)
{
    toggle_group_set_reset(GROUP, step);
    return true;
}
template <int SELECTOR>
bool swap(const char* step)
{
    swap_set_reset(SELECTOR, step);
    return true;
}
// Unlike the other adapters, this one hands on the command's own result. On false the loop skips
// AFTER_RAISE_MARK_EDIT, and run_command reports false too.
template <int WHICH>
bool by_flag(const char* step)
{
    return mark_by_flag(WHICH, step);
}
bool quit(const char*)
{
    // The answer is dropped here because quit_command also keeps it in the flag the menu loops
    // test. After an N the loop carries on, and the row's AFTER_NOTHING leaves the screen alone.
    quit_command();
    return true;
}

// A row's index is its item code, so rows must be reached through command_row with codes taken
// from this same order. Fields left off the end of a row take the defaults of CommandRow: no after
// step, no menu opened, no help text. Two names occur twice, "Manual" and "Mark Menu"; a lookup by
// name gets the Mark Selected Users row, which stands first.
const CommandRow ROWS[] = {
    // The menu bar.
    {MENU_BAR, 0, 9, " Mark/Edit ", nullptr,
     "opens the menu of marking users, choosing flags to set or reset, and the updates.", nullptr,
     AFTER_CLEAR_MESSAGES, MARK_EDIT_MENU, HELP_MENU},
    {MENU_BAR, 0, 26, " Write Users ", unnamed<write_users_command>,
     "writes the marked and the changed users back to USERS.BBS.", nullptr, AFTER_NOTHING, NO_MENU,
     NO_HELP_TEXT, "writes nothing: ufedit runs read-only."},
    {MENU_BAR, 0, 45, " Write Flags ", unnamed<write_flags_command>, "writes the 32 flag names to FLAGS.BBS.",
     nullptr, AFTER_NOTHING, NO_MENU, NO_HELP_TEXT, "writes nothing: ufedit runs read-only."},
    {MENU_BAR, 0, 64, " Quit ", quit, "ends ufedit; while changes are unwritten it asks first.", nullptr,
     AFTER_NOTHING, NO_MENU, NO_HELP_TEXT,
     "ends ufedit; the changes made in this read-only run are dropped."},

    // Mark/Edit.
    {MARK_EDIT_MENU, 0, 0, " Mark All Users       ", named<mark_all>, "marks every user.", "Mark All Users"},
    {MARK_EDIT_MENU, 1, 0, " Mark Selected Users  ", nullptr,
     "opens the menu that marks the users with a flag set or reset, the users at one security level, "
     "or single users by hand.",
     nullptr, AFTER_NOTHING, MARK_SELECTED_MENU},
    {MARK_EDIT_MENU, 2, 0, " Mark Previous        ", named<mark_previous>,
     "marks again every user marked since the last Clear Marks.", "Mark Previous"},
    {MARK_EDIT_MENU, 3, 0, " Clear Marks          ", named<clear_marks>,
     "unmarks every user; changed users are still written by the next Write Users.", "Clear Marks"},
    {MARK_EDIT_MENU, 5, 0, " Set/Reset All Flags  ", named<toggle_all_set_reset>,
     "at once, for all 32 flags: a blank or R choice becomes S, an S becomes R (the S/R column).",
     "Set/Reset All Flags"},
    {MARK_EDIT_MENU, 6, 0, " Set/Reset Sel. Flags ", nullptr,
     "opens the menu that chooses set or reset for a group of flags, swaps S and R, or edits the "
     "flag names and choices by hand.",
     nullptr, AFTER_NOTHING, SET_RESET_MENU},
    {MARK_EDIT_MENU, 7, 0, " Clear Sets/Resets    ", named<clear_set_reset>,
     "makes the set/reset choice of every flag blank.", "Clear Sets/Resets"},
    {MARK_EDIT_MENU, 9, 0, " Update Security      ", named<update_security>,
     "sets the security level of every marked user to the number typed, raises it by +number or "
     "lowers it by -number.",
     "Update Security", AFTER_MENU_HELP, NO_MENU, HELP_SECURITY},
    {MARK_EDIT_MENU, 10, 0, " Update Flags         ", named<update_flags>,
     "sets the S flags and resets the R flags of every marked user.", "Update Flags"},
    {MARK_EDIT_MENU, 11, 0, " Main Menu            ", nullptr, "back to the menu bar.", nullptr, AFTER_LEAVE},

    // Mark Selected Users.
    {MARK_SELECTED_MENU, 0, 0, " User Flag Set   ", by_flag<MARK_IF_SET>,
     "marks every user who has the flag typed (A1 to D8) set.", "User Flag Set", AFTER_RAISE_MARK_EDIT},
    {MARK_SELECTED_MENU, 1, 0, " User Flag Reset ", by_flag<MARK_IF_RESET>,
     "marks every user who has the flag typed (A1 to D8) reset.", "User Flag Reset", AFTER_RAISE_MARK_EDIT},
    {MARK_SELECTED_MENU, 2, 0, " Security Level  ", named<mark_by_security>,
     "marks every user whose security level is exactly the number typed.", "Security Level",
     AFTER_RAISE_MARK_EDIT},
    {MARK_SELECTED_MENU, 3, 0, " Manual          ", unnamed<edit_users>,
     "edits single users in the list: their marks, flags and security levels.", nullptr, AFTER_MENU_HELP},
    {MARK_SELECTED_MENU, 5, 0, " Mark Menu       ", nullptr, "back to the Mark/Edit menu.", nullptr,
     AFTER_LEAVE},

    // Set/Reset Sel. Flags.
    {SET_RESET_MENU, 0, 0, " A Flags     ", group_set_reset<GROUP_A>,
     "for the eight A flags: a blank or R choice becomes S, an S becomes R.", "A Flags",
     AFTER_RAISE_MARK_EDIT},
    {SET_RESET_MENU, 1, 0, " B Flags     ", group_set_reset<GROUP_B>,
     "for the eight B flags: a blank or R choice becomes S, an S becomes R.", "B Flags",
     AFTER_RAISE_MARK_EDIT},
    {SET_RESET_MENU, 2, 0, " C Flags     ", group_set_reset<GROUP_C>,
     "for the eight C flags: a blank or R choice becomes S, an S becomes R.", "C Flags",
     AFTER_RAISE_MARK_EDIT},
    {SET_RESET_MENU, 3, 0, " D Flags     ", group_set_reset<GROUP_D>,
     "for the eight D flags: a blank or R choice becomes S, an S becomes R.", "D Flags",
     AFTER_RAISE_MARK_EDIT},
    {SET_RESET_MENU, 4, 0, " Set Flags   ", swap<SWAP_SET_TO_RESET>, "every S choice becomes R.", "Set Flags",
     AFTER_RAISE_MARK_EDIT},
    {SET_RESET_MENU, 5, 0, " ReSet Flags ", swap<SWAP_RESET_TO_SET>, "every R choice becomes S.",
     "ReSet Flags", AFTER_RAISE_MARK_EDIT},
    {SET_RESET_MENU, 6, 0, " Manual      ", unnamed<edit_flag_names>,
     "edits the flag names and each flag's set/reset choice by hand in the flag list.", nullptr,
     AFTER_MENU_HELP},
    {SET_RESET_MENU, 8, 0, " Mark Menu   ", nullptr, "back to the Mark/Edit menu.", nullptr, AFTER_LEAVE},
};

}  // namespace

std::string item_name(const char* text)
{
    const std::string s = text != nullptr ? text : "";
    const size_t first = s.find_first_not_of(' ');
    // A text that is null, empty or all blanks ends here, so the subtraction below never works
    // with npos.
    if (first == std::string::npos) return "";
    // Blanks inside the name stay. For " User Flag Set   " the first non-blank is at 1 and the
    // last at 13, giving 13 characters: "User Flag Set".
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::span<const CommandRow> command_rows() { return ROWS; }

// The code is not range-checked. run_menu_loop handles undo, redo, quit and escape before it comes
// here, so only codes of real items may be passed.
const CommandRow& command_row(int code) { return ROWS[code]; }

// The pointer refers into the constant table and stays valid for the whole run. `text` must not be
// null and must come already trimmed: "Quit" finds its row, " Quit " does not.
const CommandRow* command_named(const char* text)
{
    for (const CommandRow& r : ROWS)
        if (item_name(r.text) == text) return &r;
    return nullptr;
}

bool run_command(const char* text)
{
    const CommandRow* r = command_named(text);
    // False also covers an unknown name and a row without a function, such as "Mark/Edit", which
    // only opens a menu.
    return r != nullptr && r->run != nullptr && r->run(r->step);
}
