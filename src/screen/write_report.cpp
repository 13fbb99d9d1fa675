#include "screen/write_report.hpp"

#include <cstdio>

#include "screen/layout.hpp"

void not_written_reasons(const UsersWriteReport& report, NotWrittenReason reasons[NOT_WRITTEN_REASONS])
{
    reasons[0] = {report.replaced, "USERS.BBS was replaced"};
    reasons[1] = {report.other_user, "another user there now"};
    reasons[2] = {report.gone, "gone from USERS.BBS"};
    reasons[3] = {report.locked, "locked elsewhere"};
}

void show_users_not_written(const UsersWriteReport& report)
{
    const int total = users_not_written(report);
    if (total == 0) return;
    char line[40];
    std::snprintf(line, sizeof line, "%d user%s not written:", total, total == 1 ? "" : "s");
    show_message(line);
    NotWrittenReason reasons[NOT_WRITTEN_REASONS];
    not_written_reasons(report, reasons);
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
