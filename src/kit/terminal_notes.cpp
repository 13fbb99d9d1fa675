#include "kit/terminal_notes.hpp"

void watch_unwritten(const int16_t* first, const int16_t* second)
{
    terminal_notes.unwritten[0] = first;
    terminal_notes.unwritten[1] = second;
}

bool changes_unwritten()
{
    for (const int16_t* flag : terminal_notes.unwritten)
        if (flag != nullptr && *flag != 0) return true;
    return false;
}

void on_ending_keep_unwritten(void (*keep)()) { terminal_notes.keep_unwritten = keep; }

void keep_unwritten_changes()
{
    if (terminal_notes.keep_unwritten != nullptr && changes_unwritten()) terminal_notes.keep_unwritten();
}
