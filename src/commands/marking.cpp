#include "commands/marking.hpp"

#include "data/history.hpp"
#include "data/mark_words.hpp"
#include "data/users.hpp"
#include "screen/lists.hpp"

namespace {

// The history step of a change to every mark byte: each entry the change alters, before the
// change is made a word at a time.
template <class Change>
void note_every_mark(const char* name, Change change)
{
    history_begin(name, ENTRY_MARKS);
    const uint8_t* marks = users.mark_table;
    for (int i = 0; i <= users.last_user; ++i) {
        const uint8_t before = marks[i];
        const uint8_t after = change(before);
        if (after != before) history_note_marks(i, before, after);
    }
}

}  // namespace

void mark_all()
{
    note_every_mark("Mark All Users", [](uint8_t m) { return uint8_t(m | MARK_ON | MARK_PREVIOUS); });
    set_mark_bits_everywhere(MARK_ON | MARK_PREVIOUS);  // mark_user on every entry, a word at a time
    history_end();
    refresh_user_list();
}

void clear_marks()
{
    note_every_mark("Clear Marks", [](uint8_t m) { return uint8_t(m & MARK_CHANGED); });
    keep_mark_bits_everywhere(MARK_CHANGED);
    history_end();
    refresh_user_list();
}

void mark_previous()
{
    note_every_mark("Mark Previous", [](uint8_t m) { return uint8_t(m & MARK_PREVIOUS ? m | MARK_ON : m); });
    add_mark_bits_where(MARK_PREVIOUS, MARK_ON);
    history_end();
    refresh_user_list();
}
