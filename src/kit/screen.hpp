#pragma once
// The PC text screen in memory: the one truth about what is shown.
#include <cstdint>

#include "kit/keys.hpp"

constexpr int SCREEN_ROWS = 25;  // the PC text screen, and the least a terminal must give
constexpr int SCREEN_COLS = 80;
// A taller terminal gives the screen more rows, as far as this many; rows beyond stay blank.
constexpr int MAX_SCREEN_ROWS = 200;
constexpr uint8_t DEFAULT_ATTR = 0x07;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = DEFAULT_ATTR;
    bool operator==(const Cell&) const = default;
};

struct ScreenState {
    int rows = SCREEN_ROWS;  // the rows in use: 25, or the height of a taller terminal
    Cell cells[MAX_SCREEN_ROWS][SCREEN_COLS];
    Cell base[MAX_SCREEN_ROWS][SCREEN_COLS];  // what lies under every window
    int cursor_row = 0, cursor_col = 0;
    bool cursor_shown = true;
    int video_mode = 3;
    bool terminal_open = false;
    // What save_screen kept.
    Cell saved_cells[MAX_SCREEN_ROWS][SCREEN_COLS];
    int saved_rows = SCREEN_ROWS;
    int saved_cursor_row = 0, saved_cursor_col = 0;
    bool saved_cursor_shown = true;
    bool paste_refused = false;  // the paste coming in has had its beep
    // Says that a paste has been open a second with no input and how to end it (`open`), or that
    // it was so ended (null: nothing).
    void (*paste_notice)(bool open) = nullptr;
    // Called about once a second while the program waits for keys, with or without keys coming
    // (null: the driver waits for keys alone); true when it changed the screen.
    bool (*tick)() = nullptr;
};
inline ScreenState screen;
inline void reset_screen() { screen = {}; }

void save_screen();
void restore_screen();
void get_video_state(int* page, int* mode, int* column_count);
void set_video_mode(int mode);
void prepare_display(int page);
// The rows beyond the PC's 25 that the terminal gives: what a taller screen adds to its windows.
inline int screen_extra_rows() { return screen.rows - SCREEN_ROWS; }
// The rows the screen takes on a terminal of `terminal_rows` (0: not known): 25 to the most kept.
int screen_rows_for(int terminal_rows);

// Waits for a key: shows the current frame first, then returns the BIOS key word. Pasted text is
// no typing: a paste is dropped whole, with one beep. A resize of the terminal meanwhile is no key:
// the windows take the new height (wn_fit_screen) and the wait goes on.
uint16_t read_key();
// The same for a text entry: typed keys, and also the keys of a paste, marked. The entry takes a
// pasted printable character as typed text and refuses anything else of a paste, never acting on
// it as a command. A paste open a second with no input is no key: `paste_notice` says so and the
// wait goes on; so when Esc twice has ended it.
KeyInput read_entry_key();
// A pasted key the entry cannot take: one beep for the whole paste, the rest dropped quietly.
void refuse_paste();
// Hides the hardware cursor until a window places it again (wn_fixcsr, an entry field).
void hide_cursor();
void kit_beep();

// Tests read text off the screen: columns [col, col + length) of a row as bytes.
void screen_text(int row, int col, int length, char* out);
