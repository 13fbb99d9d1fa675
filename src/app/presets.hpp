#pragma once
// Presets: named sets of changes in the batch mode's own words, one a line, in the operator's
// $XDG_CONFIG_HOME/ufedit/presets (else ~/.config/ufedit/presets), then /etc/ufedit/presets:
//
//     # name       changes, as the batch mode writes them
//     validated    --set A1,A2 --reset D8 --security 20
//
// Names are letters, digits, '-' and '_'; a preset holds only changes (--set, --reset,
// --security). A name given twice is the first one's; a line that does not parse is named with
// its file and line, and the others still work.
#include <string>
#include <vector>

struct Preset {
    std::string name;
    std::string changes;             // the line's words as written
    std::vector<std::string> words;  // split as a shell would, quotes taken out
};

struct PresetList {
    std::vector<Preset> presets;
    std::vector<std::string> problems;  // "FILE:LINE: what is wrong"
    std::vector<std::string> files;     // the files read
};

// The preset files, the operator's first; an empty path where it is not known.
std::vector<std::string> preset_paths();
// Reads the preset files. `utf8`: the encoding of flag names in them, as the terminal's.
PresetList load_presets(bool utf8);
// The presets of one file's text, as `path` names it in problems.
void parse_presets(const std::string& text, const std::string& path, bool utf8, PresetList& into);
// The preset of that name; null when none.
const Preset* find_preset(const PresetList& list, const std::string& name);
