/*
 * Draws overlapping text windows onto the screen in memory. A window has its own copy of its
 * cells, and a stack of handles says which window covers which. Writing through a handle first
 * brings that window to the front, so a cell can go to the window and the screen at once; compose
 * rebuilds screen areas when the stacking, a place or a size changes. The hardware cursor is
 * remembered as a place inside a window, so it can follow when wn_fit_screen fits the windows to a
 * new terminal height.
 */
#include "kit/window.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kit/screen.hpp"

namespace {

enum { B_UL, B_UR, B_H, B_V, B_LL, B_LR };

// Where the hardware cursor was placed: an interior place of a window, which it follows when the
// window moves; window 0 for a place of the screen's own.
struct CursorPlace {
    int window = 0;
    int row = 0, col = 0;
};

struct Window {
    bool used = false;
    WindowAnchor anchor = ANCHOR_TOP;
    int base_row = 0, base_height = 0;  // as opened, for the 25-row screen unless anchored at the top
    // row and col are those of the outer corner, border included; width and height count the
    // interior.
    int row = 0, col = 0, width = 0, height = 0;
    bool bordered = false;
    uint8_t attr = DEFAULT_ATTR, border_attr = DEFAULT_ATTR;
    // Where wn_printf writes next, in interior coordinates; cur_col may stand past the right edge
    // after a full line.
    int cur_row = 0, cur_col = 0;
    bool sync = true;
    // Hardware cursor as it was when the window opened, put back on close.
    int saved_cursor_row = 0, saved_cursor_col = 0;
    bool saved_cursor_shown = false;
    CursorPlace saved_cursor_place;
    std::vector<Cell> cells;  // outer area, border included, row by row
};

struct WindowKit {
    Window windows[MAX_WINDOWS];
    int stack[MAX_WINDOWS] = {};  // handles, bottom first
    // The last entry in use is the front window; a handle is its slot in windows plus one, which
    // leaves 0 free for no window.
    int depth = 0;
    uint16_t default_border[6] = {218, 191, 196, 179, 192, 217};
    CursorPlace cursor;             // where the hardware cursor stands
    void (*after_fit)() = nullptr;  // the program's redraw after the screen took a new height
};
WindowKit kit;

int outer_width(const Window& w) { return w.width + (w.bordered ? 2 : 0); }
int outer_height(const Window& w) { return w.height + (w.bordered ? 2 : 0); }

Window* window_of(int handle)
{
    if (handle < 1 || handle > MAX_WINDOWS) return nullptr;
    Window& w = kit.windows[handle - 1];
    return w.used ? &w : nullptr;
}

bool covers(const Window& w, int r, int c)
{
    return r >= w.row && r < w.row + outer_height(w) && c >= w.col && c < w.col + outer_width(w);
}

// Cells lie row by row at the outer width: with an interior 10 wide and a border, outer row 1,
// column 1 is index 1 * 12 + 1 = 13.
Cell& cell_of(Window& w, int outer_r, int outer_c) { return w.cells[outer_r * outer_width(w) + outer_c]; }

// Recomputes screen cells of a rectangle from the base and the windows in stack order.
void compose(int row, int col, int height, int width)
{
    for (int r = row; r < row + height; ++r) {
        for (int c = col; c < col + width; ++c) {
            if (r < 0 || r >= screen.rows || c < 0 || c >= SCREEN_COLS) continue;
            Cell cell = screen.base[r][c];
            // Searches from the front, so the first window that covers the cell hides those under
            // it; with none, the base shows.
            for (int i = kit.depth - 1; i >= 0; --i) {
                Window& w = kit.windows[kit.stack[i] - 1];
                if (covers(w, r, c)) {
                    cell = cell_of(w, r - w.row, c - w.col);
                    break;
                }
            }
            screen.cells[r][c] = cell;
        }
    }
}

// Moves the handle to the end of the stack and closes the gap, so the others keep their order: 1,
// 2, 3 with 1 raised becomes 2, 3, 1. Only the window's own rectangle can look different, so only
// that is composed.
void bring_to_front(int handle)
{
    if (kit.depth > 0 && kit.stack[kit.depth - 1] == handle) return;
    int at = -1;
    for (int i = 0; i < kit.depth; ++i)
        if (kit.stack[i] == handle) at = i;
    if (at < 0) return;
    for (int i = at; i < kit.depth - 1; ++i) kit.stack[i] = kit.stack[i + 1];
    kit.stack[kit.depth - 1] = handle;
    Window& w = kit.windows[handle - 1];
    compose(w.row, w.col, outer_height(w), outer_width(w));
}

// Writes one cell of a front window, on the window and on the screen.
void put_outer(Window& w, int outer_r, int outer_c, Cell cell)
{
    // Nothing is checked here: the window has to be in front and the place inside both it and the
    // screen.
    cell_of(w, outer_r, outer_c) = cell;
    screen.cells[w.row + outer_r][w.col + outer_c] = cell;
}

void put_interior(Window& w, int r, int c, uint8_t ch, uint8_t attr)
{
    if (r < 0 || r >= w.height || c < 0 || c >= w.width) return;
    int b = w.bordered ? 1 : 0;
    put_outer(w, r + b, c + b, Cell{ch, attr});
}

void draw_border(Window& w, const uint16_t chars[6])
{
    if (!w.bordered) return;
    int ow = outer_width(w), oh = outer_height(w);
    for (int c = 1; c < ow - 1; ++c) {
        put_outer(w, 0, c, Cell{uint8_t(chars[B_H]), w.border_attr});
        put_outer(w, oh - 1, c, Cell{uint8_t(chars[B_H]), w.border_attr});
    }
    for (int r = 1; r < oh - 1; ++r) {
        put_outer(w, r, 0, Cell{uint8_t(chars[B_V]), w.border_attr});
        put_outer(w, r, ow - 1, Cell{uint8_t(chars[B_V]), w.border_attr});
    }
    put_outer(w, 0, 0, Cell{uint8_t(chars[B_UL]), w.border_attr});
    put_outer(w, 0, ow - 1, Cell{uint8_t(chars[B_UR]), w.border_attr});
    put_outer(w, oh - 1, 0, Cell{uint8_t(chars[B_LL]), w.border_attr});
    put_outer(w, oh - 1, ow - 1, Cell{uint8_t(chars[B_LR]), w.border_attr});
}

// Also sends the print position home, but leaves the border, and with it the title, as it is.
void clear_interior(Window& w)
{
    for (int r = 0; r < w.height; ++r)
        for (int c = 0; c < w.width; ++c) put_interior(w, r, c, ' ', w.attr);
    w.cur_row = w.cur_col = 0;
}

void scroll_up(Window& w)
{
    int b = w.bordered ? 1 : 0;
    // Goes from the top down: each row is read from the one below before that one is overwritten.
    for (int r = 0; r < w.height - 1; ++r)
        for (int c = 0; c < w.width; ++c) put_outer(w, r + b, c + b, cell_of(w, r + 1 + b, c + b));
    for (int c = 0; c < w.width; ++c) put_interior(w, w.height - 1, c, ' ', w.attr);
}

// The hardware cursor onto an interior place of a window, which it then follows.
void place_cursor(int handle, Window& w, int row, int col)
{
    int b = w.bordered ? 1 : 0;
    kit.cursor = {handle, row, col};
    screen.cursor_row = w.row + b + row;
    screen.cursor_col = w.col + b + col;
}

int handle_of(const Window& w) { return int(&w - kit.windows) + 1; }

void follow_cursor(Window& w)
{
    if (!w.sync) return;
    // After a line that reached the right edge cur_col can be width or more; the cursor then
    // stands on the last column.
    place_cursor(handle_of(w), w, w.cur_row, w.cur_col < w.width ? w.cur_col : w.width - 1);
}

// The screen position of a cursor place whose window is open, held to the window's interior.
void position_of(CursorPlace& place, int& row, int& col)
{
    // Window 0, a place of the screen's own, finds no window and leaves row and col as they were.
    Window* w = window_of(place.window);
    if (!w) return;
    if (place.row >= w->height) place.row = w->height - 1;
    int b = w->bordered ? 1 : 0;
    row = w->row + b + place.row;
    col = w->col + b + place.col;
}

// The row and interior height a window takes on a screen of `rows` rows, as its anchor says.
struct Place {
    int row, height;
};
// On 40 rows extra is 15: a bottom window opened for row 24 stands at 39, and a stretching one of
// height 20 gets 35.
Place place_on(WindowAnchor anchor, int base_row, int base_height, bool bordered, int rows)
{
    const int extra = rows - SCREEN_ROWS;
    if (anchor == ANCHOR_BOTTOM) return {base_row + extra, base_height};
    if (anchor == ANCHOR_STRETCH) return {base_row, base_height + extra};
    const int outer = base_height + (bordered ? 2 : 0);
    // A top window moves only when it would run off the bottom: base row 30 with 12 outer rows on
    // a 40-row screen goes to row 28.
    if (base_row + outer <= rows) return {base_row, base_height};
    return {rows - outer < 0 ? 0 : rows - outer, base_height};
}

// A window of another interior height keeps its top rows and its bottom border; the rows it
// gains are blank between its side borders. A stretching window's cells were reserved for the
// tallest screen when it opened, so this takes no memory.
void set_height(Window& w, int height)
{
    if (height == w.height) return;
    const int b = w.bordered ? 1 : 0;
    const int ow = outer_width(w), old_oh = outer_height(w), new_oh = height + 2 * b;
    // Growing comes before the border is copied, since the new bottom row has to exist, and before
    // the iterators are taken, which a resize can invalidate; shrinking waits until the old bottom
    // row has been read.
    if (new_oh > old_oh) w.cells.resize(size_t(ow) * size_t(new_oh));
    if (b) {
        const auto bottom = w.cells.begin() + std::ptrdiff_t(old_oh - 1) * ow;
        std::copy(bottom, bottom + ow, w.cells.begin() + std::ptrdiff_t(new_oh - 1) * ow);
    }
    // From height 3 to 5 with a border, the bottom border has gone from outer row 4 to 6, and rows
    // 4 and 5 are blanked here. When the height shrinks the loop has nothing to do.
    for (int r = b + w.height; r < b + height; ++r)
        for (int c = 0; c < ow; ++c) {
            const bool side = b && (c == 0 || c == ow - 1);
            cell_of(w, r, c) = side ? cell_of(w, 1, c) : Cell{' ', w.attr};
        }
    if (new_oh < old_oh) w.cells.resize(size_t(ow) * size_t(new_oh));
    w.height = height;
    if (w.cur_row >= height) w.cur_row = height - 1;
}

// Works from the base values and not from the current place, so a screen that grows and shrinks
// again brings the window back where it was. It changes no screen cells; wn_fit_screen composes
// afterwards.
void place_window(Window& w, int rows)
{
    const Place p = place_on(w.anchor, w.base_row, w.base_height, w.bordered, rows);
    w.row = p.row;
    set_height(w, p.height);
}

void put_bytes(int handle, int row, int col, const uint8_t* bytes, int length, bool own_attr, uint8_t attr)
{
    Window* w = window_of(handle);
    if (!w) return;
    bring_to_front(handle);
    for (int i = 0; i < length; ++i) put_interior(*w, row, col + i, bytes[i], own_attr ? w->attr : attr);
}

}  // namespace

