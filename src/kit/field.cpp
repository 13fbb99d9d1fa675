/*
 * Edits one line in a window against a mask, and builds text and whole-number input on that.
 * field_input loads the caller's buffer into an Entry, then draws, reads a key and changes the
 * Entry until a key ends the field, when the text is written back. wn_gtext and wn_gint make a
 * mask of one kind and call it, wn_gint again until the number is in range. The buffer must hold a
 * terminated string on entry and have room for the mask's length plus the terminator.
 */
#include "kit/field.hpp"

#include <cstring>

#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"

namespace {

constexpr int FIELD_MAX = 64;

// typed tells an entered space from a position never filled, which is drawn as the fill character;
// where it is false, text has no meaning. mask stays the caller's string and must outlive the
// Entry.
struct Entry {
    const char* mask = "";
    int length = 0;
    char text[FIELD_MAX + 1] = {};
    bool typed[FIELD_MAX] = {};
};

// Gaps before the last typed position count: with positions 0 and 2 typed the result is 3.
int content_length(const Entry& e)
{
    int n = e.length;
    while (n > 0 && !e.typed[n - 1]) --n;
    return n;
}

// Whether a digit of the number stands before pos: only the mask's '#' positions count.
bool has_digit_before(const Entry& e, int pos)
{
    for (int i = 0; i < pos; ++i)
        if (e.mask[i] == '#' && e.typed[i] && e.text[i] >= '0' && e.text[i] <= '9') return true;
    return false;
}

bool accepts(const Entry& e, int pos, int ch)
{
    if (pos >= e.length) return false;
    switch (e.mask[pos]) {
    case 'T': return ch >= 32 && ch <= 126;
    case '#':
        if (ch >= '0' && ch <= '9') return true;
        // Signs and spaces may only lead the number: '-' then '4' is taken, '4' then '-' is not.
        return (ch == '+' || ch == '-' || ch == ' ') && !has_digit_before(e, pos);
    default: return false;
    }
}

bool valid_as_is(const Entry& e)
{
    for (int i = 0; i < e.length; ++i)
        if (e.typed[i] && !accepts(e, i, e.text[i])) return false;
    return true;
}

// Overwrites rather than inserts. accepts must have approved pos first, which also proves it is
// inside the field.
void put_char(Entry& e, int& pos, char ch)
{
    e.text[pos] = ch;
    e.typed[pos] = true;
    ++pos;
}

// Removes the character at pos, closing the gap when the mask allows it.
void remove_at(Entry& e, int pos)
{
    // The shift is tried on a copy because it may bring a character under a mask position that
    // refuses it. With mask #T and text 1a, removing the 1 would put a under #, so the 1 is only
    // blanked and a stays.
    Entry shifted = e;
    for (int i = pos; i < e.length - 1; ++i) {
        shifted.text[i] = e.text[i + 1];
        shifted.typed[i] = e.typed[i + 1];
    }
    shifted.text[e.length - 1] = ' ';
    shifted.typed[e.length - 1] = false;
    if (valid_as_is(shifted)) {
        e = shifted;
    } else {
        e.text[pos] = ' ';
        e.typed[pos] = false;
    }
}

void draw(int handle, int row, int col, const Entry& e, char fill, uint8_t attr)
{
    for (int i = 0; i < e.length; ++i)
        wn_putca(handle, row, col + i, uint8_t(e.typed[i] ? e.text[i] : fill), attr);
}

bool all_digits_mask(const Entry& e)
{
    for (int i = 0; i < e.length; ++i)
        if (e.mask[i] != '#') return false;
    return e.length > 0;
}

void store(const Entry& e, char* buffer)
{
    int n = e.length;
    if (all_digits_mask(e)) {
        // A numeric entry comes back right-aligned.
        int end = content_length(e);
        // With 42 under five # positions, start is 0 and end is 2, so the digits land in buffer[3]
        // and buffer[4] after three spaces.
        int start = 0;
        while (start < end && (!e.typed[start] || e.text[start] == ' ')) ++start;
        int size = end - start;
        std::memset(buffer, ' ', size_t(n));
        for (int i = 0; i < size; ++i) {
            int from = start + i;
            buffer[n - size + i] = e.typed[from] ? e.text[from] : ' ';
        }
    } else {
        for (int i = 0; i < n; ++i) buffer[i] = e.typed[i] ? e.text[i] : ' ';
    }
    buffer[n] = '\0';
}

void load(Entry& e, const char* buffer)
{
    // Whatever the buffer holds comes back left-aligned for correction.
    int start = 0;
    while (buffer[start] == ' ') ++start;
    int n = int(std::strlen(buffer + start));
    while (n > 0 && buffer[start + n - 1] == ' ') --n;
    if (n > e.length) n = e.length;
    for (int i = 0; i < n; ++i) {
        e.text[i] = buffer[start + i];
        e.typed[i] = true;
    }
    for (int i = n; i < e.length; ++i) {
        e.text[i] = ' ';
        e.typed[i] = false;
    }
    // Text the mask refuses is dropped whole: abc under ### starts as an empty field.
    if (!valid_as_is(e))
        for (int i = 0; i < e.length; ++i) e.typed[i] = false;
}

}  // namespace

