/*
 * Runs a one-line entry field: prompt and field are drawn, keys are read one by one, and the text
 * goes back into the caller's buffer. field_input does the work on a local Entry: load fills it
 * from the buffer, each pass of the loop draws it and applies one key, and store writes it back
 * when a key ends the field. accepts is the one rule for which character may stand where, asked
 * for typing, pasting, loading and closing gaps. wn_gtext and wn_gint only build a mask and call
 * field_input, the latter repeating until the number is in range.
 */
#include "kit/field.hpp"

#include <cstring>

#include "kit/key_rows.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"

namespace {

constexpr int FIELD_MAX = 64;

struct Entry {
    const char* mask = "";
    int length = 0;
    char text[FIELD_MAX + 1] = {};
    // Tells a typed blank from an empty position: draw shows the first as a blank, the second as
    // the fill character.
    bool typed[FIELD_MAX] = {};
};

// One past the last typed position, so gaps before it count: with only positions 0 and 2 typed the
// result is 3.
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
    // The cursor may stand one past the last position when the field is full; this check makes a
    // further character refused and keeps put_char within the array.
    if (pos >= e.length) return false;
    switch (e.mask[pos]) {
    case 'T': return ch >= 32 && ch <= 126;
    case '#':
        if (ch >= '0' && ch <= '9') return true;
        // Signs and blanks may only lead: in "-12" the '-' passes at position 0, but in "1-2" it
        // is refused because a digit stands before it.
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

// Overwrites what stands at pos instead of inserting. The caller must have asked accepts first,
// which also bounds pos.
void put_char(Entry& e, int& pos, char ch)
{
    e.text[pos] = ch;
    e.typed[pos] = true;
    ++pos;
}

// Removes the character at pos, closing the gap when the mask allows it.
void remove_at(Entry& e, int pos)
{
    // The shift is tried on a copy because a character may not fit the mask one place to the left.
    // With mask "#T" and text "5a", deleting the 5 would put 'a' on '#', so 'a' stays where it is
    // and position 0 becomes a gap.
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

// Writes the full mask length plus the terminator, so the buffer needs length + 1 bytes however
// little was typed.
void store(const Entry& e, char* buffer)
{
    int n = e.length;
    if (all_digits_mask(e)) {
        // A numeric entry comes back right-aligned.
        int end = content_length(e);
        int start = 0;
        while (start < end && (!e.typed[start] || e.text[start] == ' ')) ++start;
        int size = end - start;
        std::memset(buffer, ' ', size_t(n));
        for (int i = 0; i < size; ++i) {
            int from = start + i;
            // With five positions and "42" typed, size is 2 and the digits land at 3 and 4, giving
            // "   42".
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
    // One character the mask refuses, such as the second '-' group in "12-3" under '#', empties
    // the whole field; the text stays in the array but no longer counts.
    if (!valid_as_is(e))
        for (int i = 0; i < e.length; ++i) e.typed[i] = false;
}

}  // namespace

namespace {

// The keys of a prompt; Esc only with its own character, so that Alt and a key are no Esc.
const KeyRow FIELD_KEYS[] = {
    {"Esc", "leave the prompt, nothing taken", false, {{SCAN_ESC, 27, KEY_LEAVE}}},
    {"Enter", "take what is typed", false, {{SCAN_ENTER, ANY_CHAR, KEY_CHOOSE}}},
    {"Up, Down, Tab",
     "leave the field with the key",
     false,
     {{SCAN_UP, 0, KEY_LEAVE_WITH_KEY},
      {SCAN_DOWN, 0, KEY_LEAVE_WITH_KEY},
      {SCAN_TAB, ANY_CHAR, KEY_LEAVE_WITH_KEY}}},
    {"typing",
     "puts the character in, where the field takes it",
     false,
     {{PRINTABLE_SCAN, ANY_CHAR, KEY_TYPE}}},
    {"Backspace, Del",
     "delete the character before, under the cursor",
     false,
     {{SCAN_BACKSPACE, ANY_CHAR, KEY_EDIT}, {SCAN_DEL, 0, KEY_EDIT}}},
    {"Left, Right", "cursor left, right", true, {{SCAN_LEFT, 0, KEY_EDIT}, {SCAN_RIGHT, 0, KEY_EDIT}}},
    {"Home, End", "start, end of the text", true, {{SCAN_HOME, 0, KEY_EDIT}, {SCAN_END, 0, KEY_EDIT}}},
    {"Ctrl+L, Ctrl+Z",
     "repaint, suspend",
     false,
     {{SCAN_L, 0x0C, KEY_BY_DRIVER}, {SCAN_Z, 0x1A, KEY_BY_DRIVER}}},
};
constexpr int FIELD_KEY_ROWS = int(sizeof FIELD_KEYS / sizeof FIELD_KEYS[0]);

void edit_key(Entry& e, int& pos, uint8_t scan)
{
    switch (scan) {
    case SCAN_BACKSPACE:
        if (pos > 0) remove_at(e, --pos);
        break;
    case SCAN_DEL:
        if (pos < e.length) remove_at(e, pos);
        break;
    case SCAN_LEFT:
        if (pos > 0) --pos;
        break;
    // Stops one past the last typed character, where the next one is added.
    case SCAN_RIGHT:
        if (pos < content_length(e)) ++pos;
        break;
    case SCAN_HOME: pos = 0; break;
    case SCAN_END: pos = content_length(e); break;
    default: break;
    }
}

}  // namespace

std::span<const KeyRow> field_keys() { return FIELD_KEYS; }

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
    // The flag is shared screen state, so it is kept here and put back on leaving.
    bool cursor_was_shown = screen.cursor_shown;

    for (;;) {
        draw(handle, row, field_col, e, fill, attr);
        wn_locate(handle, row, field_col + pos);
        wn_fixcsr(handle);
        const KeyInput in = read_entry_key();
        uint16_t key = in.key;
        uint8_t scan = key_scan(key), ch = key_char(key);
        // 0 keeps the loop going; any other value ends the field and is returned.
        int result = 0;
        if (in.pasted) {
            // Pasted text goes in as typed while the field takes it; nothing of a paste ends
            // the field or moves in it.
            if (ch >= 32 && ch <= 126 && accepts(e, pos, ch)) put_char(e, pos, char(ch));
            else refuse_paste();
        } else {
            const KeyBinding* binding = nullptr;
            key_row_in(FIELD_KEYS, FIELD_KEY_ROWS, key, &binding);
            // A key without a binding changes nothing and only leads to another redraw.
            switch (binding != nullptr ? binding->action : KEY_NONE) {
            case KEY_LEAVE: result = FIELD_ESCAPE; break;
            case KEY_CHOOSE: result = FIELD_ENTER; break;
            case KEY_LEAVE_WITH_KEY: result = key; break;
            case KEY_TYPE:
                if (accepts(e, pos, ch)) put_char(e, pos, char(ch));
                else kit_beep();
                break;
            case KEY_EDIT: edit_key(e, pos, scan); break;
            default: break;
            }
        }
        // Deleting can shorten the content by more than one when a gap precedes it. With mask
        // "#T", a gap at 0 and 'a' at 1, Backspace from the end leaves pos at 1 but the content
        // length at 0, so pos goes back to 0.
        if (pos > content_length(e)) pos = content_length(e);
        if (result != 0) {
            // Esc stores too, so only the return value tells the caller that the field was left
            // without Enter.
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

// Stops at the first character after the number that is no digit, so "12 3" gives 12.
long read_decimal(const char* text)
{
    while (*text == ' ') ++text;
    bool negative = false;
    // The comparison also steps past the sign; without one, text stays where it is.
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
    // The range is checked whichever key ended the field, Esc included. Out of range, the field
    // opens again with the stored text, which load moves back to the left. A blank field reads as
    // 0 and passes only if min to max includes 0.
    for (;;) {
        int key = field_input(handle, row, col, prompt, mask, fill, attr, buffer, help);
        long number = read_decimal(buffer);
        if (number >= min && number <= max) {
            *value = int16_t(number);
            return key;
        }
    }
}
