#include "screen/reload_view.hpp"

#include <algorithm>
#include <cstring>

#include "data/reload.hpp"
#include "data/users.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/title_counts.hpp"

namespace {

void add_count(std::string& text, int n, const char* what)
{
    if (n == 0) return;
    text += ", " + std::to_string(n) + what;
}

}  // namespace

std::string reload_message(const ReloadReport& r)
{
    if (r.result == ReloadReport::NOTHING_CHANGED) return "Reloaded: nothing changed";
    if (r.result == ReloadReport::FAILED)
        return std::string("Not reloaded: ") + (r.error != 0 ? std::strerror(r.error) : "no whole record");
    std::string text = r.replaced ? "Reloaded new file: " : "Reloaded: ";
    text += std::to_string(r.added) + (r.added == 1 ? " new user, " : " new users, ");
    text += std::to_string(r.changed) + " changed by the board";
    add_count(text, r.moved, " moved");
    add_count(text, r.gone, " gone");
    if (r.lost_changes != 0)
        text += ", " + std::to_string(r.lost_changes) +
                (r.lost_kept ? " changed kept apart" : " changes dropped");
    if (r.history_dropped) text += "; undo cleared";
    return text;
}

void reload_key()
{
    const int before = lists.current_user;
    const ReloadReport r = reload_users(before);
    if (r.result == ReloadReport::RELOADED) {
        lists.current_user = r.followed >= 0 ? r.followed : std::min(before, users.last_user);
        if (lists.current_user < 0) lists.current_user = 0;
        fit_user_view();
        refresh_user_list();
    }
    refresh_title_counts();
    // The notice may come while a menu stands over Messages: those windows go back above it.
    int above[MAX_WINDOWS];
    const int count = wn_above(layout.message_window, above);
    show_message(reload_message(r).c_str());
    for (int i = 0; i < count; ++i) wn_activate(above[i]);
}

bool watch_users_file()
{
    if (!users_watch_check()) return false;
    refresh_title_counts();
    return true;
}
