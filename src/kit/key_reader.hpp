#pragma once
// Puts what a terminal sends together into PC key words, as a terminal emulator reads it: every
// escape sequence (CSI `Esc [`, SS3 `Esc O`, or their 8-bit introducers) is read whole and is one
// key or none, whatever the terminal's description lists; Esc directly before a whole sequence is
// that key with Alt, as rxvt and PuTTY send it; Esc alone and Alt+key as typed; the text of a
// bracketed paste comes out marked as pasted. A paste whose end never comes can be ended by Esc
// pressed twice, each Esc alone (followed by the delay, as no paste sends it).
#include <cstdint>

#include "kit/input_decoder.hpp"
#include "kit/keys.hpp"

// A sequence longer than this is no key: it is dropped whole, up to its final byte.
constexpr int SEQUENCE_MAX = 64;

enum class ReadState : uint8_t {
    TEXT,       // between keys
    ESCAPE,     // Esc came: a sequence, Alt+key or Esc alone
    ESCAPE_2,   // Esc, Esc came: Alt with a sequence, or Esc twice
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
    bool alt = false;            // the sequence came after an Esc of its own: its key with Alt
    bool pasting = false;        // between `Esc [ 200 ~` and `Esc [ 201 ~`
    bool paste_fresh = false;    // no character of this paste has come out yet
    bool paste_noticed = false;  // this paste has said once that it is open
    int paste_escapes = 0;       // lone Escs in a row inside the paste: two end it
};

// One byte gives at most three keys (Esc, Esc, then a control character that is a key of its own).
struct ReadKeys {
    KeyInput key[3];
    int count = 0;
};

// Feeds one byte from the terminal.
ReadKeys read_input_byte(KeyReader& r, unsigned char byte);
// True while a lone Esc or a sequence waits for more; the driver then waits only the Esc delay
// (inside a paste, where no Esc is typed, a second).
bool sequence_waiting(const KeyReader& r);
// Nothing more came within the Esc delay (inside a paste, a second, waited for even with no
// sequence begun): a lone Esc is the Esc key, a cut-off sequence is dropped. Inside a paste a lone
// Esc is no key but counts towards the two that end the paste, and the first second without
// input gives a key-less input marked `paste_open`, once for the paste; the two Escs that end a
// paste told open give one marked `paste_ended`.
ReadKeys read_timed_out(KeyReader& r);
