/*
 * Stands in for the terminal driver: key reads are served from the scripted list, then from the
 * generator if one is set, while frames and beeps are only counted. Marker words in the list
 * become paste state, resizes or ticks on their way through terminal_read_key. A dry list and a
 * program exit leave as exceptions for the test to catch.
 */
#include "support/scripted_terminal.hpp"

#include "kit/keys.hpp"
#include "kit/terminal.hpp"
#include "kit/terminal_notes.hpp"

// Leaves a generator in place, so its keys follow the new list once that is used up.
void script_keys(std::vector<uint16_t> keys)
{
    scripted.keys = std::move(keys);
    scripted.next_key = 0;
}

void generate_keys(KeyGenerator generator)
{
    script_keys({});
    scripted.generator = generator;
    scripted.generated = 0;
}

std::vector<uint16_t> typed(const char* text)
{
    std::vector<uint16_t> out;
    for (; *text; ++text) out.push_back(key_for_byte(uint8_t(*text), 0x7F));
    return out;
}

std::vector<uint16_t> pasted(const char* text)
{
    std::vector<uint16_t> out = typed(text);
    out.insert(out.begin(), PASTE_BEGIN);
    out.push_back(PASTE_END);
    return out;
}

int terminal_video_mode() { return scripted.mode; }
void terminal_open()
{
    scripted.open = true;
    terminal_notes.rows = scripted.rows;
}
void terminal_close() { scripted.open = false; }
void terminal_present(const ScreenState&) { ++scripted.presents; }

namespace {

uint16_t next_word()
{
    if (scripted.next_key < scripted.keys.size()) return scripted.keys[scripted.next_key++];
    uint16_t key = 0;
    if (scripted.generator == nullptr || !scripted.generator(key)) throw KeysExhausted();
    ++scripted.generated;
    return key;
}

}  // namespace

KeyInput terminal_read_key()
{
    for (;;) {
        const uint16_t word = next_word();
        if (word == PASTE_BEGIN) {
            // Only a paste's first key is fresh: for PASTE_BEGIN, a, b, PASTE_END, c, the a comes
            // as pasting and fresh, b as pasting, c as neither.
            if (!scripted.pasting) scripted.paste_fresh = true;
            scripted.pasting = true;
            continue;
        }
        if (word == PASTE_END) {
            scripted.pasting = false;
            continue;
        }
        // The low byte carries the height: 0xFD1E gives 30 rows. The other marker words have 0xFF
        // as high byte and do not match.
        if ((word & 0xFF00) == RESIZE_WORD) {
            terminal_notes.rows = word & 0xFF;
            KeyInput resize;
            resize.resized = true;
            return resize;
        }
        if (word == TICK) {
            KeyInput tick;
            tick.tick = true;
            return tick;
        }
        if (word == PASTE_STALL || word == PASTE_ESCAPED) {
            KeyInput note;
            note.paste_open = word == PASTE_STALL;
            note.paste_ended = word == PASTE_ESCAPED;
            if (note.paste_ended) scripted.pasting = false;
            return note;
        }
        KeyInput in{word, scripted.pasting, scripted.pasting && scripted.paste_fresh};
        if (scripted.pasting) scripted.paste_fresh = false;
        return in;
    }
}

void terminal_beep() { ++scripted.beeps; }

void terminal_leave_fatal(const ScreenState&)
{
    scripted.left_fatal = true;
    scripted.open = false;
}

// Throwing unwinds to the test's catch, so the test process lives on.
void terminal_exit(int status) { throw ProgramExit(status); }
