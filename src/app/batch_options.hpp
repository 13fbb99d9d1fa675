#pragma once
// The command line of a batch run: which users to select, what to change in them, and what to
// print. Read before anything touches a file; flag names are looked up once FLAGS.BBS is read.
#include <string>
#include <vector>

#include "commands/update_security.hpp"
#include "data/table/flags.hpp"

// A flag as the command line names it: a label (A1 to D8, either case), resolved at once, or a
// name of FLAGS.BBS, resolved by resolve_flag_names.
struct FlagWord {
    std::string option;  // the option that named it, for messages
    std::string typed;   // as given, trailing blanks dropped
    std::string word;    // the same in code page 437
    int flag = -1;       // 0..31 once known
};

// The stored level lies from `low` to `high`, both included.
struct LevelRange {
    int low = 0, high = 0;
};

struct BatchOptions {
    enum Action { RUN, HELP, VERSION, USAGE_ERROR };
    Action action = RUN;
    std::string error;  // what is wrong, for USAGE_ERROR
    std::string dir;    // the board's folder; empty: the current one

    // Selection: every condition must hold.
    bool all = false;
    std::vector<FlagWord> flag_set, flag_clear;  // --flag, --no-flag
    std::vector<LevelRange> levels;              // --level
    std::vector<std::string> names;              // --name, in code page 437

    // Changes, in this order: set, reset, security.
    std::vector<FlagWord> set, reset;
    bool security_given = false;
    SecurityEntry security{false, false, 0};

    bool list = false;
    bool dry_run = false;
    bool read_only = false;  // -r: allowed only where nothing is written
};

// Whether the arguments ask for a batch run: some option before "--" is one of its own.
bool batch_requested(const std::vector<std::string>& args);
// Reads the arguments after the program name. `utf8`: the terminal's encoding, in which --name
// and flag names are given.
BatchOptions parse_batch_options(const std::vector<std::string>& args, bool utf8);

bool batch_changes(const BatchOptions& options);
// Whether some flag is named by name, so that FLAGS.BBS has to be read.
bool needs_flag_names(const BatchOptions& options);
// Puts the flags named by name to their numbers from `names` (FLAGS.BBS as read, or null when
// there is none). False with `error` set for a name no flag has, or more than one.
bool resolve_flag_names(BatchOptions& options, const char (*names)[FLAG_NAME_SIZE], std::string& error);
