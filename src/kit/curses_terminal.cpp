// The terminal driver: the program's only code that talks to the terminal, through ncurses.
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "kit/cp437.hpp"
#include "kit/key_reader.hpp"
#include "kit/keys.hpp"
#include "kit/palette.hpp"
#include "kit/process.hpp"
#include "kit/screen.hpp"
#include "kit/terminal.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/text_encoding.hpp"

namespace {

constexpr int TICK_MS = 1000;     // the program's tick while it waits for keys
constexpr int ESC_DELAY_MS = 25;  // a lone Esc takes effect at once, not after a second
// Inside a paste no Esc is typed, so a sequence there (the paste's end above all) may wait out a
// network pause: dropping a cut-off end would leave every later key taken as pasted. A second
// without input inside a paste also tells the reader that the paste may never end.
constexpr int PASTE_SEQUENCE_DELAY_MS = 1000;
// Bracketed paste: the terminal sends pasted text between `Esc [ 200 ~` and `Esc [ 201 ~`.
constexpr const char* PASTE_ON = "\033[?2004h";
constexpr const char* PASTE_OFF = "\033[?2004l";

// What of a frame the terminal shows: the rows in use and the cursor.
struct ShownFrame {
    int rows = SCREEN_ROWS;
    Cell cells[MAX_SCREEN_ROWS][SCREEN_COLS];
    int cursor_row = 0, cursor_col = 0;
    bool cursor_shown = true;
};

struct CursesTerminal {
    int mode = -1;  // probed once: 3, 7 or 0xFF
    bool open = false;
    bool utf8 = true;
    bool colour = false;
    int colours = 8;
    int erase = 0x7F;
    bool too_small = false;
    bool force_redraw = true;
    bool resized = false;     // the terminal took another height: the program is to lay out again
    short pairs[16][8] = {};  // allocated colour pair per (fg, bg), 0 = none yet
    short next_pair = 1;
    ShownFrame last;   // the frame last shown
    ShownFrame frame;  // the frame to show again after a resize
    KeyReader input;   // characters and sequences still coming in
    ReadKeys ready;    // keys read but not yet given out
    int next_ready = 0;
    int failed_reads = 0;                          // reads in a row that gave nothing
    long next_tick = 0;                            // when the next tick is due (monotonic ms; 0: none yet)
    volatile std::sig_atomic_t ending_signal = 0;  // SIGHUP or SIGTERM waiting for the changes to be kept
};
CursesTerminal tty;

// An unusable terminal: the mode that says so, and why, for the program's report.
int unusable(const std::string& why)
{
    terminal_notes.unusable = why;
    return 0xFF;
}

int probe_mode()
{
    if (!isatty(STDIN_FILENO)) return unusable("standard input is not a terminal");
    if (!isatty(STDOUT_FILENO)) return unusable("standard output is not a terminal");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return unusable("TERM is not set");
    std::string named = std::string("TERM=") + term;
    if (std::strcmp(term, "dumb") == 0)
        return unusable(named + ": a terminal that cannot address the cursor");
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
        return unusable(err == -1 ? "the terminal database cannot be found"
                                  : named + " is not in the terminal database");
    char* cup = tigetstr(const_cast<char*>("cup"));
    int colours = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1))
        return unusable(named + ": the terminal cannot address the cursor");
    const char* no_colour = std::getenv("NO_COLOR");
    if (colours < 8 || (no_colour && *no_colour)) return 7;
    return 3;
}

// The terminal's modes while the screen is the program's: the keypad's application mode (each
// key of the numeric keypad sends a sequence of its own, so it moves as on a PC whatever Num Lock
// says) and bracketed paste. Set after the terminal library takes the screen, taken back before
// it gives the screen back. Written straight to the terminal, in one write: the library's output
// is flushed at the end of each of its updates, so nothing of it is overtaken.
struct ModeBytes {
    char bytes[96];
    size_t length = 0;
};
ModeBytes mode_bytes;

