#pragma once
// The spine of the run: start-up and shutdown.

// What a video mode in force at start means: a mode to switch to (-1: none)
// and the scheme; mono is -1 for a mode the program cannot work in.
struct VideoScheme {
    int new_mode;
    int mono;
};
VideoScheme scheme_for_mode(int mode);

void start_up();
void shutdown();