int field_input(int handle, int row, int col, const char* prompt, const char* mask, char fill, uint8_t attr,
                char* buffer, const char* /*help*/)
{
    Entry e;
    e.mask = mask;
    e.length = int(std::strlen(mask));
    if (e.length > FIELD_MAX) e.length = FIELD_MAX;
    load(e, buffer);

    wn_puts(handle, row, col, prompt);
    int field_col = col + int(std::strlen(prompt));
    int pos = content_length(e);
    bool cursor_was_shown = screen.cursor_shown;

    for (;;) {
        draw(handle, row, field_col, e, fill, attr);
        wn_locate(handle, row, field_col + pos);
        wn_fixcsr(handle);
        const KeyInput in = read_entry_key();
        uint16_t key = in.key;
        uint8_t scan = key_scan(key), ch = key_char(key);
        int result = 0;
        if (in.pasted) {
            // Pasted text goes in as typed while the field takes it; nothing of a paste ends
            // the field or moves in it.
            if (ch >= 32 && ch <= 126 && accepts(e, pos, ch)) put_char(e, pos, char(ch));
            else refuse_paste();
        } else if (scan == SCAN_ESC && ch == 27) {
            result = FIELD_ESCAPE;
        } else if (scan == SCAN_ENTER) {
            result = FIELD_ENTER;
        } else if (key == KEY_WORD_UP || key == KEY_WORD_DOWN || scan == SCAN_TAB) {
            // The key word itself is returned, so the caller can tell which key ended the field.
            result = key;
        } else if (ch >= 32 && ch <= 126) {
            if (accepts(e, pos, ch)) put_char(e, pos, char(ch));
            else kit_beep();
        } else if (scan == SCAN_BACKSPACE) {
            // pos moves first, so the character left of the cursor goes.
            if (pos > 0) remove_at(e, --pos);
        } else if (key == KEY_WORD_DEL) {
            if (pos < e.length) remove_at(e, pos);
        } else if (key == KEY_WORD_LEFT) {
            if (pos > 0) --pos;
        } else if (key == KEY_WORD_RIGHT) {
            if (pos < content_length(e)) ++pos;
        } else if (key == KEY_WORD_HOME) {
            pos = 0;
        } else if (key == KEY_WORD_END) {
            pos = content_length(e);
        }
        // Removing may shorten the content past the cursor when a gap lies before it: with mask #T
        // and only a typed, Backspace at the end leaves length 0 but pos 1.
        if (pos > content_length(e)) pos = content_length(e);
        if (result != 0) {
            // The text is stored for every ending key, Escape included, so a caller that wants the
            // old value back must keep its own copy.
            store(e, buffer);
            screen.cursor_shown = cursor_was_shown;
            return result;
        }
    }
}

int wn_gtext(int, int, int, int handle, int row, int col, const char* prompt, uint8_t attr, char fill,
             int length, char* buffer, const char* help, const char*)
{
    char mask[FIELD_MAX + 1];
    if (length > FIELD_MAX) length = FIELD_MAX;
    std::memset(mask, 'T', size_t(length));
    mask[length] = '\0';
    return field_input(handle, row, col, prompt, mask, fill, attr, buffer, help);
}

long read_decimal(const char* text)
{
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    while (*text >= '0' && *text <= '9' && value < 1000000000L) value = value * 10 + (*text++ - '0');
    return negative ? -value : value;
}

int wn_gint(int, int, int, int handle, int row, int col, const char* prompt, uint8_t attr, char fill,
            int16_t* value, int width, int min, int max, char* buffer, const char* help, const char*)
{
    char mask[FIELD_MAX + 1];
    if (width > FIELD_MAX) width = FIELD_MAX;
    std::memset(mask, '#', size_t(width));
    mask[width] = '\0';
    for (;;) {
        // After a number out of range the buffer still holds the rejected text, so the next round
        // offers it for correction. An empty entry reads as 0 and passes only if 0 is in range.
        int key = field_input(handle, row, col, prompt, mask, fill, attr, buffer, help);
        long number = read_decimal(buffer);
        // min and max must fit int16_t, or the cast below would change an accepted number.
        if (number >= min && number <= max) {
            *value = int16_t(number);
            return key;
        }
    }
}
