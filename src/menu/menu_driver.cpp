#include "menu/menu_driver.hpp"

#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menu_help.hpp"
#include "screen/key_tables.hpp"
#include "screen/reload_view.hpp"
#include "screen/title_counts.hpp"
#include "screen/undo_view.hpp"

namespace {

void write_items(int handle, const menu_table& table, bool own_attr, uint8_t attr)
{
    // The list ends at the first row equal to MENU_END, or at the end of a full array.
    for (int i = 0; i < MENU_ITEMS_MAX && table.items[i].row != MENU_END; ++i) {
        const menu_item& item = table.items[i];
        if (own_attr) wn_puts(handle, item.row, item.column, item.text);
        else wn_putsa(handle, item.row, item.column, item.text, attr);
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
        // The bar and the pull-downs answer the same rows; only F1's help tells them apart.
        const KeyAction action = key_action(KEYS_PULL_DOWN, key);
        recount = !key_only_moves(KEYS_PULL_DOWN, key);
        switch (action) {
        case KEY_UNDO:
        case KEY_REDO:
        case KEY_QUIT:
            table.current = int16_t(index);
            return action == KEY_UNDO ? MENU_UNDO : action == KEY_REDO ? MENU_REDO : MENU_QUIT;
        case KEY_HELP: show_menu_help(table, index); break;
        case KEY_RELOAD: reload_key(); break;
        case KEY_LEAVE:
            wn_close(handle);
            table.open = 0;
            return MENU_ESCAPE;
        case KEY_CHOOSE: table.current = int16_t(index); return item.code;
        case KEY_NEXT_ITEM:
        case KEY_PREVIOUS_ITEM:
            wn_putsa(handle, item.row, item.column, item.text, attr);
            index += action == KEY_NEXT_ITEM ? 1 : -1;
            if (index < table.first) index = table.last;
            if (index > table.last) index = table.first;
            break;
        default: break;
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
