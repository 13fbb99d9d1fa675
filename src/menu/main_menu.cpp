#include <cerrno>

#include "commands/mark_by_flag.hpp"
#include "commands/mark_by_security.hpp"
#include "commands/marking.hpp"
#include "commands/set_reset.hpp"
#include "commands/update_security.hpp"
#include "data/disk/files.hpp"
#include "data/disk/unwritten.hpp"
#include "data/disk/write_users.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "editors/flag_editor.hpp"
#include "editors/user_editor.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/fatal_error.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/undo_view.hpp"
#include "screen/write_report.hpp"

namespace {

int run_menu(const MenuWindow& w, menu_table& table)
{
    return menu_select(w.page, w.row, w.col, w.width, w.height, attr_of(w.text), attr_of(w.border), table,
                       w.anchor);
}

void leave_menu(menu_table& table)
{
    table.open = 0;
    wn_close(table.handle);
}

// True when the operator answers Y; N returns to the bar, other keys wait.
bool confirm_quit()
{
    int window = wn_open_anchored(ANCHOR_BOTTOM, 0, 9, 14, 50, 5, confirm_attr(), confirm_attr());
    wn_puts(window, 1, 2, "Data has been modified.  Quitting now without");
    wn_puts(window, 2, 2, "Writing will abort your modifications.");
    wn_puts(window, 3, 2, "Quit Now (Y/N)?");
    int answer = 0;
    while (answer != 'Y' && answer != 'N') answer = key_char(read_key()) & ~0x20;
    wn_close(window);
    return answer == 'Y';
}

// Write Users and Write Flags in a read-only run: nothing changes, the changes stay in memory.
constexpr const char* READ_ONLY_LINE = "Read-only: not written";

}  // namespace

void write_users_command()
{
    if (file_mode.read_only) return show_message(READ_ONLY_LINE);
    users_write_report = {};
    if (users.users_dirty) {
        errno = 0;  // what the failed write sets is the cause fatal_error reports
        if (!write_users()) {
            note_write_failure(users_write_report, errno);
            fatal_error(108);
        }
        refresh_user_list();
    }
    show_write_report(users_write_report);
    // Everything written: what a hang-up kept has reached the file.
    if (users_write_report.journal_error == 0 && users_write_report.other_format == 0 &&
        users_not_written(users_write_report) == 0)
        unwritten_users_written();
}

void write_flags_command()
{
    if (file_mode.read_only) return show_message(READ_ONLY_LINE);
    int written = write_flag_names(0, flags.flag_names, FLAG_COUNT);
    if (written == FLAG_COUNT) unwritten_flags_written();
    // A short write keeps the names unwritten and says so.
    show_message(written == FLAG_COUNT ? "FLAGS.BBS Updated" : "FLAGS.BBS Not Updated");
}

namespace {

int show_bar(const MenuWindow& w, menu_table& table)
{
    return menu_show(w.page, w.row, w.col, w.width, w.height, attr_of(w.text), attr_of(w.border), table,
                     w.anchor);
}

// The bar could not be opened again: say so and try again on the next key.
void menu_bar_failed()
{
    show_message("Menu bar cannot open");
    read_key();
}

}  // namespace

void show_menu_bars()
{
    menus.main_menu_table.handle = int16_t(show_bar(MENU_BAR_WINDOW, menus.main_menu_table));
    layout.title_bar = show_bar(TITLE_BAR_WINDOW, menus.title_table);
}

void raise_mark_edit_menu() { wn_activate(menus.mark_edit_table.handle); }

namespace {

// In a sub-menu the lists redrawn by an undo or a redo come over the Mark/Edit pull-down, as
// after the sub-menu's commands.
void undo_or_redo(int code)
{
    if (code == MENU_UNDO) undo_key();
    else redo_key();
    raise_mark_edit_menu();
}

}  // namespace