int keep_mode_byte(int c)
{
    if (mode_bytes.length < sizeof mode_bytes.bytes) mode_bytes.bytes[mode_bytes.length++] = char(c);
    return c;
}

void terminal_modes(bool on)
{
    mode_bytes.length = 0;
    char* keypad_mode = tigetstr(const_cast<char*>(on ? "smkx" : "rmkx"));
    if (keypad_mode != nullptr && keypad_mode != reinterpret_cast<char*>(-1))
        tputs(keypad_mode, 1, keep_mode_byte);
    for (const char* p = on ? PASTE_ON : PASTE_OFF; *p; ++p) keep_mode_byte(*p);
    const char* out = mode_bytes.bytes;
    size_t left = mode_bytes.length;
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, out, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        out += n;
        left -= size_t(n);
    }
}

// Gives the terminal back as the shell had it.
void give_back_screen()
{
    terminal_modes(false);
    endwin();
}

void on_signal(int sig)
{
    // With changes unwritten, a hang-up or SIGTERM ends the run at the next key read, where the
    // program's state is whole: the changes are kept first (the read is broken off by the signal).
    if ((sig == SIGHUP || sig == SIGTERM) && changes_unwritten() &&
        terminal_notes.keep_unwritten != nullptr) {
        tty.ending_signal = sig;
        return;
    }
    if (tty.open) give_back_screen();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

short pair_for(int fg, int bg)
{
    short& p = tty.pairs[fg & 15][bg & 7];
    if (p == 0 && tty.next_pair < COLOR_PAIRS) {
        p = tty.next_pair++;
        init_pair(p, short(fg), short(bg));
    }
    return p;
}

attr_t curses_attrs(const TermStyle& s)
{
    attr_t a = A_NORMAL;
    if (s.bold) a |= A_BOLD;
    if (s.reverse) a |= A_REVERSE;
    if (s.underline) a |= A_UNDERLINE;
    if (s.blink) a |= A_BLINK;
    return a;
}

chtype line_char(LineKind kind)
{
    switch (kind) {
    case LINE_UL: return ACS_ULCORNER;
    case LINE_UR: return ACS_URCORNER;
    case LINE_LL: return ACS_LLCORNER;
    case LINE_LR: return ACS_LRCORNER;
    case LINE_H: return ACS_HLINE;
    case LINE_V: return ACS_VLINE;
    case LINE_PLUS: return ACS_PLUS;
    case LINE_LTEE: return ACS_LTEE;
    case LINE_RTEE: return ACS_RTEE;
    case LINE_TTEE: return ACS_TTEE;
    case LINE_BTEE: return ACS_BTEE;
    case LINE_BLOCK: return ACS_BLOCK;
    case LINE_SHADE: return ACS_CKBOARD;
    default: return ' ';
    }
}

void draw_cell(int r, int c, Cell cell)
{
    TermStyle style = tty.colour ? colour_style(cell.attr, tty.colours) : mono_style(cell.attr);
    short pair = tty.colour ? pair_for(style.fg, style.bg) : 0;
    attr_t attrs = curses_attrs(style);
    uint8_t ch = style.invisible ? ' ' : cell.ch;
    if (tty.utf8) {
        wchar_t text[2] = {wchar_t(cp437_unicode[ch]), L'\0'};
        cchar_t cc;
        setcchar(&cc, text, attrs, pair, nullptr);
        mvadd_wch(r, c, &cc);
    } else {
        LineKind kind = cp437_line_kind(ch);
        chtype glyph = kind != LINE_NONE ? line_char(kind) : chtype(uint8_t(cp437_ascii(ch)));
        mvaddch(r, c, glyph | attrs | COLOR_PAIR(pair));
    }
}

// One paragraph of the notice from `row` on, broken between words at the terminal's width; the
// row after it.
int notice_lines(int row, const std::string& text)
{
    for (const std::string& line : wrap_words(text, COLS)) {
        if (row >= LINES) break;
        mvaddstr(row++, 0, line.c_str());
    }
    return row;
}

void show_notice()
{
    erase();
    attrset(A_NORMAL);
    char size[96];
    std::snprintf(size, sizeof size, "This screen needs a terminal of 80x25; this one is %dx%d.", COLS,
                  LINES);
    int row = notice_lines(0, size);
    row = notice_lines(row, "Please enlarge the window.");
    if (changes_unwritten())
        notice_lines(row, "Unwritten changes are kept; only enlarging the window goes on.");
    else notice_lines(row, "Or press q or Esc to quit.");
    curs_set(0);
    refresh();
}

// The program's frame as the terminal is to show it.
void keep_frame(ShownFrame& to, const ScreenState& from)
{
    to.rows = from.rows;
    std::memcpy(to.cells, from.cells, sizeof from.cells[0] * size_t(from.rows));
    to.cursor_row = from.cursor_row;
    to.cursor_col = from.cursor_col;
    to.cursor_shown = from.cursor_shown;
}

void present_frame(const ShownFrame& frame)
{
    if (LINES < SCREEN_ROWS || COLS < SCREEN_COLS) {
        tty.too_small = true;
        show_notice();
        return;
    }
    if (tty.too_small) {
        tty.too_small = false;
        tty.force_redraw = true;
        erase();
    }
    // A frame of more rows than the terminal now has is shown only until the program lays out
    // again for the new height.
    const int rows = frame.rows < LINES ? frame.rows : LINES;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (tty.force_redraw || !(frame.cells[r][c] == tty.last.cells[r][c]))
                draw_cell(r, c, frame.cells[r][c]);
    tty.last.rows = frame.rows;
    std::memcpy(tty.last.cells, frame.cells, sizeof frame.cells[0] * size_t(frame.rows));
    tty.force_redraw = false;
    if (frame.cursor_shown && frame.cursor_row < LINES) {
        move(frame.cursor_row, frame.cursor_col);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
}

// ---- output set-up: colours and one write per frame ----

// The colours, with the terminal's own default colour pair: each update then ends with the short
// reset to the default colours instead of a reset followed by white on black, 10 bytes less per
// key. A terminal without default colours keeps the long reset.
void start_colours()
{
    start_color();
    tty.colours = COLORS >= 16 ? 16 : 8;
    (void)use_default_colors();
}

// Everything the program shows has its colours set explicitly; what it does not draw (the cells
// past 80x25 on a larger terminal, the size notice, the clear at the end) stays white on black,
// as the colour pair 0 showed it before it became the terminal's default: the screen's
// background, with every cell filled with it.
void set_colour_background()
{
    bkgdset(chtype(' ') | COLOR_PAIR(pair_for(COLOR_WHITE, COLOR_BLACK)));
    erase();
}

// Until the screen has once been left and taken up again, ncurses sends what it has gathered at
// every cursor movement: six writes for one Down, forty for a PgDn. Leaving and resuming once,
// before anything is shown, makes it keep an update's output in its buffer and send it in one
// write at the end (ncurses sizes that buffer to a screenful; only a full repaint may take more).
void batch_output()
{
    endwin();
    refresh();
}

// Plain text of the frame, for the normal screen after a fatal error.
void print_frame(const ShownFrame& frame)
{
    for (int r = 0; r < frame.rows; ++r) {
        int end = SCREEN_COLS;
        while (end > 0 && frame.cells[r][end - 1].ch == ' ') --end;
        std::string line;
        for (int c = 0; c < end; ++c) append_cp437_glyph(line, frame.cells[r][c].ch, tty.utf8);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

// ---- input ----

// Ctrl+L and Ctrl+Z belong to the terminal, not to the program.
constexpr int CTRL_L = 0x0C;
constexpr int CTRL_Z = 0x1A;

// The whole terminal painted again from the frame held here, whatever another program wrote.
void repaint_whole()
{
    clearok(curscr, TRUE);
    tty.force_redraw = true;
    present_frame(tty.frame);
}

// The terminal's height for the program; a change of the rows its screen takes is laid out anew
// (terminal_read_key gives the program the resize). A terminal too small for the screen shows
// the notice over it, and the screen stays as it was until the terminal is large enough again.
void note_size()
{
    terminal_notes.rows = LINES;
    if (LINES >= SCREEN_ROWS && screen_rows_for(LINES) != tty.frame.rows) tty.resized = true;
}

// Gives the terminal back and stops the process group, as the shell's Ctrl+Z would; once
// continued (fg), takes the terminal again at its present size and paints the whole screen.
void suspend()
{
    give_back_screen();
    struct sigaction plain {
    }, previous{};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGTSTP, &plain, &previous);
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &previous, nullptr);
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
        resize_term(size.ws_row, size.ws_col);
    terminal_modes(true);
    note_size();
    repaint_whole();
}

// A read gave nothing: true when the terminal has hung up (the other end is closed), so that
// waiting on would only read the end of input again and again.
bool input_ended()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0) return errno != EINTR && errno != EAGAIN;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    // Readable, yet the read gave nothing: the end of input, unless a signal broke in once.
    if (p.revents & POLLIN) return ++tty.failed_reads >= 3;
    tty.failed_reads = 0;
    return false;
}

