#include "screen/fatal_error.hpp"

#include <cstdio>

#include "kit/screen.hpp"
#include "kit/terminal.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"

void fatal_error(int code)
{
    wn_printf(layout.message_window, "\n  Error #%d", code);
    terminal_leave_fatal(screen);
    std::fputs("Abnormal program termination\r\n", stderr);
    terminal_exit(3);
}
