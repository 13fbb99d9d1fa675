#pragma once
// The command line: read before anything touches the terminal or a file.
#include <cstdio>
#include <string>
#include <vector>

struct CommandLine {
    enum Action { RUN, HELP, VERSION, USAGE_ERROR };
    Action action = RUN;
    std::string dir;         // the board's folder; empty: the current one
    bool read_only = false;  // -r, --read-only: both files opened for reading only, nothing written
    std::string error;       // USAGE_ERROR: what was wrong, naming the word
};

// Reads the arguments after the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string help_text();
std::string version_text();
std::string usage_line();

// Carries out what the command line asks before the editor starts: prints help, version or usage,
// or enters the board's folder and takes the read-only mode. Returns the exit status to end with,
// or -1 to start the editor.
int apply_command_line(const CommandLine& line, std::FILE* out, std::FILE* err);
