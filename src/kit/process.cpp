/*
 * Wraps POSIX calls for the process, its signals, clocks and folders. A failed folder lookup gives
 * an empty text, and enter_folder hands back errno.
 */
#include "kit/process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

long process_id() { return long(getpid()); }

int enter_folder(const char* path) { return chdir(path) == 0 ? 0 : errno; }

std::string working_folder()
{
    char path[4096];
    return getcwd(path, sizeof path) != nullptr ? path : "";
}

bool stdout_is_stderr()
{
    struct stat out {
    }, err{};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    // Two descriptors opened separately on one terminal still match, as the file behind them is
    // compared and not the descriptor.
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

void hold_ending_signals(bool hold)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ending, sig);
    // The hold does not nest: one release unblocks the four signals however often they were held.
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &ending, nullptr);
}

unsigned effective_user() { return unsigned(geteuid()); }

long monotonic_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 345678901 ns give 2345; the part below a millisecond is cut off.
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void pause_briefly()
{
    const timespec ten_ms{0, 10 * 1000 * 1000};
    nanosleep(&ten_ms, nullptr);
}

unsigned effective_user_id() { return unsigned(geteuid()); }

long long wall_clock_ns()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string local_time_text(long long ns)
{
    const time_t seconds = time_t(ns / 1000000000LL);
    tm local{};
    char text[32] = "";
    if (localtime_r(&seconds, &local) != nullptr) strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
    return text;
}

std::string user_state_home()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path is passed over, as it would depend on the working folder.
    if (state != nullptr && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state";
    return "";
}
