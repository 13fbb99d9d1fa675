#include "kit/key_reader.hpp"

namespace {

constexpr char32_t ESC = 0x1B;
constexpr char32_t CSI_8BIT = 0x9B;
constexpr char32_t SS3_8BIT = 0x8F;
constexpr int PASTE_START = 200, PASTE_END = 201;

// The PC words of a grey key or function key: plain, and with Shift, Ctrl or Alt held. Where the
// BIOS gives a modified key no word of its own, the plain one stands in.
struct Variants {
    uint16_t plain, shift, ctrl, alt;
};

constexpr Variants grey(uint8_t scan, uint8_t ctrl, uint8_t alt)
{
    return {key_word(scan, 0), key_word(scan, 0), key_word(ctrl, 0), key_word(alt, 0)};
}
constexpr Variants fkey(uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt)
{
    return {key_word(plain, 0), key_word(shift, 0), key_word(ctrl, 0), key_word(alt, 0)};
}

// clang-format off
constexpr Variants HOME = grey(SCAN_HOME, 0x77, 0x97),   UP = grey(SCAN_UP, 0x8D, 0x98),
                   PGUP = grey(SCAN_PGUP, 0x84, 0x99),   LEFT = grey(SCAN_LEFT, 0x73, 0x9B),
                   CENTRE = grey(SCAN_CENTRE, 0x8F, SCAN_CENTRE),
                   RIGHT = grey(SCAN_RIGHT, 0x74, 0x9D), END = grey(SCAN_END, 0x75, 0x9F),
                   DOWN = grey(SCAN_DOWN, 0x91, 0xA0),   PGDN = grey(SCAN_PGDN, 0x76, 0xA1),
                   INS = grey(SCAN_INS, 0x92, 0xA2),     DEL = grey(SCAN_DEL, 0x93, 0xA3),
                   BACK_TAB = {KEY_WORD_SHIFT_TAB, KEY_WORD_SHIFT_TAB, KEY_WORD_SHIFT_TAB, KEY_WORD_SHIFT_TAB};
constexpr Variants F_KEYS[12] = {
    fkey(0x3B, 0x54, 0x5E, 0x68), fkey(0x3C, 0x55, 0x5F, 0x69), fkey(0x3D, 0x56, 0x60, 0x6A),
    fkey(0x3E, 0x57, 0x61, 0x6B), fkey(0x3F, 0x58, 0x62, 0x6C), fkey(0x40, 0x59, 0x63, 0x6D),
    fkey(0x41, 0x5A, 0x64, 0x6E), fkey(0x42, 0x5B, 0x65, 0x6F), fkey(0x43, 0x5C, 0x66, 0x70),
    fkey(0x44, 0x5D, 0x67, 0x71), fkey(0x85, 0x87, 0x89, 0x8B), fkey(0x86, 0x88, 0x8A, 0x8C),
};
// clang-format on

// `Esc [ n ~`: the number onto its key (0: none).
const Variants* tilde_key(int n)
{
    switch (n) {
    case 1:
    case 7: return &HOME;
    case 2: return &INS;
    case 3: return &DEL;
    case 4:
    case 8: return &END;
    case 5: return &PGUP;
    case 6: return &PGDN;
    case 23: return &F_KEYS[10];
    case 24: return &F_KEYS[11];
    default: break;
    }
    if (n >= 11 && n <= 15) return &F_KEYS[n - 11];
    if (n >= 17 && n <= 21) return &F_KEYS[n - 12];
    return nullptr;
}

// `Esc [ x` and `Esc O x`: the cursor keys, Home, End, the keypad's centre and F1 to F4.
const Variants* letter_key(char final)
{
    switch (final) {
    case 'A': return &UP;
    case 'B': return &DOWN;
    case 'C': return &RIGHT;
    case 'D': return &LEFT;
    case 'E': return &CENTRE;
    case 'F': return &END;
    case 'H': return &HOME;
    case 'P': return &F_KEYS[0];
    case 'Q': return &F_KEYS[1];
    case 'R': return &F_KEYS[2];
    case 'S': return &F_KEYS[3];
    default: return nullptr;
    }
}

// The numeric keypad in application mode (`Esc O p` for 0 ...): the PC key in its place, Num
// Lock off (Ins, End, Down ...), its Enter, and + - * / typed.
uint16_t keypad_key(char final)
{
    switch (final) {
    case 'p': return KEY_WORD_INS;
    case 'q': return KEY_WORD_END;
    case 'r': return KEY_WORD_DOWN;
    case 's': return KEY_WORD_PGDN;
    case 't': return KEY_WORD_LEFT;
    case 'u': return key_word(SCAN_CENTRE, 0);
    case 'v': return KEY_WORD_RIGHT;
    case 'w': return KEY_WORD_HOME;
    case 'x': return KEY_WORD_UP;
    case 'y': return KEY_WORD_PGUP;
    case 'n': return KEY_WORD_DEL;
    case 'M': return KEY_WORD_ENTER;
    case 'k': return key_word(0x4E, '+');
    case 'm': return key_word(0x4A, '-');
    case 'j': return key_word(0x37, '*');
    case 'o': return key_word(0x35, '/');
    default: return 0;
    }
}

// The numbers of a sequence's body: at most two, digits and ';' only. False for anything else
// (private markers such as '<' or '?', intermediates, a third number).
struct Numbers {
    int value[2] = {0, 0};
    int count = 0;
};

bool read_numbers(const KeyReader& r, Numbers& n)
{
    if (r.body_length == 0) return true;
    n.count = 1;
    for (int i = 0; i < r.body_length; ++i) {
        char c = r.body[i];
        if (c == ';') {
            if (n.count == 2) return false;
            ++n.count;
        } else if (c >= '0' && c <= '9') {
            int& v = n.value[n.count - 1];
            v = v * 10 + (c - '0');
            if (v > 9999) v = 9999;  // long runs of digits stay no number of a key
        } else {
            return false;
        }
    }
    return true;
}

// A modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8 ignored) onto the key's word; 0 for
// one no terminal sends. After an Esc of its own the key is held with Alt: its Alt word, or none
// where the keyboard has no Alt form of it.
uint16_t with_modifier(const KeyReader& r, const Variants& v, int modifier)
{
    if (modifier < 1 || modifier > 16) return 0;
    if (r.alt) return v.alt != v.plain ? v.alt : 0;
    const int held = (modifier - 1) & 7;
    if (held & 2) return v.alt;
    if (held & 4) return v.ctrl;
    if (held & 1) return v.shift;
    return v.plain;
}

void emit(KeyReader& r, ReadKeys& out, uint16_t word)
{
    if (word == 0) return;
    KeyInput& k = out.key[out.count++];
    k.key = word;
    k.pasted = r.pasting;
    k.paste_begins = r.pasting && r.paste_fresh;
    if (r.pasting) r.paste_fresh = false;
    r.paste_escapes = 0;
}

void end_paste(KeyReader& r)
{
    r.pasting = false;
    r.paste_noticed = false;
    r.paste_escapes = 0;
}

void begin(KeyReader& r, ReadState state, int introducer, bool alt = false)
{
    r.state = state;
    r.body_length = 0;
    r.length = introducer;
    r.alt = alt;
    r.paste_escapes = 0;
}

// A complete CSI sequence: its key, the paste brackets, or nothing.
void finish_csi(KeyReader& r, char final, ReadKeys& out)
{
    if (r.body_length == 0 && final == 'M') {
        r.state = ReadState::MOUSE;
        r.mouse_left = 3;
        return;
    }
    if (r.body_length == 0 && final == '[') {
        r.state = ReadState::CONSOLE_F;
        return;
    }
    Numbers n;
    if (!read_numbers(r, n)) return;
    const int modifier = n.count == 2 ? n.value[1] : 1;
    if (final == '~') {
        if (n.count == 1 && n.value[0] == PASTE_START) {
            if (!r.pasting) {
                r.paste_fresh = true;
                r.paste_noticed = false;
            }
            r.pasting = true;
        } else if (n.count == 1 && n.value[0] == PASTE_END) {
            end_paste(r);
        } else if (const Variants* v = tilde_key(n.value[0]); v != nullptr) {
            if (!r.pasting) emit(r, out, with_modifier(r, *v, modifier));
        }
        return;
    }
    if (r.pasting) return;
    // The letter keys take no number but 1 before a modifier.
    if (n.count > 0 && n.value[0] != 1) return;
    if (final == 'Z') emit(r, out, with_modifier(r, BACK_TAB, modifier));
    else if (const Variants* v = letter_key(final)) emit(r, out, with_modifier(r, *v, modifier));
}

// A complete SS3 sequence: `Esc O x`, or with a modifier as `Esc O m x` or `Esc O 1 ; m x`.
void finish_ss3(KeyReader& r, char final, ReadKeys& out)
{
    Numbers n;
    if (r.pasting || !read_numbers(r, n)) return;
    if (n.count == 0) {
        if (uint16_t word = keypad_key(final)) {
            if (!r.alt) emit(r, out, word);  // the keypad has no Alt words
            return;
        }
    }
    int modifier = 1;
    if (n.count == 1) modifier = n.value[0];
    if (n.count == 2) {
        if (n.value[0] != 1) return;
        modifier = n.value[1];
    }
    if (const Variants* v = letter_key(final)) emit(r, out, with_modifier(r, *v, modifier));
}

void take(KeyReader& r, char32_t ch, ReadKeys& out)
{
    switch (r.state) {
    case ReadState::TEXT:
        if (ch == ESC) r.state = ReadState::ESCAPE;
        else if (ch == CSI_8BIT) begin(r, ReadState::CSI, 1);
        else if (ch == SS3_8BIT) begin(r, ReadState::SS3, 1);
        else emit(r, out, ch < 128 ? key_for_byte(int(ch), r.erase) : key_for_unicode(ch));
        return;
    case ReadState::ESCAPE:
        if (ch == '[') {
            begin(r, ReadState::CSI, 2);
            return;
        }
        if (ch == 'O') {
            begin(r, ReadState::SS3, 2);
            return;
        }
        if (ch == ESC) {
            r.state = ReadState::ESCAPE_2;
            return;
        }
        r.state = ReadState::TEXT;
        if (ch >= 32 && ch <= 126) {
            emit(r, out, alt_key_for_byte(int(ch)));
            return;
        }
        emit(r, out, KEY_WORD_ESC);  // Esc, then a key of its own
        take(r, ch, out);
        return;
    case ReadState::ESCAPE_2:
        if (ch == '[' || ch == 'O') {
            // A paste holds no keys: its first Esc stays a pasted Esc, the sequence no key.
            if (r.pasting) emit(r, out, KEY_WORD_ESC);
            begin(r, ch == '[' ? ReadState::CSI : ReadState::SS3, 3, !r.pasting);
            return;
        }
        emit(r, out, KEY_WORD_ESC);  // the first Esc alone; the second may begin anything
        r.state = ReadState::ESCAPE;
        take(r, ch, out);
        return;
    case ReadState::CSI:
    case ReadState::SS3:
    case ReadState::DISCARD:
        if (ch >= 0x20 && ch <= 0x3F) {  // a parameter or intermediate byte
            if (r.state == ReadState::DISCARD) return;
            if (++r.length > SEQUENCE_MAX) r.state = ReadState::DISCARD;
            else r.body[r.body_length++] = char(ch);
            return;
        }
        if (ch >= 0x40 && ch <= 0x7E) {  // the final byte
            const ReadState state = r.state;
            r.state = ReadState::TEXT;
            if (state == ReadState::DISCARD || ++r.length > SEQUENCE_MAX) return;
            if (state == ReadState::CSI) finish_csi(r, char(ch), out);
            else finish_ss3(r, char(ch), out);
            return;
        }
        // No byte of a sequence: the sequence broke off here, and the character is taken anew.
        r.state = ReadState::TEXT;
        take(r, ch, out);
        return;
    case ReadState::CONSOLE_F:
        r.state = ReadState::TEXT;
        if (ch >= 'A' && ch <= 'E') {
            if (!r.pasting) emit(r, out, r.alt ? F_KEYS[ch - 'A'].alt : F_KEYS[ch - 'A'].plain);
        } else if (ch < 0x20 || ch > 0x7E) {
            take(r, ch, out);
        }
        return;
    case ReadState::MOUSE:
        if (--r.mouse_left == 0) r.state = ReadState::TEXT;
        return;
    }
}

}  // namespace

