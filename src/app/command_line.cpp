/*
 * Turns the editor's arguments into a CommandLine and carries it out before the editor starts.
 * parse_command_line only reads words; apply_command_line then prints a text and gives an exit
 * status, or sets the read-only mode, enters the folder and returns -1 so that main goes on to
 * start-up. The help, version and usage texts are also what a batch run prints.
 */
#include "app/command_line.hpp"

#include <cstring>

#include "data/disk/files.hpp"
#include "kit/process.hpp"

#ifndef UFEDIT_VERSION
// Has to be a string literal, since version_text joins it to its neighbours at compile time; a
// build that does not define it still compiles.
#define UFEDIT_VERSION "unknown"
#endif

// Options and the folder may come in either order, so "/bbs -r" reads like "-r /bbs". A wrong word
// ends the parse at once, whatever came before it, while help and version wait until every word
// has been read.
CommandLine parse_command_line(const std::vector<std::string>& args)
{
    CommandLine line;
    bool help = false, version = false, options_end = false;
    int folders = 0;
    for (const std::string& arg : args) {
        // Only the first "--" ends the options; a second one fails this test and falls through to
        // the folder branch, as does every later word that starts with a dash.
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && (arg == "-h" || arg == "--help")) {
            help = true;
        } else if (!options_end && arg == "--version") {
            version = true;
        } else if (!options_end && (arg == "-r" || arg == "--read-only")) {
            // Kept in the result only for a RUN; the returns for help, version and errors build a
            // fresh CommandLine without it.
            line.read_only = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            // The size test lets a lone "-" and an empty word pass as folders; anything longer
            // that starts with a dash and was not matched above is refused.
            return {CommandLine::USAGE_ERROR, {}};
        } else {
            // Counted rather than tested through line.dir, because an empty word is also a folder
            // and would leave dir looking as if none had been given.
            if (++folders > 1) return {CommandLine::USAGE_ERROR, {}};
            line.dir = arg;
        }
    }
    // Help wins over version when both are given, and both win over a folder. "-h --bogus" never
    // gets here: the unknown option has already ended the parse as a usage error.
    if (help) return {CommandLine::HELP, {}};
    if (version) return {CommandLine::VERSION, {}};
    // An empty dir means the current folder, so an empty argument, such as an unset shell variable
    // in quotes, would quietly open whatever board is there. It is refused instead.
    if (folders == 1 && line.dir.empty()) return {CommandLine::USAGE_ERROR, {}};
    return line;
}

std::string version_text() { return "ufedit " UFEDIT_VERSION "\n"; }

// Each line ends in its own newline, so callers print the text with fputs and add nothing. A batch
// run prints it after its own line saying what was wrong.
std::string usage_line()
{
    return "usage: ufedit [-r] [DIR] | ufedit -h | ufedit --help | ufedit --version\n"
           "       ufedit [DIR] SELECTION... [CHANGE...] [--list] [--dry-run]\n"
           "  SELECTION: --all | --flag F | --no-flag F | --level N|N-M|N-|-M | --name TEXT\n"
           "  CHANGE:    --set F[,F...] | --reset F[,F...] | --security N|+N|-N\n";
}

