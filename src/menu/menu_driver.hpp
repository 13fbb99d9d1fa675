#pragma once
// Menu tables and the one driver that runs any of them.
#include <cstdint>

#include "kit/window.hpp"

constexpr int MENU_ITEMS_MAX = 25;
constexpr int16_t MENU_END = 99;
constexpr int MENU_ESCAPE = 99;
// Ctrl+U and Ctrl+R in a menu: the window stays open with the bar where it was.
constexpr int MENU_UNDO = 97;
constexpr int MENU_REDO = 98;
// F10 in any menu: the bar's Quit; the window stays open with the bar where it was.
constexpr int MENU_QUIT = 96;

struct menu_item {
    int16_t row = 0;
    int16_t column = 0;
    const char* text = nullptr;
    int16_t code = 0;
};

struct menu_table {
    int16_t handle = 0;
    int16_t open = 0;
    int16_t current = 0;
    int16_t first = 0;
    int16_t last = 0;
    menu_item items[MENU_ITEMS_MAX] = {};
};

// Background and foreground colours swap; blink and intensity stay.
constexpr uint8_t highlight_of(uint8_t a)
{
    return uint8_t(((a >> 4) & 0x07) | (a & 0x88) | ((a << 4) & 0x70));
}

// The row and height are the 25-row screen's: on a taller one the window keeps its place relative
// to the bottom row (the menu bar's), or to the top with ANCHOR_TOP.
int menu_select(int page, int row, int col, int width, int height, uint8_t attr, uint8_t border_attr,
                menu_table& table, WindowAnchor anchor = ANCHOR_BOTTOM);
int menu_show(int page, int row, int col, int width, int height, uint8_t attr, uint8_t border_attr,
              menu_table& table, WindowAnchor anchor = ANCHOR_BOTTOM);
