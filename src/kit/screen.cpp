#include "kit/screen.hpp"

#include <cstring>

#include "kit/terminal.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/window.hpp"

void save_screen()
{
    if (!screen.terminal_open && terminal_video_mode() != 0xFF) {
        terminal_open();
        screen.terminal_open = true;
    }
    screen.saved_rows = screen.rows;
    std::memcpy(screen.saved_cells, screen.cells, sizeof screen.cells[0] * size_t(screen.rows));
    screen.saved_cursor_row = screen.cursor_row;
    screen.saved_cursor_col = screen.cursor_col;
    screen.saved_cursor_shown = screen.cursor_shown;
}

void restore_screen()
{
    screen.rows = screen.saved_rows;
    std::memcpy(screen.cells, screen.saved_cells, sizeof screen.cells[0] * size_t(screen.rows));
    screen.cursor_row = screen.saved_cursor_row;
    screen.cursor_col = screen.saved_cursor_col;
    screen.cursor_shown = screen.saved_cursor_shown;
    if (screen.terminal_open) {
        terminal_close();
        screen.terminal_open = false;
    }
}

void get_video_state(int* page, int* mode, int* column_count)
{
    *page = 0;
    *mode = screen.video_mode = terminal_video_mode();
    *column_count = SCREEN_COLS;
}

void set_video_mode(int mode)
{
    // A terminal has one text mode; the number is kept for what the program asks later.
    screen.video_mode = mode;
}

int screen_rows_for(int terminal_rows)
{
    if (terminal_rows < SCREEN_ROWS) return SCREEN_ROWS;
    return terminal_rows > MAX_SCREEN_ROWS ? MAX_SCREEN_ROWS : terminal_rows;
}

void prepare_display(int)
{
    for (auto& row : screen.base)
        for (Cell& c : row) c = Cell{};
    // The windows opened from here on are placed for the terminal's height.
    screen.rows = screen_rows_for(terminal_notes.rows);
}

KeyInput read_entry_key()
{
    // A tick that changed nothing sends nothing to the terminal.
    bool changed = true;
    for (;;) {
        if (screen.terminal_open && changed) terminal_present(screen);
        changed = true;
        KeyInput in = terminal_read_key();
        // A terminal too small for the screen leaves it as it is; the driver shows its notice.
        if (in.resized) {
            if (terminal_notes.rows >= SCREEN_ROWS) wn_fit_screen(screen_rows_for(terminal_notes.rows));
            continue;
        }
        if (in.tick) {
            const int row = screen.cursor_row, col = screen.cursor_col;
            const bool shown = screen.cursor_shown;
            changed = screen.tick != nullptr && screen.tick();
            screen.cursor_row = row;
            screen.cursor_col = col;
            screen.cursor_shown = shown;
            continue;
        }
        if (in.paste_open || in.paste_ended) {
            // The notice goes to its window; the cursor stays where the waiting loop put it.
            const int row = screen.cursor_row, col = screen.cursor_col;
            const bool shown = screen.cursor_shown;
            if (screen.paste_notice != nullptr) screen.paste_notice(in.paste_open);
            screen.cursor_row = row;
            screen.cursor_col = col;
            screen.cursor_shown = shown;
            continue;
        }
        if (in.paste_begins) screen.paste_refused = false;
        return in;
    }
}

uint16_t read_key()
{
    for (;;) {
        KeyInput in = read_entry_key();
        if (!in.pasted) return in.key;
        refuse_paste();
    }
}

void refuse_paste()
{
    if (screen.paste_refused) return;
    screen.paste_refused = true;
    kit_beep();
}

void hide_cursor() { screen.cursor_shown = false; }

void kit_beep() { terminal_beep(); }

void screen_text(int row, int col, int length, char* out)
{
    for (int i = 0; i < length; ++i)
        out[i] = (col + i < SCREEN_COLS) ? char(screen.cells[row][col + i].ch) : ' ';
    out[length] = '\0';
}
