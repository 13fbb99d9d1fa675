#pragma once
// Ctrl+U and Ctrl+R: a step of the history undone or redone, the lists redrawn as after any
// command, and a line in the Messages window saying what happened.
#include <cstdint>

#include "kit/keys.hpp"

constexpr uint8_t SCAN_R = 19;
constexpr uint8_t SCAN_U = 22;
constexpr uint16_t KEY_WORD_CTRL_U = key_word(SCAN_U, 0x15);
constexpr uint16_t KEY_WORD_CTRL_R = key_word(SCAN_R, 0x12);

// Both return true when a step was undone or redone; false (with a beep) when there was none.
bool undo_key();
bool redo_key();
