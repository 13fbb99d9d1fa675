#pragma once
// Text windows over the PC screen: a stack of bordered or plain rectangles.
#include <cstdint>

constexpr int NO_BORDER_PAGE = 1000;
constexpr int MAX_WINDOWS = 16;

void set_default_border(uint16_t upper_left, uint16_t upper_right, uint16_t horizontal, uint16_t vertical,
                        uint16_t lower_left, uint16_t lower_right);

int wn_open(int page, int row, int col, int width, int height, uint8_t attr, uint8_t border_attr);

// How a window placed for the PC's 25 rows follows a taller screen: it stays where it is (top),
// keeps its distance to the bottom row (bottom), or grows by every row beyond 25 (stretch). A
// window of plain wn_open stays at the row it was given, moved up only as far as it must to fit.
enum WindowAnchor { ANCHOR_TOP, ANCHOR_BOTTOM, ANCHOR_STRETCH };
// wn_open with the row and height of the 25-row screen, placed for the screen's height now and
// again at every change of it.
int wn_open_anchored(WindowAnchor anchor, int page, int row, int col, int width, int height, uint8_t attr,
                     uint8_t border_attr);
// The screen takes `rows` rows (25 to MAX_SCREEN_ROWS): every window goes to its anchor's place, a
// stretching one keeps its rows and border and gains blank rows (or loses its last), the hardware
// cursor goes with the window it was placed in, and then the program's redraw (on_screen_fit) runs
// with the windows' order kept as it was. False when the height was already that.
bool wn_fit_screen(int rows);
void on_screen_fit(void (*redraw)());
// A hardware cursor placed on interior row `from` of the window goes to row `to` of it, in the same
// column; otherwise nothing changes. No window comes to the front.
void wn_move_cursor_row(int handle, int from, int to);
void wn_close(int handle);
void wn_activate(int handle);
void wn_title(int handle, const char* text);
void wn_dborder(int handle, uint16_t upper_left, uint16_t upper_right, uint16_t horizontal, uint16_t vertical,
                uint16_t lower_left, uint16_t lower_right);
void wn_puts(int handle, int row, int col, const char* text);
void wn_putsa(int handle, int row, int col, const char* text, uint8_t attr);
void wn_putc(int handle, int row, int col, uint8_t ch);
void wn_putca(int handle, int row, int col, uint8_t ch, uint8_t attr);
// Writes exactly `length` bytes (zero bytes included) in the window's attribute or in `attr`.
void wn_putn(int handle, int row, int col, const uint8_t* bytes, int length);
void wn_putna(int handle, int row, int col, const uint8_t* bytes, int length, uint8_t attr);
void wn_printf(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
void wn_clr(int handle);
void wn_sync(int handle, int on);
void wn_locate(int handle, int row, int col);
void wn_fixcsr(int handle);

// Introspection for callers that need geometry and for tests.
struct WindowInfo {
    bool open = false;
    int row = 0, col = 0, width = 0, height = 0;  // outer corner, interior size
    bool bordered = false;
    uint8_t attr = 0, border_attr = 0;
    int cursor_row = 0, cursor_col = 0;
};
WindowInfo wn_info(int handle);
int wn_front();  // handle of the window in front, 0 when none
// The windows stacked above `handle`, lowest first, into `out` (at most MAX_WINDOWS); their count.
int wn_above(int handle, int* out);
int wn_open_count();
void reset_windows();  // closes every window without restoring (tests, start state)
