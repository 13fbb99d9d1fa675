#pragma once
// The scripted terminal driver: keys come from a list, frames and beeps are counted.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

// Generator mode: once the key list is used up, keys come from a function. It is called each
// time the program waits for a key, so it can look at the program's state first; it returns
// false when it has no key left, which ends the run as a dry list does.
using KeyGenerator = bool (*)(uint16_t& key);

struct ScriptedTerminal {
    int mode = 3;
    std::vector<uint16_t> keys;
    size_t next_key = 0;
    KeyGenerator generator = nullptr;
    size_t generated = 0;  // keys the generator gave
    bool pasting = false;  // between PASTE_BEGIN and PASTE_END
    bool paste_fresh = false;
    int presents = 0;
    int beeps = 0;
    bool open = false;
    bool left_fatal = false;
    int rows = 0;  // the terminal's height when it opens (0: not known, as 25)
};
inline ScriptedTerminal scripted;
inline void reset_scripted() { scripted = {}; }

// Reading past the end of the key list ends the run under test with this.
struct KeysExhausted : std::runtime_error {
    KeysExhausted() : std::runtime_error("the scripted key list ran dry") {}
};
// The program ended the process: the status it asked for.
struct ProgramExit : std::runtime_error {
    int status;
    explicit ProgramExit(int s) : std::runtime_error("program exit"), status(s) {}
};

void script_keys(std::vector<uint16_t> keys);
// Keys from `generator` after the scripted list (which this empties); nullptr ends generator mode.
void generate_keys(KeyGenerator generator);
// Key words for a typed text, as the driver would give them.
std::vector<uint16_t> typed(const char* text);

// Words no key gives, standing for the brackets around a paste in a key list: the keys between
// them come as the driver gives a paste's.
constexpr uint16_t PASTE_BEGIN = 0xFFFE;
constexpr uint16_t PASTE_END = 0xFFFF;
// A second without input inside a paste, as the driver tells it (no key); and its end by Esc
// twice (no key, the paste over).
constexpr uint16_t PASTE_STALL = 0xFFFD;
constexpr uint16_t PASTE_ESCAPED = 0xFFFC;
// The driver's tick: a second went by (no key).
constexpr uint16_t TICK = 0xFFFB;
// A text pasted, brackets included.
std::vector<uint16_t> pasted(const char* text);

// Words no key gives, standing for a resize of the terminal to `rows` rows (up to 255) in a key
// list: the driver notes the height and gives the program the resize, as a real one does.
constexpr uint16_t RESIZE_WORD = 0xFD00;
inline uint16_t resized_to(int rows) { return uint16_t(RESIZE_WORD | (rows & 0xFF)); }

// Key scripts: parts joined in order, and one key many times.
using Keys = std::vector<uint16_t>;
inline Keys keys(std::initializer_list<Keys> parts)
{
    Keys out;
    for (const Keys& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Keys repeat(uint16_t key, int times) { return Keys(std::size_t(times), key); }
