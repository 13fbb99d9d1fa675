#pragma once
// The " Find User " prompt of the manual user editor.
#include "editors/find_user.hpp"

// The text of the last search of this run; Enter on an empty field searches for it again.
struct FindState {
    char last_text[FIND_TEXT_MAX + 1] = {};
    int last_length = 0;
};
inline FindState find_state;
inline void reset_find_state() { find_state = {}; }

// Asks for a text and moves the user list's cursor to the next user whose name holds it, as the
// scroll keys would bring it there. Esc leaves everything as it was. Returns whether a user was
// found (the list then redrawn with the cursor row highlighted).
bool find_user_prompt();
