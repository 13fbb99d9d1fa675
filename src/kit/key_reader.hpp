#pragma once
// Puts what a terminal sends together into PC key words, as a terminal emulator reads it: every
// escape sequence (CSI `Esc [`, SS3 `Esc O`, or their 8-bit introducers) is read whole and is one
// key or none, whatever the terminal's description lists; Esc alone and Alt+key as typed; the
// text of a bracketed paste comes out marked as pasted.
#include <cstdint>

#include "kit/input_decoder.hpp"
#include "kit/keys.hpp"

// A sequence longer than this is no key: it is dropped whole, up to its final byte.
constexpr int SEQUENCE_MAX = 64;

enum class ReadState : uint8_t {
    TEXT,       // between keys
    ESCAPE,     // Esc came: a sequence, Alt+key or Esc alone
    CSI,        // parameters and intermediates of `Esc [`
    SS3,        // the same of `Esc O`
    CONSOLE_F,  // `Esc [ [`: one letter follows (the Linux console's F1 to F5)
    MOUSE,      // `Esc [ M`: three bytes of a mouse report follow
    DISCARD,    // a sequence grown too long, dropped up to its final byte
};

struct KeyReader {
    InputDecoder chars;
    int erase = 0x7F;  // the byte the terminal's Backspace sends (8 or 127)
    ReadState state = ReadState::TEXT;
    char body[SEQUENCE_MAX] = {};  // the parameter and intermediate bytes of the sequence so far
    int body_length = 0;
    int length = 0;  // bytes of the sequence so far, its introducer included
    int mouse_left = 0;
    bool pasting = false;      // between `Esc [ 200 ~` and `Esc [ 201 ~`
    bool paste_fresh = false;  // no character of this paste has come out yet
};

// One byte gives at most two keys (Esc, then a control character that is a key of its own).
struct ReadKeys {
    KeyInput key[2];
    int count = 0;
};

// Feeds one byte from the terminal.
ReadKeys read_input_byte(KeyReader& r, unsigned char byte);
// True while a lone Esc or a sequence waits for more; the driver then waits only the Esc delay
// (inside a paste, where no Esc is typed, a second).
bool sequence_waiting(const KeyReader& r);
// Nothing more came within the Esc delay: a lone Esc is the Esc key, a cut-off sequence is dropped.
ReadKeys read_timed_out(KeyReader& r);
