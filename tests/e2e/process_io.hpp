#pragma once
// What the kernel counts of a process's input and output (/proc/PID/io): the number of write
// calls tells whether a frame reached the terminal in one write, without tracing the process.
#include <sys/types.h>

#include <fstream>
#include <string>

namespace e2e {

// Write system calls the process has made so far; -1 when the count cannot be read.
inline long write_calls(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("syscw:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace e2e
