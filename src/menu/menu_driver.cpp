#include "menu/menu_driver.hpp"

#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menu_help.hpp"
#include "screen/reload_view.hpp"
#include "screen/title_counts.hpp"
#include "screen/undo_view.hpp"

namespace {

void write_items(int handle, const menu_table& table, bool own_attr, uint8_t attr)
{
    for (int i = 0; i < MENU_ITEMS_MAX && table.items[i].row != MENU_END; ++i) {
        const menu_item& item = table.items[i];
        if (own_attr) wn_puts(handle, item.row, item.column, item.text);
        else wn_putsa(handle, item.row, item.column, item.text, attr);
    }
}

bool moves_bar(uint8_t scan)
{
    switch (scan) {
    case SCAN_SPACE:
    case SCAN_DOWN:
    case SCAN_RIGHT:
    case SCAN_BACKSPACE:
    case SCAN_DEL:
    case SCAN_UP:
    case SCAN_LEFT:
    case SCAN_F1: return true;
    default: return false;
    }
}

}  // namespace

int menu_select(int page, int row, int col, int width, int height, uint8_t attr, uint8_t border_attr,
                menu_table& table, WindowAnchor anchor)
{
    if (table.open == 0) {
        table.current = -1;
        int handle = wn_open_anchored(anchor, page, row, col, width, height, attr, border_attr);
        wn_sync(handle, 0);
        table.handle = int16_t(handle);
        if (handle == 0) return MENU_ESCAPE;
        table.open = 1;
        write_items(handle, table, false, attr);
    }
    int handle = table.handle;
    int index = table.current;
    if (index < table.first || index > table.last) index = table.first;
    uint8_t bar = highlight_of(attr);
    // The counts on the title bar: a command may have run before this call, and any key but the
    // moves of the bar (an Enter returns) may change a mark.
    bool recount = true;
    for (;;) {
        if (recount) refresh_title_counts();
        const menu_item& item = table.items[index];
        wn_putsa(handle, item.row, item.column, item.text, bar);
        // A menu has no typing position: no cursor left blinking where an editor put it.
        hide_cursor();
        const uint16_t key = read_key();
        uint8_t scan = key_scan(key);
        recount = !moves_bar(scan);
        if (key == KEY_WORD_CTRL_U || key == KEY_WORD_CTRL_R) {
            table.current = int16_t(index);
            return key == KEY_WORD_CTRL_U ? MENU_UNDO : MENU_REDO;
        }
        if (key == KEY_WORD_F10) {
            table.current = int16_t(index);
            return MENU_QUIT;
        }
        if (scan == SCAN_F1) {
            show_menu_help(table, index);
            continue;
        }
        if (key == KEY_WORD_F5) {
            reload_key();
            continue;
        }
        if (scan == SCAN_ESC) {
            wn_close(handle);
            table.open = 0;
            return MENU_ESCAPE;
        }
        if (scan == SCAN_ENTER) {
            table.current = int16_t(index);
            return item.code;
        }
        if (scan == SCAN_DOWN || scan == SCAN_RIGHT) scan = SCAN_SPACE;
        if (scan == SCAN_UP || scan == SCAN_LEFT) scan = SCAN_BACKSPACE;
        if (scan == SCAN_SPACE || scan == SCAN_DEL || scan == SCAN_BACKSPACE) {
            wn_putsa(handle, item.row, item.column, item.text, attr);
            index += scan == SCAN_SPACE ? 1 : -1;
            if (index < table.first) index = table.last;
            if (index > table.last) index = table.first;
        }
    }
}

int menu_show(int page, int row, int col, int width, int height, uint8_t attr, uint8_t border_attr,
              menu_table& table, WindowAnchor anchor)
{
    int handle = wn_open_anchored(anchor, page, row, col, width, height, attr, border_attr);
    write_items(handle, table, true, 0);
    return handle;
}
