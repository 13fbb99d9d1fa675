/*
 * Builds one PresetList from the preset files: load_presets takes the paths in order, reads each
 * file whole and has parse_presets append to the same list. A line is split into words, its name
 * is tested and its changes go through the batch mode's own parser before it is kept. A line that
 * fails adds a problem and parsing goes on. A name already in the list is not added again, so the
 * order of the paths decides which file wins.
 */
#include "app/presets.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/batch_options.hpp"
#include "data/file_io.hpp"

namespace {

// A presets file larger than this is no list of presets: it is not read.
constexpr std::size_t PRESETS_FILE_MAX = 1 << 20;

bool name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The words of a line as a shell splits them: blanks between, '...' and "..." kept whole; false
// for a quote left open.
bool split_words(const std::string& line, std::vector<std::string>& words)
{
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        if (k >= line.size()) break;
        std::string word;
        // Quoted and bare pieces that touch join into one word: a"b c"d gives "ab cd". A quote of
        // the other kind inside a quoted piece is plain text, and a backslash has no special
        // meaning.
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') {
            const char c = line[k++];
            if (c != '\'' && c != '"') {
                word += c;
                continue;
            }
            const std::size_t close = line.find(c, k);
            if (close == std::string::npos) return false;
            word += line.substr(k, close - k);
            k = close + 1;
        }
        words.push_back(word);
    }
    return true;
}

// The whole of a file through the file seam; false when it cannot be read (or is too large).
bool read_text(const std::string& path, std::string& text)
{
    std::FILE* f = fio_open(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const std::size_t got = fio_read(buffer, 1, sizeof buffer, f);
        text.append(buffer, got);
        // The oversized text stays in `text`, which lets load_presets tell a file that is too
        // large from one that did not open.
        if (text.size() > PRESETS_FILE_MAX) ok = false;
        if (got < sizeof buffer || !ok) break;
    }
    fio_close(f);
    return ok;
}

}  // namespace

std::vector<std::string> preset_paths()
{
    std::string own;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute path counts: a relative or unset XDG_CONFIG_HOME falls through to HOME.
    // With neither, `own` stays empty and load_presets passes over it.
    if (config != nullptr && config[0] == '/') own = std::string(config) + "/ufedit/presets";
    else if (home != nullptr && home[0] == '/') own = std::string(home) + "/.config/ufedit/presets";
    return {own, "/etc/ufedit/presets"};
}

void parse_presets(const std::string& text, const std::string& path, bool utf8, PresetList& into)
{
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Counted before any line is skipped, so blank lines and comments keep the reported
        // numbers in step with the file, starting at 1.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto problem = [&](const std::string& why) {
            into.problems.push_back(path + ":" + std::to_string(number) + ": " + why);
        };
        std::vector<std::string> words;
        if (!split_words(line, words)) {
            problem("a quote is not closed");
            continue;
        }
        if (words.empty() || words[0][0] == '#') continue;
        Preset p;
        p.name = words[0];
        for (char c : p.name)
            if (!name_character(c)) {
                problem("'" + p.name + "' is no preset name (letters, digits, - and _)");
                // A continue here would reach only the next character. The emptied name carries
                // the refusal to the test after the loop, which skips the line.
                p.name.clear();
                break;
            }
        if (p.name.empty()) continue;
        p.words.assign(words.begin() + 1, words.end());
        if (p.words.empty()) {
            problem(p.name + ": no change");
            continue;
        }
        BatchOptions changes;
        std::string error;
        // The parsed `changes` is dropped: the call only proves that the words are valid. The
        // preset keeps the words themselves.
        if (!parse_batch_changes(p.words, utf8, changes, error)) {
            problem(p.name + ": " + error);
            continue;
        }
        // Cuts the changes out of the raw line, so quotes and inner spacing stay as typed. In
        // "validated    --set A1" the name is at 0, `blank` is 9 and `from` is 13.
        const std::size_t blank = line.find_first_of(" \t", line.find(p.name));
        const std::size_t from = line.find_first_not_of(" \t", blank);
        p.changes = from == std::string::npos ? "" : line.substr(from);
        // Tested last, so a faulty line does not take up its name: a later good line may still use
        // it. A repeated name is dropped without a problem.
        if (find_preset(into, p.name) == nullptr) into.presets.push_back(p);
    }
}

PresetList load_presets(bool utf8)
{
    PresetList list;
    for (const std::string& path : preset_paths()) {
        std::string text;
        if (path.empty() || !read_text(path, text)) {
            if (text.size() > PRESETS_FILE_MAX)
                list.problems.push_back(path + ": too large for a presets file");
            continue;
        }
        list.files.push_back(path);
        parse_presets(text, path, utf8, list);
    }
    return list;
}

// The pointer goes into list.presets, so it holds only while the list lives and its vector is not
// changed.
const Preset* find_preset(const PresetList& list, const std::string& name)
{
    for (const Preset& p : list.presets)
        if (p.name == name) return &p;
    return nullptr;
}
