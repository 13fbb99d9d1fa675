#pragma once
// What the program and the terminal driver tell each other beyond keys and frames.
#include <cstdint>
#include <string>
#include <vector>

struct TerminalNotes {
    // Why the terminal cannot be used, found by the driver's probe; empty when it can.
    std::string unusable;
    // Where the program keeps its flags of unwritten changes (null: none to watch).
    const int16_t* unwritten[2] = {nullptr, nullptr};
    // What the program runs to keep its unwritten changes when the terminal hangs up, the input
    // ends, SIGTERM comes (null: nothing; the driver ends the process after it) or a fatal error
    // ends the run.
    void (*keep_unwritten)() = nullptr;
    // The terminal's height, set by the driver when it opens and at each resize (0: not known).
    int rows = 0;
};
inline TerminalNotes terminal_notes;
inline void reset_terminal_notes() { terminal_notes = {}; }

// The program names its flags of unwritten changes; the driver reads them through this.
void watch_unwritten(const int16_t* first, const int16_t* second);
// True while any watched flag is set: ending the program now would drop changes.
bool changes_unwritten();
// The program names what keeps its unwritten changes at such an end; run through the second.
void on_ending_keep_unwritten(void (*keep)());
void keep_unwritten_changes();

// The lines of a text shown on a terminal `width` columns wide, broken at the blanks between
// words; only a word longer than a line is cut, into pieces of the full width.
std::vector<std::string> wrap_words(const std::string& text, int width);
