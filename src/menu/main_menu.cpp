#include "data/disk/files.hpp"
#include "data/disk/reload.hpp"
#include "data/disk/unwritten.hpp"
#include "data/disk/write_users.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/fatal_error.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/reload_view.hpp"
#include "screen/title_counts.hpp"
#include "screen/undo_view.hpp"
#include "screen/write_report.hpp"

namespace {

int run_menu(const MenuWindow& w, menu_table& table)
{
    return menu_select(w.page, w.row, w.col, w.width, w.height, attr_of(w.text), attr_of(w.border), table,
                       w.anchor);
}

// menu_select closes the window itself on Esc but leaves it open after Enter, so the items that
// lead back must close it here. Clearing open makes the next run open a new window.
void leave_menu(menu_table& table)
{
    table.open = 0;
    wn_close(table.handle);
}

// True when the operator answers Y; N, and Esc as in any question, return to where the run was;
// other keys wait.
bool confirm_quit()
{
    int window = wn_open_anchored(ANCHOR_BOTTOM, 0, 9, 14, 50, 5, confirm_attr(), confirm_attr());
    wn_puts(window, 1, 2, "Data has been modified.  Quitting now without");
    wn_puts(window, 2, 2, "Writing will abort your modifications.");
    wn_puts(window, 3, 2, "Quit Now (Y/N)?");
    int answer = 0;
    while (answer != 'Y' && answer != 'N') {
        const uint16_t key = read_key();
        answer = key == KEY_WORD_ESC ? 'N' : key_char(key) & ~0x20;
    }
    wn_close(window);
    return answer == 'Y';
}

// Set once Quit (or F10 in any menu) has ended the run: the pull-down loops return up to the
// main loop, which ends.
bool quit_chosen = false;

}  // namespace

bool quit_command()
{
    // A read-only run has nothing it could write: nothing to lose by quitting.
    quit_chosen = !file_mode.read_only && (users.users_dirty || flags.flags_dirty) ? confirm_quit() : true;
    // The changes a hang-up kept are dropped with the rest.
    if (quit_chosen && !file_mode.read_only) drop_unwritten_files();
    return quit_chosen;
}

namespace {

// Write Users and Write Flags in a read-only run: nothing changes, the changes stay in memory.
constexpr const char* READ_ONLY_LINE = "Read-only: not written";

}  // namespace

void write_users_command()
{
    if (file_mode.read_only) return show_message(READ_ONLY_LINE);
    users_write_report = {};
    if (users.users_dirty) {
        // What the board wrote before is told apart from this write's own change of the file.
        if (users_watch_check()) refresh_title_counts();
        const UsersWrite write = write_due_users();
        users_write_report = write.report;
        if (write.end == WriteEnd::failed) {
            note_write_failure(write.report, write.report.error);
            fatal_error(108);
        }
        users_watch_note();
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
    // Without this wait main_menu would retry the opening in a tight loop for as long as it fails.
    read_key();
}

}  // namespace

void show_menu_bars()
{
    // menu_show does not store the handle, so it is put here in the table, where menu_select looks
    // for the window of an open menu.
    menus.main_menu_table.handle = int16_t(show_bar(MENU_BAR_WINDOW, menus.main_menu_table));
    layout.title_bar = show_bar(TITLE_BAR_WINDOW, menus.title_table);
}

void raise_mark_edit_menu() { wn_activate(menus.mark_edit_table.handle); }

namespace {

// A pull-down opened from Mark/Edit: the lists its commands, undo and redo redraw come over the
// Mark/Edit pull-down, which comes back in front whole (and the sub-menu in front of it as soon as
// its loop writes its bar).
bool over_mark_edit(MenuId id)
{
    for (const CommandRow& r : command_rows())
        if (r.opens == id) return r.menu == MARK_EDIT_MENU;
    return false;
}

void after_command(const CommandRow& row)
{
    switch (row.after) {
    case AFTER_NOTHING: break;
    case AFTER_RAISE_MARK_EDIT: raise_mark_edit_menu(); break;
    case AFTER_MENU_HELP: show_help(HELP_MENU); break;
    case AFTER_CLEAR_MESSAGES: wn_clr(layout.message_window); break;
    case AFTER_LEAVE: leave_menu(table_of(row.menu)); break;
    }
}

}  // namespace

void run_menu_loop(MenuId id)
{
    menu_table& table = table_of(id);
    while (!quit_chosen) {
        const int code = run_menu(window_of(id), table);
        if (code == MENU_UNDO || code == MENU_REDO) {
            if (code == MENU_UNDO) undo_key();
            else redo_key();
            if (over_mark_edit(id)) raise_mark_edit_menu();
            continue;
        }
        if (code == MENU_QUIT) {
            quit_command();
            continue;
        }
        if (code == MENU_ESCAPE) {
            // The bar stays: it closed and opens again on its first item, unless it could not.
            if (id != MENU_BAR) return;
            if (table.handle == 0) menu_bar_failed();
            continue;
        }
        const CommandRow& row = command_row(code);
        if (row.help_before != NO_HELP_TEXT) show_help(row.help_before);
        bool done = true;
        if (row.opens != NO_MENU) run_menu_loop(row.opens);
        else if (row.run != nullptr) done = row.run(row.step);
        if (quit_chosen) return;
        if (done) after_command(row);
        if (row.after == AFTER_LEAVE) return;
    }
}

void main_menu()
{
    quit_chosen = false;
    run_menu_loop(MENU_BAR);
}
