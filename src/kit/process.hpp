#pragma once
// The few calls on the process itself that the program's entry and its error reports need.
#include <string>

// Makes `path` the working folder; 0, or the errno of the failure.
int enter_folder(const char* path);
// The working folder's absolute path; empty when it cannot be found out.
std::string working_folder();
// Whether standard output and standard error lead to the same file or terminal.
bool stdout_is_stderr();
// The catchable ending signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) held back while true and
// delivered when released: a write of the board's files is never cut short by them.
void hold_ending_signals(bool hold);
// The effective user id of the process, and its process id.
unsigned effective_user();
long process_id();
// A monotonic clock in milliseconds, and a short pause, for bounded waits on a lock.
long monotonic_ms();
void pause_briefly();
// The effective user id of the process: whose files it trusts.
unsigned effective_user_id();
// The wall clock in nanoseconds since 1970, and as local "MM-DD HH:MM:SS" text.
long long wall_clock_ns();
std::string local_time_text(long long ns);
// The folder for this user's program state: $XDG_STATE_HOME when it is an absolute path, else
// $HOME/.local/state; empty when neither is known.
std::string user_state_home();
