#pragma once
// Puts every module back to the program's start state.
void reset_all_state();