void main_menu()
{
    bool quit = false;
    while (!quit) {
        switch (run_menu(MENU_BAR_WINDOW, menus.main_menu_table)) {
        case MAIN_MARK_EDIT:
            show_help(HELP_MENU);
            mark_edit_menu();
            wn_clr(layout.message_window);
            break;
        case MAIN_WRITE_USERS: write_users_command(); break;
        case MAIN_WRITE_FLAGS: write_flags_command(); break;
        case MENU_UNDO: undo_key(); break;
        case MENU_REDO: redo_key(); break;
        case MAIN_QUIT:
            // A read-only run has nothing it could write: nothing to lose by quitting.
            quit = !file_mode.read_only && (users.users_dirty || flags.flags_dirty) ? confirm_quit() : true;
            // The changes a hang-up kept are dropped with the rest.
            if (quit && !file_mode.read_only) drop_unwritten_files();
            break;
        case MENU_ESCAPE:
            if (menus.main_menu_table.handle == 0) menu_bar_failed();
            break;
        default: break;
        }
    }
}

void mark_edit_menu()
{
    for (;;) {
        switch (run_menu(MARK_EDIT_WINDOW, menus.mark_edit_table)) {
        case MARK_EDIT_MARK_ALL: mark_all(); break;
        case MENU_UNDO: undo_key(); break;
        case MENU_REDO: redo_key(); break;
        case MARK_EDIT_MARK_SELECTED: mark_selected_menu(); break;
        case MARK_EDIT_MARK_PREVIOUS: mark_previous(); break;
        case MARK_EDIT_CLEAR_MARKS: clear_marks(); break;
        case MARK_EDIT_SET_RESET_ALL: toggle_all_set_reset(); break;
        case MARK_EDIT_SET_RESET_SELECTED: set_reset_menu(); break;
        case MARK_EDIT_CLEAR_SETS_RESETS: clear_set_reset(); break;
        case MARK_EDIT_UPDATE_SECURITY:
            show_help(HELP_SECURITY);
            update_security();
            show_help(HELP_MENU);
            break;
        case MARK_EDIT_UPDATE_FLAGS: update_flags(); break;
        case MARK_EDIT_MAIN_MENU: leave_menu(menus.mark_edit_table); return;
        case MENU_ESCAPE: return;
        default: break;
        }
    }
}

// The commands of the two sub-menus redraw a list over the Mark/Edit pull-down; it comes back in
// front whole, and the sub-menu itself in front of it as soon as its loop writes its bar.
void mark_selected_menu()
{
    for (;;) {
        switch (int code = run_menu(MARK_SELECTED_WINDOW, menus.mark_selected_table)) {
        case MARK_SELECTED_FLAG_SET:
            if (mark_by_flag(MARK_IF_SET)) raise_mark_edit_menu();
            break;
        case MARK_SELECTED_FLAG_RESET:
            if (mark_by_flag(MARK_IF_RESET)) raise_mark_edit_menu();
            break;
        case MARK_SELECTED_SECURITY:
            mark_by_security();
            raise_mark_edit_menu();
            break;
        case MARK_SELECTED_MANUAL:
            edit_users();
            show_help(HELP_MENU);
            break;
        case MENU_UNDO:
        case MENU_REDO: undo_or_redo(code); break;
        case MARK_SELECTED_MARK_MENU: leave_menu(menus.mark_selected_table); return;
        case MENU_ESCAPE: return;
        default: break;
        }
    }
}

void set_reset_menu()
{
    for (;;) {
        switch (int code = run_menu(SET_RESET_WINDOW, menus.set_reset_table)) {
        case SET_RESET_A_FLAGS:
        case SET_RESET_B_FLAGS:
        case SET_RESET_C_FLAGS:
        case SET_RESET_D_FLAGS:
            toggle_group_set_reset(GROUP_A + (code - SET_RESET_A_FLAGS));
            raise_mark_edit_menu();
            break;
        case SET_RESET_SET_FLAGS:
            swap_set_reset(SWAP_SET_TO_RESET);
            raise_mark_edit_menu();
            break;
        case SET_RESET_RESET_FLAGS:
            swap_set_reset(SWAP_RESET_TO_SET);
            raise_mark_edit_menu();
            break;
        case SET_RESET_MANUAL:
            edit_flag_names();
            show_help(HELP_MENU);
            break;
        case MENU_UNDO:
        case MENU_REDO: undo_or_redo(code); break;
        case SET_RESET_MARK_MENU: leave_menu(menus.set_reset_table); return;
        case MENU_ESCAPE: return;
        default: break;
        }
    }
}