// Ends the program as a hang-up signal does: the handler gives the terminal back.
[[noreturn]] void hang_up()
{
    keep_unwritten_changes();
    tty.ending_signal = 0;
    watch_unwritten(nullptr, nullptr);
    std::raise(SIGHUP);
    std::signal(SIGHUP, SIG_DFL);
    std::raise(SIGHUP);
    terminal_exit(128 + SIGHUP);
}

// A SIGHUP or SIGTERM that came with changes unwritten: they are kept, then the signal ends the
// run as it would have at once.
[[noreturn]] void end_by_signal()
{
    const int sig = tty.ending_signal;
    keep_unwritten_changes();
    if (tty.open) give_back_screen();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    terminal_exit(128 + sig);
}

// q or Esc at the notice of a too small terminal: the end of the run, as after Quit, unless
// changes would be lost.
void leave_from_notice()
{
    if (changes_unwritten()) return;
    terminal_close();
    terminal_exit(0);
}

// Reads what the terminal sends until keys are ready: one byte, or the end of the Esc delay
// while a sequence is unfinished. A resize paints the frame again at the new size.
void read_input()
{
    const bool waiting = sequence_waiting(tty.input);
    // Inside a paste the reader is told of every second without input: a paste whose end never
    // comes says so, and two Escs alone end it.
    const bool pasting = tty.input.pasting;
    // Between keys the program is told of every second, whether keys come or not: the wait ends
    // when the next tick is due.
    int wait = -1;
    if (screen.tick != nullptr && !pasting && !waiting) {
        const long now = monotonic_ms();
        if (tty.next_tick == 0) tty.next_tick = now + TICK_MS;
        if (now >= tty.next_tick) {
            tty.next_tick = now + TICK_MS;
            tty.ready = {};
            tty.ready.key[0].tick = true;
            tty.ready.count = 1;
            tty.next_ready = 0;
            return;
        }
        wait = int(tty.next_tick - now);
    }
    timeout(pasting ? PASTE_SEQUENCE_DELAY_MS : waiting ? ESC_DELAY_MS : wait);
    int code = getch();
    if (code == ERR) {
        if (!tty.open) terminal_exit(3);
        if (!waiting && input_ended()) hang_up();
        // Nothing came: the keys given out before are not given again (a tick's wait ends so).
        tty.ready = waiting || pasting ? read_timed_out(tty.input) : ReadKeys{};
        tty.next_ready = 0;
        return;
    }
    tty.failed_reads = 0;
    if (code == KEY_RESIZE) {
        tty.force_redraw = true;
        note_size();
        // The same height: the frame as it stands, at the new width. Another: once laid out.
        if (!tty.resized) present_frame(tty.frame);
        return;
    }
    if (code < 0 || code > 0xFF) return;  // the library decodes no keys here (keypad off)
    tty.ready = read_input_byte(tty.input, uint8_t(code));
    tty.next_ready = 0;
}

