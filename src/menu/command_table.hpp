#pragma once
// One row for each item of the program's menus: where it stands, what it runs, its F1 help, the
// name of the undo step it records, and what the menu loop does after it. The menu tables the
// driver shows, F1's text of an item and the dispatch are all read from these rows: a command is
// added by one row and its function.
#include <cstdint>
#include <span>
#include <string>

#include "menu/menu_driver.hpp"

enum MenuId : uint8_t {
    MENU_BAR,
    MARK_EDIT_MENU,
    MARK_SELECTED_MENU,
    SET_RESET_MENU,
    MENU_IDS,
    NO_MENU = MENU_IDS
};

// What the loop does once the row's function has done its work.
enum AfterCommand : uint8_t {
    AFTER_NOTHING,
    AFTER_RAISE_MARK_EDIT,  // the command redrew a list over the Mark/Edit pull-down
    AFTER_MENU_HELP,        // the Messages window shows the menus' help again
    AFTER_CLEAR_MESSAGES,   // back on the bar: the Messages window empty
    AFTER_LEAVE,            // the pull-down closes and its loop returns
};

constexpr int NO_HELP_TEXT = -1;

struct CommandRow {
    MenuId menu;
    int16_t row, column;  // in the menu's window
    const char* text;
    // The command, given the row's step name; false when it did nothing (an entry not taken),
    // and then the after step is left out. Null for a row that opens a menu or leaves one.
    bool (*run)(const char* step);
    const char* help;            // F1: what the item does
    const char* step = nullptr;  // the name of its undo step ("Undone: ..."); null: none
    AfterCommand after = AFTER_NOTHING;
    MenuId opens = NO_MENU;                // the pull-down it opens
    int help_before = NO_HELP_TEXT;        // the Messages window's help while it runs (show_help)
    const char* read_only_help = nullptr;  // F1 in a read-only run, where it differs
};

std::span<const CommandRow> command_rows();
// An item's text without the blanks around it: the name F1 and run_command know it by.
std::string item_name(const char* text);
// The row behind an item code of the menu tables (the codes are the rows' places).
const CommandRow& command_row(int code);
// The first row whose text, blanks left out, is `text`; null when none is.
const CommandRow* command_named(const char* text);
// Runs the row named `text` as its menu does, without the loop's after step; for the tests and
// the benchmarks, which call commands without the menus. False when the command did nothing.
bool run_command(const char* text);
