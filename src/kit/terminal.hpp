#pragma once
// The driver seam: the only way to the real terminal. The program links the
// curses driver; tests link a scripted one.
#include <cstdint>
#include "kit/keys.hpp"
#include "kit/screen.hpp"

// Video mode the terminal gives: 3 colour, 7 monochrome, 0xFF unusable
// (not a terminal, or no cursor addressing).
int terminal_video_mode();
void terminal_open();
void terminal_close();
// Shows the frame; sends only what changed since the last one.
void terminal_present(const ScreenState& frame);
// Blocks until a key arrives; returns its PC key word, marked when it came in a paste.
KeyInput terminal_read_key();
void terminal_beep();
// Leaves full-screen mode after a fatal error, keeping `frame` readable on the normal screen.
void terminal_leave_fatal(const ScreenState& frame);
// Ends the process with `status` at once, flushing nothing of the program's files.
[[noreturn]] void terminal_exit(int status);