// Ctrl+L and Ctrl+Z typed are carried out here; true when the key was one of them.
bool terminal_key(const KeyInput& k)
{
    if (k.pasted) return false;
    if (k.key == key_for_byte(CTRL_L, tty.erase)) {
        repaint_whole();
        return true;
    }
    if (k.key == key_for_byte(CTRL_Z, tty.erase)) {
        suspend();
        return true;
    }
    return false;
}

}  // namespace

int terminal_video_mode()
{
    if (tty.mode < 0) tty.mode = probe_mode();
    return tty.mode;
}

void terminal_open()
{
    std::setlocale(LC_CTYPE, "");  // the encoding alone, as main sets it
    tty.utf8 = encoding_is_utf8();
    if (newterm(nullptr, stdout, stdin) == nullptr) return;
    tty.open = true;
    terminal_notes.rows = LINES;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    tty.erase = erasechar();
    if (tty.erase != 8 && tty.erase != 0x7F) tty.erase = 0x7F;
    tty.input = KeyReader{};
    tty.input.erase = tty.erase;
    tty.ready = {};
    tty.colour = terminal_video_mode() == 3 && has_colors();
    // Before the colours start: taking up the screen again with colours started resets the
    // terminal's palette, a sequence the program has no need to send.
    batch_output();
    if (tty.colour) {
        start_colours();
        set_colour_background();
    }
    terminal_modes(true);
    tty.force_redraw = true;
    // SIGTERM and SIGHUP break off a read (no restart), so that a wait for a key sees them.
    struct sigaction ending {};
    ending.sa_handler = on_signal;
    sigemptyset(&ending.sa_mask);
    sigaction(SIGTERM, &ending, nullptr);
    sigaction(SIGHUP, &ending, nullptr);
    std::signal(SIGINT, on_signal);
    std::signal(SIGQUIT, on_signal);
}

