#include "screen/fatal_error.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include "kit/process.hpp"
#include "kit/screen.hpp"
#include "kit/terminal.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/window.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/layout.hpp"

namespace {

// The folder the program works in, for the explanation of a fatal error.
std::string current_folder()
{
    std::string path = working_folder();
    return path.empty() ? "the current folder" : path;
}

}  // namespace

void fatal_error(int code)
{
    // A caller that noted no cause leaves errno as the failing call set it.
    int error_number = errno;
    wn_printf(layout.message_window, "\n  Error #%d", code);
    terminal_leave_fatal(screen);
    FatalCause cause = fatal_cause;
    if (cause.kind == CAUSE_UNKNOWN) cause.error_number = error_number;
    std::string line = "ufedit: error " + std::to_string(code) + ": " +
                       fatal_explanation(code, cause, current_folder()) + "\n";
    // The run ends here: what it has not written is kept first, as at a hang-up.
    keep_unwritten_changes();
    std::fputs(line.c_str(), stderr);
    std::fputs("Abnormal program termination\r\n", stderr);
    terminal_exit(3);
}
