#include "commands/marking.hpp"

#include "data/mark_words.hpp"
#include "data/users.hpp"
#include "screen/lists.hpp"

void mark_all()
{
    set_mark_bits_everywhere(MARK_ON | MARK_PREVIOUS);  // mark_user on every entry, a word at a time
    refresh_user_list();
}

void clear_marks()
{
    keep_mark_bits_everywhere(MARK_CHANGED);
    refresh_user_list();
}

void mark_previous()
{
    add_mark_bits_where(MARK_PREVIOUS, MARK_ON);
    refresh_user_list();
}
