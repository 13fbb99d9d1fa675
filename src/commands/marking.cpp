#include "commands/marking.hpp"

#include <algorithm>
#include <cstring>

#include "data/history/history.hpp"
#include "data/table/mark_words.hpp"
#include "data/table/users.hpp"
#include "screen/lists.hpp"

namespace {

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ULL;

// The history step of a change to every mark byte: each entry the change alters, before the
// change is made a word at a time. `word_stays` tells of eight entries at once that none changes.
template <class Change, class WordStays>
void note_every_mark(const char* name, Change change, WordStays word_stays)
{
    history_begin(name, ENTRY_MARKS);
    const uint8_t* marks = users.mark_table;
    const int end = users.last_user + 1;
    for (int i = 0; i < end;) {
        if (i + 8 <= end) {
            uint64_t word;
            std::memcpy(&word, marks + i, sizeof word);
            if (word_stays(word)) {
                i += 8;
                continue;
            }
        }
        for (const int stop = std::min(i + 8, end); i < stop; ++i) {
            const uint8_t before = marks[i];
            const uint8_t after = change(before);
            if (after != before) history_note_marks(i, before, after);
        }
    }
}

}  // namespace

void mark_all()
{
    constexpr uint64_t BOTH = EVERY_BYTE * (MARK_ON | MARK_PREVIOUS);
    note_every_mark(
        "Mark All Users", [](uint8_t m) { return uint8_t(m | MARK_ON | MARK_PREVIOUS); },
        [](uint64_t w) { return (w & BOTH) == BOTH; });
    set_mark_bits_everywhere(MARK_ON | MARK_PREVIOUS);  // mark_user on every entry, a word at a time
    history_end();
    refresh_user_list();
}

void clear_marks()
{
    constexpr uint64_t BOTH = EVERY_BYTE * (MARK_ON | MARK_PREVIOUS);
    note_every_mark(
        "Clear Marks", [](uint8_t m) { return uint8_t(m & MARK_CHANGED); },
        [](uint64_t w) { return (w & BOTH) == 0; });
    keep_mark_bits_everywhere(MARK_CHANGED);
    history_end();
    refresh_user_list();
}

void mark_previous()
{
    // An entry changes where MARK_PREVIOUS (bit 2) is set and MARK_ON (bit 0) is not.
    note_every_mark(
        "Mark Previous", [](uint8_t m) { return uint8_t(m & MARK_PREVIOUS ? m | MARK_ON : m); },
        [](uint64_t w) { return ((w >> 2) & ~w & EVERY_BYTE) == 0; });
    add_mark_bits_where(MARK_PREVIOUS, MARK_ON);
    history_end();
    refresh_user_list();
}
