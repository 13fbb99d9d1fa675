#pragma once
// One session in steps: the keys of each step, then a check made while the program waits for the
// key after them, with the screen and the state as the operator finds them at that moment.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_terminal.hpp"

struct KeyStep {
    std::string what;
    Keys keys;
    std::function<void()> check;
};

// Runs `body` (main_menu, an editor) on the steps' keys in turn, each step's check when the
// program asks for the key after its keys. Fails when the body returned, or ended the program,
// before the last check.
testing::AssertionResult run_steps(const std::vector<KeyStep>& steps, const std::function<void()>& body);
