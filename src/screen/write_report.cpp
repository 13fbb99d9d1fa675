/*
 * Turns the results of a write or a journal replay into short lines, sent one by one to
 * show_message. Both entry points, after a Write Users and at start-up, share
 * show_users_not_written for the users left out, which prints nothing when there are none. A
 * journal that could not be written ends the report early, so no line of success can follow it.
 */
#include "screen/write_report.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/layout.hpp"

namespace {

// The cause of a journal that could not be written, in a line that names the file.
void show_journal_failure(int error)
{
    // Holds 30 characters and the ending zero. The file name and colon take 19 of them, leaving 11
    // for the cause: "quota full" fits, "out of memory" would not and so stands without the name,
    // and a longer strerror text is cut by snprintf.
    char line[31];
    if (error == ENOMEM) std::snprintf(line, sizeof line, "out of memory");
    else
        std::snprintf(line, sizeof line, "USERS.BBS.journal: %s",
                      error == ENOSPC   ? "disk full"
                      : error == EDQUOT ? "quota full"
                      : error == EIO    ? "I/O error"
                                        : std::strerror(error));
    show_message("USERS.BBS not written:");
    show_message(line);
}

}  // namespace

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
    // The kinds are counted before any line is printed, because the form of each line depends on
    // whether there is one reason or several.
    int kinds = 0;
    for (const auto& r : reasons) kinds += r.count > 0;
    for (const auto& r : reasons) {
        if (r.count == 0) continue;
        if (kinds == 1) std::snprintf(line, sizeof line, "%s", r.why);
        else std::snprintf(line, sizeof line, "%s: %d", r.why, r.count);
        show_message(line);
    }
}

void show_write_report(const UsersWriteReport& report)
{
    if (report.redone) show_message("Unfinished Write Users redone");
    if (report.journal_error != 0) {
        show_journal_failure(report.journal_error);
        return;
    }
    // Users left unwritten keep their marks and users_dirty: the lines say why instead.
    if (users_not_written(report) == 0) show_message("USERS.BBS Updated");
    else show_users_not_written(report);
    if (!report.without_journal) return;
    show_message("Written without a journal:");
    show_message(report.folder_refused ? "board folder not writable" : "USERS.BBS.journal left alone");
}

void show_replay(const JournalReplay& replay)
{
    if (replay.left_alone != JournalTrust::trusted) {
        show_message("USERS.BBS.journal left alone:");
        show_message(journal_trust_words(replay.left_alone));
    }
    if (replay.other_file) {
        show_message("Journal of another USERS.BBS:");
        show_message("not replayed");
    }
    if (!replay.found) return;
    show_message("Unfinished Write Users redone");
    show_users_not_written(replay.not_written);
}
