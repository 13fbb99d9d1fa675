#include "commands/marking.hpp"

#include "data/users.hpp"
#include "screen/lists.hpp"

void mark_all()
{
    for (int i = 0; i <= users.last_user; ++i) mark_user(i);
    refresh_user_list();
}

void clear_marks()
{
    for (int i = 0; i <= users.last_user; ++i) users.mark_table[i] &= MARK_CHANGED;
    refresh_user_list();
}

void mark_previous()
{
    for (int i = 0; i <= users.last_user; ++i)
        if (users.mark_table[i] & MARK_PREVIOUS) users.mark_table[i] |= MARK_ON;
    refresh_user_list();
}
