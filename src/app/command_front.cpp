/*
 * Sorts one command-line word at a time into the shared front, an option for the caller, or a
 * folder. The caller passes each folder word on to take_folder, which counts them and refuses a
 * second.
 */
#include "app/command_front.hpp"

FrontWord read_front_word(CommandFront& front, const std::string& arg)
{
    // After "--" even "-r" is a folder; before it, a lone "-" is one too.
    if (front.options_end) return FrontWord::folder;
    if (arg == "--") front.options_end = true;
    else if (arg == "-h" || arg == "--help") front.help = true;
    else if (arg == "--version") front.version = true;
    else if (arg == "-r" || arg == "--read-only") front.read_only = true;
    else if (arg.size() > 1 && arg[0] == '-') return FrontWord::option;
    else return FrontWord::folder;
    return FrontWord::taken;
}

bool take_folder(CommandFront& front, const std::string& arg, std::string& error)
{
    if (++front.folders > 1) {
        error = "one folder at most: " + quoted(front.dir) + " and " + quoted(arg);
        return false;
    }
    front.dir = arg;
    return true;
}

std::string quoted(std::string_view word)
{
    std::string out;
    out.reserve(word.size() + 2);
    out += '\'';
    out += word;
    out += '\'';
    return out;
}

std::string unknown_option(std::string_view arg) { return "unknown option " + quoted(arg); }
