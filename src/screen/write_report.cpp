#include "screen/write_report.hpp"

#include <cstdio>

#include "screen/layout.hpp"

void show_users_not_written(const UsersWriteReport& report)
{
    const int total = users_not_written(report);
    if (total == 0) return;
    char line[40];
    std::snprintf(line, sizeof line, "%d user%s not written:", total, total == 1 ? "" : "s");
    show_message(line);
    const struct {
        int count;
        const char* why;
    } reasons[] = {
        {report.replaced, "USERS.BBS was replaced"},
        {report.other_user, "another user there now"},
        {report.gone, "gone from USERS.BBS"},
        {report.locked, "locked elsewhere"},
    };
    int kinds = 0;
    for (const auto& r : reasons) kinds += r.count > 0;
    for (const auto& r : reasons) {
        if (r.count == 0) continue;
        if (kinds == 1) std::snprintf(line, sizeof line, "%s", r.why);
        else std::snprintf(line, sizeof line, "%s: %d", r.why, r.count);
        show_message(line);
    }
}

void show_write_without_journal(const UsersWriteReport& report)
{
    if (!report.without_journal) return;
    show_message("Written without a journal:");
    show_message("board folder not writable");
}

void show_write_redone(const UsersWriteReport& report)
{
    show_message("Unfinished Write Users redone");
    show_users_not_written(report);
}
