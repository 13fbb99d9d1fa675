#include "app/startup.hpp"
#include "commands/mark_by_flag.hpp"
#include "commands/mark_by_security.hpp"
#include "commands/marking.hpp"
#include "commands/set_reset.hpp"
#include "commands/update_security.hpp"
#include "data/flags.hpp"
#include "data/users.hpp"
#include "data/write_users.hpp"
#include "editors/flag_editor.hpp"
#include "editors/user_editor.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/write_report.hpp"

namespace {

int run_menu(const menu_window& w, menu_table& table)
{
    return menu_select(w.page, w.row, w.col, w.width, w.height, attr_of(w.text), attr_of(w.border), table);
}

void leave_menu(menu_table& table)
{
    table.open = 0;
    wn_close(table.handle);
}

// True when the operator answers Y; N returns to the bar, other keys wait.
bool confirm_quit()
{
    int window = wn_open(0, 9, 14, 50, 5, confirm_attr(), confirm_attr());
    wn_puts(window, 1, 2, "Data has been modified.  Quitting now without");
    wn_puts(window, 2, 2, "Writing will abort your modifications.");
    wn_puts(window, 3, 2, "Quit Now (Y/N)?");
    int answer = 0;
    while (answer != 'Y' && answer != 'N') answer = key_char(read_key()) & ~0x20;
    wn_close(window);
    return answer == 'Y';
}

void write_users_command()
{
    users_write_report = {};
    if (users.users_dirty) {
        if (!write_users()) fatal_error(108);
        refresh_user_list();
    }
    // Users left unwritten keep their marks and users_dirty: the line says why instead.
    if (users_not_written(users_write_report) == 0) show_message("USERS.BBS Updated");
    else show_users_not_written(users_write_report);
}

void write_flags_command()
{
    int written = write_flag_names(0, flags.flag_names, FLAG_COUNT);
    // A short write keeps the names unwritten and says so.
    show_message(written == FLAG_COUNT ? "FLAGS.BBS Updated" : "FLAGS.BBS Not Updated");
}

// The bar could not be opened again: say so and try again on the next key.
void menu_bar_failed()
{
    show_message("Menu bar cannot open");
    read_key();
}

}  // namespace

void main_menu()
{
    bool quit = false;
    while (!quit) {
        switch (run_menu(MENU_BAR_WINDOW, menus.main_menu_table)) {
        case 2:
            show_help(HELP_MENU);
            mark_edit_menu();
            wn_clr(layout.message_window);
            break;
        case 3: write_users_command(); break;
        case 4: write_flags_command(); break;
        case 6:
            quit = (users.users_dirty || flags.flags_dirty) ? confirm_quit() : true;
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
        case 1: mark_all(); break;
        case 2: mark_selected_menu(); break;
        case 3: mark_previous(); break;
        case 4: clear_marks(); break;
        case 5: toggle_all_set_reset(); break;
        case 6: set_reset_menu(); break;
        case 7: clear_set_reset(); break;
        case 8:
            show_help(HELP_SECURITY);
            update_security();
            show_help(HELP_MENU);
            break;
        case 9: update_flags(); break;
        case 10: leave_menu(menus.mark_edit_table); return;
        case MENU_ESCAPE: return;
        default: break;
        }
    }
}

void mark_selected_menu()
{
    for (;;) {
        switch (run_menu(MARK_SELECTED_WINDOW, menus.mark_selected_table)) {
        case 1: mark_by_flag(1); break;
        case 2: mark_by_flag(0); break;
        case 3: mark_by_security(); break;
        case 4:
            edit_users();
            show_help(HELP_MENU);
            break;
        case 5: leave_menu(menus.mark_selected_table); return;
        case MENU_ESCAPE: return;
        default: break;
        }
    }
}

void set_reset_menu()
{
    for (;;) {
        switch (int code = run_menu(SET_RESET_WINDOW, menus.set_reset_table)) {
        case 1: case 2: case 3: case 4: toggle_group_set_reset(code); break;
        case 5: swap_set_reset(1); break;
        case 6: swap_set_reset(0); break;
        case 7:
            edit_flag_names();
            show_help(HELP_MENU);
            break;
        case 8: leave_menu(menus.set_reset_table); return;
        case MENU_ESCAPE: return;
        default: break;
        }
    }
}