void terminal_close()
{
    if (!tty.open) return;
    // Without an alternate screen the frame would stay under the shell's next lines: clear it.
    char* enter_alternate = tigetstr(const_cast<char*>("smcup"));
    if (enter_alternate == nullptr || enter_alternate == reinterpret_cast<char*>(-1)) {
        erase();
        move(0, 0);
        refresh();
    }
    curs_set(1);
    give_back_screen();
    tty.open = false;
}

void terminal_present(const ScreenState& frame)
{
    if (!tty.open) return;
    keep_frame(tty.frame, frame);
    present_frame(tty.frame);
}

KeyInput terminal_read_key()
{
    for (;;) {
        if (tty.ending_signal != 0) end_by_signal();
        if (tty.resized) {
            tty.resized = false;
            KeyInput resize;
            resize.resized = true;
            return resize;
        }
        while (tty.next_ready < tty.ready.count) {
            const KeyInput k = tty.ready.key[tty.next_ready++];
            if (terminal_key(k)) continue;
            if (tty.too_small) {
                if (!k.pasted && (k.key == KEY_WORD_ESC || key_char(k.key) == 'q' || key_char(k.key) == 'Q'))
                    leave_from_notice();
                continue;
            }
            return k;
        }
        read_input();
    }
}

void terminal_beep()
{
    if (tty.open) beep();
}

void terminal_leave_fatal(const ScreenState& frame)
{
    if (!tty.open) return;
    keep_frame(tty.frame, frame);
    present_frame(tty.frame);
    give_back_screen();
    tty.open = false;
    print_frame(tty.frame);
}

void terminal_exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
