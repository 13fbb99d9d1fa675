#pragma once
// The front both command lines share, the editor's and the batch run's: "--" ends the options,
// -h and --help, --version, -r and --read-only, and the board's folder, read alike by both.
#include <string>
#include <string_view>

struct CommandFront {
    bool help = false, version = false, read_only = false;
    bool options_end = false;  // "--" was given: every word after it is a folder
    int folders = 0;
    std::string dir;  // the board's folder; empty: the current one
};

enum class FrontWord {
    taken,   // one of the front's words, now in the front
    option,  // an option before "--" the front does not know: the caller's, or unknown
    folder,  // any other word: a folder, for take_folder
};

FrontWord read_front_word(CommandFront& front, const std::string& arg);
// Takes `arg` as the folder; false with `error` set when a folder was given already.
bool take_folder(CommandFront& front, const std::string& arg, std::string& error);

std::string quoted(std::string_view word);
std::string unknown_option(std::string_view arg);