// Takes effect for windows opened later; those open keep the border already in their cells.
void set_default_border(uint16_t upper_left, uint16_t upper_right, uint16_t horizontal, uint16_t vertical,
                        uint16_t lower_left, uint16_t lower_right)
{
    uint16_t chars[6] = {upper_left, upper_right, horizontal, vertical, lower_left, lower_right};
    std::memcpy(kit.default_border, chars, sizeof chars);
}

namespace {

// Returns the new handle, or 0 when the window does not fit the screen, no slot is free or memory
// runs out. The stack and the screen are changed after the last step that can fail, so a refusal
// leaves both as they were.
int open_window(WindowAnchor anchor, int page, int base_row, int col, int width, int base_height,
                uint8_t attr, uint8_t border_attr)
{
    bool bordered = page != NO_BORDER_PAGE;
    int b = bordered ? 2 : 0;
    // A window anchored at the top opens where it is asked to or not at all.
    const Place p = anchor == ANCHOR_TOP ? Place{base_row, base_height}
                                         : place_on(anchor, base_row, base_height, bordered, screen.rows);
    const int row = p.row, height = p.height;
    if (width < 1 || height < 1 || row < 0 || col < 0 || row + height + b > screen.rows ||
        col + width + b > SCREEN_COLS)
        return 0;
    int slot = -1;
    for (int i = 0; i < MAX_WINDOWS && slot < 0; ++i)
        if (!kit.windows[i].used) slot = i;
    if (slot < 0) return 0;

    Window& w = kit.windows[slot];
    // The slot's old buffer is taken out before the reset below and used again, which can spare an
    // allocation.
    std::vector<Cell> cells = std::move(w.cells);
    w = Window{};
    try {
        // A stretching window may grow to the tallest screen without taking memory then.
        const int rows = anchor == ANCHOR_STRETCH ? MAX_SCREEN_ROWS : height + b;
        cells.reserve(size_t(width + b) * size_t(rows));
        cells.assign(size_t(width + b) * size_t(height + b), Cell{});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    w.cells = std::move(cells);
    w.used = true;
    w.anchor = anchor;
    w.base_row = base_row;
    w.base_height = base_height;
    w.row = row;
    w.col = col;
    w.width = width;
    w.height = height;
    w.bordered = bordered;
    w.attr = attr;
    w.border_attr = border_attr;
    w.saved_cursor_row = screen.cursor_row;
    w.saved_cursor_col = screen.cursor_col;
    w.saved_cursor_shown = screen.cursor_shown;
    w.saved_cursor_place = kit.cursor;
    // The window goes on top of the stack before it is drawn, since put_outer writes to the screen
    // as if nothing covered it.
    kit.stack[kit.depth++] = slot + 1;
    draw_border(w, kit.default_border);
    clear_interior(w);
    screen.cursor_shown = false;
    return slot + 1;
}

}  // namespace

int wn_open(int page, int row, int col, int width, int height, uint8_t attr, uint8_t border_attr)
{
    return open_window(ANCHOR_TOP, page, row, col, width, height, attr, border_attr);
}

int wn_open_anchored(WindowAnchor anchor, int page, int row, int col, int width, int height, uint8_t attr,
                     uint8_t border_attr)
{
    return open_window(anchor, page, row, col, width, height, attr, border_attr);
}

void wn_close(int handle)
{
    Window* w = window_of(handle);
    if (!w) return;
    int at = 0;
    while (kit.stack[at] != handle) ++at;
    for (int i = at; i < kit.depth - 1; ++i) kit.stack[i] = kit.stack[i + 1];
    --kit.depth;
    w->used = false;
    // By now the stack no longer has the window, so what lay under it shows through; its place and
    // size are still readable in the slot.
    compose(w->row, w->col, outer_height(*w), outer_width(*w));
    screen.cursor_row = w->saved_cursor_row;
    screen.cursor_col = w->saved_cursor_col;
    screen.cursor_shown = w->saved_cursor_shown;
    kit.cursor = w->saved_cursor_place;
    // A cursor kept in this window stands where it was last, on the screen's own.
    for (Window& other : kit.windows)
        if (other.used && other.saved_cursor_place.window == handle) other.saved_cursor_place = {};
    if (kit.cursor.window == handle) kit.cursor = {};
}

void wn_activate(int handle)
{
    if (window_of(handle)) bring_to_front(handle);
}

void wn_title(int handle, const char* text)
{
    Window* w = window_of(handle);
    if (!w || !w->bordered) return;
    bring_to_front(handle);
    int length = int(std::strlen(text));
    if (length > w->width + 2) return;
    // Centred over the outer width: interior 20 and 5 letters give 22 / 2 - 5 / 2 = 9.
    int start = (w->width + 2) / 2 - length / 2;
    for (int i = 0; i < length; ++i) put_outer(*w, 0, start + i, Cell{uint8_t(text[i]), w->border_attr});
}

void wn_dborder(int handle, uint16_t upper_left, uint16_t upper_right, uint16_t horizontal, uint16_t vertical,
                uint16_t lower_left, uint16_t lower_right)
{
    Window* w = window_of(handle);
    if (!w) return;
    bring_to_front(handle);
    uint16_t chars[6] = {upper_left, upper_right, horizontal, vertical, lower_left, lower_right};
    // This draws over the whole top row, so a title has to be written again after it.
    draw_border(*w, chars);
}

void wn_puts(int handle, int row, int col, const char* text)
{
    put_bytes(handle, row, col, reinterpret_cast<const uint8_t*>(text), int(std::strlen(text)), true, 0);
}

void wn_putsa(int handle, int row, int col, const char* text, uint8_t attr)
{
    put_bytes(handle, row, col, reinterpret_cast<const uint8_t*>(text), int(std::strlen(text)), false, attr);
}

void wn_putc(int handle, int row, int col, uint8_t ch) { put_bytes(handle, row, col, &ch, 1, true, 0); }

void wn_putca(int handle, int row, int col, uint8_t ch, uint8_t attr)
{
    put_bytes(handle, row, col, &ch, 1, false, attr);
}

void wn_putn(int handle, int row, int col, const uint8_t* bytes, int length)
{
    put_bytes(handle, row, col, bytes, length, true, 0);
}

void wn_putna(int handle, int row, int col, const uint8_t* bytes, int length, uint8_t attr)
{
    put_bytes(handle, row, col, bytes, length, false, attr);
}

void wn_printf(int handle, const char* format, ...)
{
    Window* w = window_of(handle);
    if (!w) return;
    bring_to_front(handle);
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    if (n >= int(sizeof text)) n = int(sizeof text) - 1;
    for (int i = 0; i < n; ++i) {
        uint8_t ch = uint8_t(text[i]);
        if (ch == '\n') {
            w->cur_col = 0;
            // A newline on the last row scrolls at once, so a text that ends there with one leaves
            // the bottom row blank.
            if (++w->cur_row >= w->height) {
                scroll_up(*w);
                w->cur_row = w->height - 1;
            }
            continue;
        }
        // Past the right edge the rest of the line is cut.
        if (w->cur_col < w->width) put_interior(*w, w->cur_row, w->cur_col, ch, w->attr);
        if (w->cur_col <= w->width) ++w->cur_col;
    }
    follow_cursor(*w);
}

void wn_clr(int handle)
{
    Window* w = window_of(handle);
    if (!w) return;
    bring_to_front(handle);
    clear_interior(*w);
    follow_cursor(*w);
}

void wn_sync(int handle, int on)
{
    if (Window* w = window_of(handle)) w->sync = on != 0;
}

void wn_locate(int handle, int row, int col)
{
    Window* w = window_of(handle);
    if (!w) return;
    bring_to_front(handle);
    // Sets the print position only, held to the interior; the hardware cursor follows at the next
    // wn_printf with sync on, or at wn_fixcsr.
    w->cur_row = row < 0 ? 0 : (row >= w->height ? w->height - 1 : row);
    w->cur_col = col < 0 ? 0 : (col >= w->width ? w->width - 1 : col);
}

void wn_fixcsr(int handle)
{
    Window* w = window_of(handle);
    if (!w) return;
    bring_to_front(handle);
    place_cursor(handle, *w, w->cur_row, w->cur_col < w->width ? w->cur_col : w->width - 1);
    screen.cursor_shown = true;
}

// For a row whose content moved within the window: a cursor standing on row `from` goes to row
// `to`. Other windows may hold that place as their saved cursor, so those are changed too, and
// closing them puts the cursor on the new row.
void wn_move_cursor_row(int handle, int from, int to)
{
    Window* w = window_of(handle);
    if (!w || to < 0 || to >= w->height) return;
    for (Window& other : kit.windows)
        if (other.used && other.saved_cursor_place.window == handle && other.saved_cursor_place.row == from) {
            other.saved_cursor_place.row = to;
            position_of(other.saved_cursor_place, other.saved_cursor_row, other.saved_cursor_col);
        }
    if (kit.cursor.window != handle || kit.cursor.row != from) return;
    kit.cursor.row = to;
    position_of(kit.cursor, screen.cursor_row, screen.cursor_col);
}

void on_screen_fit(void (*redraw)()) { kit.after_fit = redraw; }

bool wn_fit_screen(int rows)
{
    // Heights are held to 25 to 200 before the comparison, so going from 20 to 24 rows changes
    // nothing and returns false.
    rows = screen_rows_for(rows);
    if (rows == screen.rows) return false;
    screen.rows = rows;
    // Windows are placed first, because position_of reads their new row and height.
    for (Window& w : kit.windows)
        if (w.used) place_window(w, rows);
    // Every cursor kept goes with the window it stands in.
    position_of(kit.cursor, screen.cursor_row, screen.cursor_col);
    for (Window& w : kit.windows)
        if (w.used) position_of(w.saved_cursor_place, w.saved_cursor_row, w.saved_cursor_col);
    compose(0, 0, rows, SCREEN_COLS);
    if (kit.after_fit == nullptr) return true;
    // The redraw writes into windows, which brings them to the front: the windows over them (a
    // menu, a prompt, a help) go back over them as they stood.
    int order[MAX_WINDOWS];
    const int depth = kit.depth;
    std::memcpy(order, kit.stack, sizeof order);
    kit.after_fit();
    // The order is put back only if the redraw left the same number of windows open; with another
    // number the saved handles would not match the stack.
    if (kit.depth == depth) {
        std::memcpy(kit.stack, order, sizeof order);
        compose(0, 0, rows, SCREEN_COLS);
    }
    return true;
}

WindowInfo wn_info(int handle)
{
    WindowInfo info;
    Window* w = window_of(handle);
    if (!w) return info;
    info.open = true;
    info.row = w->row;
    info.col = w->col;
    info.width = w->width;
    info.height = w->height;
    info.bordered = w->bordered;
    info.attr = w->attr;
    info.border_attr = w->border_attr;
    info.cursor_row = w->cur_row;
    info.cursor_col = w->cur_col;
    return info;
}

int wn_front() { return kit.depth > 0 ? kit.stack[kit.depth - 1] : 0; }

// Writes the handles over this window from the lowest to the front one; out needs room for all of
// them, at most one fewer than MAX_WINDOWS. A handle not on the stack gives 0.
int wn_above(int handle, int* out)
{
    int count = 0;
    bool seen = false;
    for (int i = 0; i < kit.depth; ++i) {
        if (seen) out[count++] = kit.stack[i];
        if (kit.stack[i] == handle) seen = true;
    }
    return count;
}

int wn_open_count() { return kit.depth; }

// Forgets the windows without composing the screen or putting a cursor back. The slots keep their
// cell buffers for later openings.
void reset_windows()
{
    for (Window& w : kit.windows) w.used = false;
    kit.depth = 0;
    kit.cursor = {};
    kit.after_fit = nullptr;
    set_default_border(218, 191, 196, 179, 192, 217);
}