// One literal kept by hand: record sizes, flag range, level limit, keys and exit statuses are
// written out here, not taken from the constants the code uses. A change to one of those has to be
// repeated in this text, and in usage_line where the options are concerned.
std::string help_text()
{
    return "ufedit - the Halvorne User Flag Editor\n"
           "\n"
           "usage: ufedit [-r] [DIR]\n"
           "       ufedit -h | --help\n"
           "       ufedit --version\n"
           "       ufedit [DIR] SELECTION... [CHANGE...] [--list] [--dry-run]\n"
           "\n"
           "  -r, --read-only  open both files for reading only: every command works in\n"
           "                   memory, Write Users and Write Flags write nothing, Quit\n"
           "                   never asks; a USERS.BBS the user may only read opens too\n"
           "\n"
           "A full-screen editor of a bulletin board's user file: mark sets of users, set\n"
           "or reset any of the 32 user flags (A1 to D8) on every marked user, set, raise\n"
           "or lower their security level, edit single users and the flag names by hand,\n"
           "and write the changes back in place. Nothing reaches the files until Write\n"
           "Users or Write Flags is chosen.\n"
           "\n"
           "Files, in DIR or else in the current folder:\n"
           "  USERS.BBS   the user file, 158-byte records; must exist and be writable\n"
           "              (readable only, with -r)\n"
           "  FLAGS.BBS   the 32 flag names, 31 bytes each; created when missing\n"
           "  USERS.BBS.journal  the journal of Write Users; it stays, empty, between runs\n"
           "  USERS.BBS.unwritten.*  unwritten changes kept by a hang-up, SIGTERM or a\n"
           "              fatal error, a file of each run's own (where the folder refuses,\n"
           "              in ~/.local/state/ufedit), put back into memory by the next start\n"
           "\n"
           "Keys:\n"
           "  Left, Right, Space, Backspace  move along the menu bar\n"
           "  Up, Down, PgUp, PgDn           move in a pull-down menu or a list\n"
           "  Enter                          choose; Esc goes back\n"
           "  Tab                            toggle a user's mark, cycle a flag's set/reset\n"
           "  x  /  Space or -               set / clear a user's flag (user list)\n"
           "  / or F3                        find a user by name (user list)\n"
           "  Ins, Ctrl+Y                    insert or overwrite, empty a name (flag names)\n"
           "  F1                             the keys of the place you are in\n"
           "  Ctrl+U / Ctrl+R                undo / redo a command or an edit (menus, lists)\n"
           "  Ctrl+L                         repaint the whole screen\n"
           "  Ctrl+Z                         suspend; fg brings the screen back\n"
           "  q or Esc                       leave the notice of a too small terminal\n"
           "The terminal needs at least 80 columns and 25 rows; more rows show more users.\n"
           "\n"
           "Batch mode, with any selection option: no terminal, nothing drawn. The users\n"
           "for whom every condition holds are changed and written as Write Users writes.\n"
           "An option's value follows it as the next word or after '='.\n"
           "  --all                every user\n"
           "  --flag F             flag F set (F: A1 to D8, or a flag's name in FLAGS.BBS)\n"
           "  --no-flag F          flag F clear\n"
           "  --level N|N-M|N-|-M  the level is N, from N to M, at least N, at most M\n"
           "  --name TEXT          the name holds TEXT, letters in either case\n"
           "  --set F[,F...]       set these flags, then\n"
           "  --reset F[,F...]     clear these, then\n"
           "  --security N|+N|-N   make the level N, or raise or lower it by N (0 to 32000)\n"
           "  --list               print each selected user (after the changes): number,\n"
           "                       name, level, flags A to D, separated by tabs\n"
           "  --dry-run            write nothing; list and summary show what would be done\n"
           "A change needs a selection (--all at least). A summary goes to standard error.\n"
           "Example: ufedit /bbs --level 10-20 --set A3 --security 25\n"
           "\n"
           "Exit status:\n"
           "  0  ended through Quit (or help, version); batch: done, or a dry run\n"
           "  1  no usable terminal (\"FATAL ERROR - Invalid vidoe mode\")\n"
           "  2  a wrong command line, or DIR cannot be entered\n"
           "  3  a fatal error, \"Error #101\" to \"Error #108\"; standard error says why\n"
           "  4  batch: some selected users could not be written (the rest were)\n"
           "A hang-up or SIGTERM ends it by that signal, after giving the terminal back\n"
           "and keeping any unwritten changes in a file of its own (see Files above).\n"
           "\n"
           "See ufedit(1) for the whole manual.\n";
}

// Negative is free to mean "go on" because the exit statuses returned here are 0 and 2; main ends
// the program on any result of 0 or more.
int apply_command_line(const CommandLine& line, std::FILE* out, std::FILE* err)
{
    switch (line.action) {
    // Text that was asked for goes to `out` with status 0, while the usage after a mistake goes to
    // `err` with status 2, so redirected output never holds an error.
    case CommandLine::HELP: std::fputs(help_text().c_str(), out); return 0;
    case CommandLine::VERSION: std::fputs(version_text().c_str(), out); return 0;
    case CommandLine::USAGE_ERROR: std::fputs(usage_line().c_str(), err); return 2;
    case CommandLine::RUN: break;
    }
    // Set before this returns to main, and so before start_up runs with the mode already decided.
    file_mode.read_only = line.read_only;
    // enter_folder gives 0 or an error number, and that returned number, not errno, is what the
    // message explains. Without a folder the call is skipped and the run stays where it was
    // started.
    int error_number = line.dir.empty() ? 0 : enter_folder(line.dir.c_str());
    if (error_number != 0) {
        std::fprintf(err, "ufedit: %s: %s\n", line.dir.c_str(), std::strerror(error_number));
        return 2;
    }
    return -1;
}
