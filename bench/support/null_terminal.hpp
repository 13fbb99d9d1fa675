#pragma once
// A terminal driver with no terminal, for running the core in-process in benchmarks:
// frames are counted and dropped. Keys come from a list a benchmark gives; a key request
// past its end ends the run with a message rather than block.
#include <cstddef>
#include <cstdint>

struct NullTerminal {
    int mode = 3;  // the colour scheme, as a colour terminal gives it
    bool open = false;
    int presents = 0;
    int beeps = 0;
    const uint16_t* keys = nullptr;
    std::size_t key_count = 0, next_key = 0;
};
inline NullTerminal null_terminal;
