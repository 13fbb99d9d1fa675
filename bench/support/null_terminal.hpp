#pragma once
// A terminal driver with no terminal, for running the core in-process in benchmarks:
// frames are counted and dropped. Nothing under measurement waits for a key, so a
// key request ends the run with a message rather than block.
struct NullTerminal {
    int mode = 3;  // the colour scheme, as a colour terminal gives it
    bool open = false;
    int presents = 0;
    int beeps = 0;
};
inline NullTerminal null_terminal;
