/*
 * Runs a re-read of the user file and reports it. reload_key hands the cursor's index to
 * reload_users, places the cursor and view by the report that comes back, redraws, and then writes
 * the report as wrapped lines in the Messages window. watch_users_file only checks the file and
 * refreshes the title counts.
 */
#include "screen/reload_view.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/disk/reload.hpp"
#include "data/table/users.hpp"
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

// The Messages window's line holds this many characters after its indent: a longer text goes on
// as many lines as it needs, broken at blanks.
constexpr std::size_t MESSAGE_LINE = 30;

// Breaks before the word that would pass the limit: "Reloaded: 2 new users, 5" is 24 characters
// and " changed" would make 32, so "changed" starts the next line. A single word longer than the
// limit is kept whole on its own line.
std::vector<std::string> message_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t blank = text.find(' ', at);
        if (blank == std::string::npos) blank = text.size();
        const std::string word = text.substr(at, blank - at);
        at = blank + 1;
        if (!line.empty() && line.size() + 1 + word.size() > MESSAGE_LINE) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// Added and changed users are named even at zero; the later counts appear only when they are not.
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
        // The cursor follows its user to the new index; if `followed` is negative it keeps its old
        // index, cut to the last user. An empty list has last_user -1, hence the floor of 0 below.
        lists.current_user = r.followed >= 0 ? r.followed : std::min(before, users.last_user);
        if (lists.current_user < 0) lists.current_user = 0;
        // The fit comes before the redraw, because the new cursor or a shorter list may lie
        // outside the old view.
        fit_user_view();
        refresh_user_list();
    }
    refresh_title_counts();
    // The notice may come while a menu stands over Messages: those windows go back above it.
    int above[MAX_WINDOWS];
    const int count = wn_above(layout.message_window, above);
    for (const std::string& line : message_lines(reload_message(r))) show_message(line.c_str());
    for (int i = 0; i < count; ++i) wn_activate(above[i]);
}

bool watch_users_file()
{
    if (!users_watch_check()) return false;
    refresh_title_counts();
    return true;
}
