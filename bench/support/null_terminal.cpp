/*
 * Answers the terminal calls from one shared null_terminal record, where a benchmark puts its keys
 * beforehand and finds the frame and beep counts afterwards.
 */
#include "support/null_terminal.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kit/terminal.hpp"

int terminal_video_mode() { return null_terminal.mode; }
void terminal_open() { null_terminal.open = true; }
void terminal_close() { null_terminal.open = false; }
void terminal_present(const ScreenState&) { ++null_terminal.presents; }

KeyInput terminal_read_key()
{
    // With key_count 2, the third request falls through to the abort.
    if (null_terminal.next_key < null_terminal.key_count)
        return KeyInput{null_terminal.keys[null_terminal.next_key++]};
    std::fputs("null terminal: the program asked for a key; no key can come\n", stderr);
    std::abort();
}

void terminal_beep() { ++null_terminal.beeps; }

void terminal_leave_fatal(const ScreenState&) { null_terminal.open = false; }

void terminal_exit(int status)
{
    std::fprintf(stderr, "null terminal: the program ended itself with status %d\n", status);
    // _exit flushes no stdio buffers and runs no static destructors.
    std::fflush(stderr);
    _exit(status);
}
