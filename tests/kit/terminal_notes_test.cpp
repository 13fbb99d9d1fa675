#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kit/terminal_notes.hpp"

namespace {

std::vector<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The small-terminal notice's paragraphs at widths from a phone-sized window to one column short
// of the screen: every line fits, every word stands whole on one line and in order, and no line
// ends early while the next line's first word would still have fitted after it.
TEST(WrapWords, BreaksOnlyBetweenWordsAndFillsEachLine)
{
    const std::string texts[] = {
        "This screen needs a terminal of 80x25; this one is 40x10.",
        "Please enlarge the window.",
        "Unwritten changes are kept; only enlarging the window goes on.",
        "Or press q or Esc to quit.",
        "  blanks   between  and around  ",
    };
    for (int width : {12, 20, 26, 40, 57, 79}) {
        for (const std::string& text : texts) {
            std::vector<std::string> lines = wrap_words(text, width);
            std::vector<std::string> read_back;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                EXPECT_LE(line.size(), size_t(width)) << width << ":\n" << joined(lines);
                EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ')
                    << "line " << i << " at " << width << ":\n"
                    << joined(lines);
                for (const std::string& w : words_of(line)) read_back.push_back(w);
                if (i + 1 < lines.size()) {
                    std::string next = words_of(lines[i + 1]).front();
                    EXPECT_GT(line.size() + 1 + next.size(), size_t(width))
                        << "\"" << next << "\" fits after line " << i << " at " << width << ":\n"
                        << joined(lines);
                }
            }
            EXPECT_EQ(read_back, words_of(text)) << width << ":\n" << joined(lines);
        }
    }
}

// A word wider than the terminal is the only thing cut: into full-width pieces, the rest going on
// with the words after it.
TEST(WrapWords, CutsOnlyAWordWiderThanTheLine)
{
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"a abcdefghij b", 4, {"a", "abcd", "efgh", "ij b"}},
        {"abcdefgh", 4, {"abcd", "efgh"}},
        {"80x25; is", 1, {"8", "0", "x", "2", "5", ";", "i", "s"}},
        {"fits exactly", 12, {"fits exactly"}},
        {"fits exactly", 11, {"fits", "exactly"}},
        {"", 10, {}},
        {"   ", 10, {}},
        {"any", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << "\"" << c.text << "\" at " << c.width;
}

}  // namespace
