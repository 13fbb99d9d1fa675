/*
 * Puts the outcome of a Write Users, or of a journal replay at start-up, into the Messages window,
 * and turns a failed write into a fatal cause. The two public reports share the helpers for a
 * replay's leftovers and for a journal left alone. Lines are formatted in local buffers and handed
 * to show_message one at a time, so the order of the calls is the order the operator reads.
 * Nothing is kept here between calls.
 */
#include "screen/write_report.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/fatal_cause.hpp"
#include "screen/layout.hpp"

namespace {

// The cause of a journal that could not be written, in a line that names the file.
void show_journal_failure(int error)
{
    // Holds 30 characters and the final null. The file name with its colon and blank takes 19,
    // which leaves 11 for the cause: "quota full" fits with 10, and a longer strerror text is cut
    // by snprintf.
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
    // Without this a complete write would be headed "0 users not written:".
    if (total == 0) return;
    char line[40];
    std::snprintf(line, sizeof line, "%d user%s not written:", total, total == 1 ? "" : "s");
    show_message(line);
    NotWrittenReason reasons[NOT_WRITTEN_REASONS];
    not_written_reasons(report, reasons);
    int kinds = 0;
    // Adds 1 for a reason that occurred, so this counts the kinds of reason, not the users.
    for (const auto& r : reasons) kinds += r.count > 0;
    for (const auto& r : reasons) {
        if (r.count == 0) continue;
        // A single kind needs no number, as the heading has the total. With gone 1 and locked 2
        // the lines are "gone from USERS.BBS: 1" and "locked elsewhere: 2".
        if (kinds == 1) std::snprintf(line, sizeof line, "%s", r.why);
        else std::snprintf(line, sizeof line, "%s: %d", r.why, r.count);
        show_message(line);
    }
}

namespace {

// A replay's entries not written now, after "Unfinished Write Users redone": those that fit no
// user now, and those the journal keeps for the next write.
void show_replay_left(int other_user, int gone, int kept, int found_by_name, int kept_aside)
{
    char line[40];
    if (found_by_name > 0) {
        std::snprintf(line, sizeof line, "%d found by name", found_by_name);
        show_message(line);
    }
    // Two causes share this line: 1 with another user in place and 2 gone read "3 fit no user
    // now".
    if (other_user + gone > 0) {
        std::snprintf(line, sizeof line, "%d fit no user now", other_user + gone);
        show_message(line);
    }
    if (kept_aside > 0) {
        std::snprintf(line, sizeof line, "%d put in a kept file", kept_aside);
        show_message(line);
    }
    if (kept > 0) {
        std::snprintf(line, sizeof line, "%d kept for the next write", kept);
        show_message(line);
    }
}

void show_left_alone(JournalTrust trust)
{
    show_message("USERS.BBS.journal left alone:");
    show_message(journal_trust_words(trust));
}

}  // namespace

void show_write_report(const UsersWriteReport& report)
{
    // Comes before the early returns below, so a replay that was done is reported even when the
    // write after it was refused.
    if (report.redone) {
        show_message("Unfinished Write Users redone");
        show_replay_left(report.replay.other_user, report.replay.gone, report.journal_kept,
                         report.replay.found_by_name, report.replay.kept_aside);
    }
    if (report.other_format != 0) {
        show_message("USERS.BBS not written:");
        show_message("journal of another version");
        return;
    }
    if (report.journal_error != 0) {
        show_journal_failure(report.journal_error);
        return;
    }
    // Users left unwritten keep their marks and users_dirty: the lines say why instead.
    if (users_not_written(report) == 0) show_message("USERS.BBS Updated");
    else show_users_not_written(report);
    // Reached after a full write and after one that left users out, so the note on the journal
    // follows either result.
    if (!report.without_journal) return;
    show_message("Written without a journal:");
    if (report.folder_refused) show_message("board folder not writable");
    else show_left_alone(report.left_alone);
}

void show_replay(const JournalReplay& replay)
{
    // These checks do not exclude one another: a journal left alone is told even when nothing was
    // found to replay.
    if (replay.left_alone != JournalTrust::trusted) show_left_alone(replay.left_alone);
    if (replay.other_file) {
        show_message("Journal of another USERS.BBS:");
        show_message("not replayed");
    }
    if (!replay.found) return;
    show_message("Unfinished Write Users redone");
    show_replay_left(replay.not_written.other_user, replay.not_written.gone, replay.kept,
                     replay.found_by_name, replay.kept_aside);
}

void note_write_failure(const UsersWriteReport& report, int error_number)
{
    // A short write sets no errno, so 0 goes on in its place and not the text of some earlier
    // error.
    const int why = report.short_write ? 0 : error_number;
    if (report.partly_written)
        note_fatal_cause(report.without_journal ? CAUSE_PARTLY_WRITTEN_NO_JOURNAL : CAUSE_PARTLY_WRITTEN,
                         why);
    else note_fatal_cause(CAUSE_NOT_WRITTEN, why, report.failed_step == UsersWriteReport::SYNC ? 1 : 0);
}