ReadKeys read_input_byte(KeyReader& r, unsigned char byte)
{
    ReadKeys out;
    char32_t ch = 0;
    if (decode_input_byte(r.chars, byte, ch)) take(r, ch, out);
    return out;
}

bool sequence_waiting(const KeyReader& r) { return r.state != ReadState::TEXT; }

ReadKeys read_timed_out(KeyReader& r)
{
    ReadKeys out;
    const int escapes = r.state == ReadState::ESCAPE ? 1 : r.state == ReadState::ESCAPE_2 ? 2 : 0;
    const bool idle = r.state == ReadState::TEXT;
    r.state = ReadState::TEXT;
    if (!r.pasting) {
        for (int i = 0; i < escapes; ++i) emit(r, out, KEY_WORD_ESC);
        return out;
    }
    // Inside a paste: Escs alone come only from the keyboard, and two of them end the paste.
    r.paste_escapes = escapes == 0 ? (idle ? r.paste_escapes : 0) : r.paste_escapes + escapes;
    if (r.paste_escapes >= 2) {
        if (r.paste_noticed) out.key[out.count++].paste_ended = true;
        end_paste(r);
    } else if (idle && !r.paste_noticed) {
        r.paste_noticed = true;
        out.key[out.count++].paste_open = true;
    }
    return out;
}
