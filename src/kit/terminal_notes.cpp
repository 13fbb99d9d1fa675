/*
 * Keeps the pointers to the flags of unwritten changes and the function that keeps those changes,
 * both in the shared terminal_notes. The flags are read through their pointers at each question,
 * so the watched variables must outlive the watching. Apart from that, breaks a text into lines
 * for a given width.
 */
#include "kit/terminal_notes.hpp"

void watch_unwritten(const int16_t* first, const int16_t* second)
{
    terminal_notes.unwritten[0] = first;
    terminal_notes.unwritten[1] = second;
}

bool changes_unwritten()
{
    for (const int16_t* flag : terminal_notes.unwritten)
        if (flag != nullptr && *flag != 0) return true;
    return false;
}

std::vector<std::string> wrap_words(const std::string& text, int width)
{
    std::vector<std::string> lines;
    // At width 0 the cutting loop below would remove nothing from a word and never end.
    if (width < 1) return lines;
    const size_t w = size_t(width);
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        at = end;
        if (!line.empty() && line.size() + 1 + word.size() <= w) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // With w = 4, "abcdefghij" gives the lines "abcd" and "efgh"; "ij" stays in line, where a
        // following one-letter word still fits.
        while (word.size() > w) {
            lines.push_back(word.substr(0, w));
            word.erase(0, w);
        }
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void on_ending_keep_unwritten(void (*keep)()) { terminal_notes.keep_unwritten = keep; }

void keep_unwritten_changes()
{
    if (terminal_notes.keep_unwritten != nullptr && changes_unwritten()) terminal_notes.keep_unwritten();
}
