#pragma once
// The window F1 opens over the screen: every key of the place the operator is in and, in a menu,
// what the item under the bar does. Any key closes it; the screen is then as it was, cell for
// cell, and that key does nothing else.

enum KeyPlace { KEYS_MENU_BAR, KEYS_PULL_DOWN, KEYS_USER_LIST, KEYS_FLAG_LIST, KEY_PLACES };

// The help window's place: over the lists, clear of the title bar and the menu bar.
constexpr int KEY_HELP_ROW = 2, KEY_HELP_COL = 7, KEY_HELP_WIDTH = 64, KEY_HELP_HEIGHT = 20;

// The help standing open, and its row that tells how far PgUp and PgDn move (-1: none).
struct KeyHelpState {
    int window = 0;
    int page_row = -1;
};
inline KeyHelpState key_help;
inline void reset_key_help() { key_help = {}; }

// `item` and `what` name the menu item under the bar and what it does (both may be null).
void show_key_help(KeyPlace place, const char* item = nullptr, const char* what = nullptr);
// A help open over the user list says again how far PgUp and PgDn move: after a new height.
void refresh_key_help();
