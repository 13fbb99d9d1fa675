#include "app/batch_run.hpp"

#include <cerrno>
#include <cstring>

#include "app/board_tables.hpp"
#include "app/command_line.hpp"
#include "data/disk/board_share.hpp"
#include "data/disk/files.hpp"
#include "data/disk/write_tables.hpp"
#include "data/disk/write_users.hpp"
#include "data/file_io.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "editors/find_user.hpp"
#include "kit/cp437.hpp"
#include "kit/process.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/write_report.hpp"

namespace {

std::string folder_name()
{
    const std::string path = working_folder();
    return path.empty() ? "the current folder" : path;
}

void say(std::FILE* err, const std::string& line) { std::fputs(("ufedit: " + line + "\n").c_str(), err); }

int usage_error(std::FILE* err, const std::string& why)
{
    say(err, why);
    std::fputs(usage_line().c_str(), err);
    return BATCH_USAGE_ERROR;
}

// A numbered file error, explained as the editor explains it; a cause not noted takes errno.
int file_error(std::FILE* err, int code)
{
    // errno is taken only when no cause was noted, so a caller must get here before another call
    // can change it.
    FatalCause cause = fatal_cause;
    if (cause.kind == CAUSE_UNKNOWN) cause.error_number = errno;
    say(err, "error " + std::to_string(code) + ": " + fatal_explanation(code, cause, folder_name()));
    return BATCH_FILE_ERROR;
}

// FLAGS.BBS read only for the names asked for, never created; a board without one has no names.
int resolve_names(BatchOptions& options, std::FILE* err)
{
    // Labels have their numbers already, so a run that uses only those does not need FLAGS.BBS at
    // all.
    if (!needs_flag_names(options)) return BATCH_DONE;
    const char(*names)[FLAG_NAME_SIZE] = nullptr;
    errno = 0;
    if (open_flags_file_for_reading()) {
        errno = 0;
        const int read = load_flag_names(0, flags.flag_names, FLAG_COUNT);
        // Kept before fio_close, which may set errno itself.
        const int read_error = errno;
        fio_close(flags.flags_file);
        flags.flags_file = nullptr;
        if (read != FLAG_COUNT) {
            note_fatal_cause(CAUSE_SHORT_READ, read_error, read < 0 ? 0 : read, FLAG_COUNT);
            return file_error(err, 106);
        }
        names = flags.flag_names;
    } else if (errno != ENOENT) {
        say(err, "cannot open FLAGS.BBS in " + folder_name() + " for reading: " + std::strerror(errno));
        return BATCH_FILE_ERROR;
    }
    std::string why;
    return resolve_flag_names(options, names, why) ? BATCH_DONE : usage_error(err, why);
}

bool flag_on(int i, int flag) { return (flag_byte(i, flag / 8) >> (flag % 8) & 1) != 0; }

// Repeated conditions must all hold too: "--level 10-50 --level 40-90" selects only 40 to 50. With
// no condition each user passes, which is how "--all" works; given beside a condition, "--all"
// widens nothing.
bool selected(const BatchOptions& o, int i)
{
    const int level = security_level(i);
    for (const LevelRange& r : o.levels)
        if (level < r.low || level > r.high) return false;
    for (const FlagWord& w : o.flag_set)
        if (!flag_on(i, w.flag)) return false;
    for (const FlagWord& w : o.flag_clear)
        if (flag_on(i, w.flag)) return false;
    for (const std::string& text : o.names)
        if (find_user_in(users.user_table, i, i, text) != i) return false;
    return true;
}

// Whether the changes asked for would change user i's flags or level (the file as just read).
bool changes_user(const BatchOptions& o, const FlagChange& change, bool flags_asked, int i)
{
    // Works out the result without storing it: setting a flag that is already on, or a level the
    // user already has, counts as no change.
    if (flags_asked)
        for (int g = 0; g < FLAG_GROUPS; ++g)
            if (uint8_t((flag_byte(i, g) & change.keep[g]) | change.set[g]) != flag_byte(i, g)) return true;
    return o.security_given && level_after_entry(o.security, security_level(i)) != security_level(i);
}

struct Outcome {
    int selected = 0, changed = 0;
    std::vector<uint64_t> chosen;        // a bit per user: selected
    std::vector<uint64_t> changed_bits;  // a bit per user: changed by this run
};

// Selects the users and makes the changes in memory through the setters, so that the write
// takes them as the operator's own; a user whose bytes end as they were is not changed.
Outcome select_and_change(const BatchOptions& o)
{
    Outcome result;
    result.chosen.assign(std::size_t(users.last_user + 1 + 63) / 64, 0);
    result.changed_bits.assign(result.chosen.size(), 0);
    const FlagChange flags_change = flag_change_of(o);
    const bool flags_asked = !o.set.empty() || !o.reset.empty();
    for (int i = 0; i <= users.last_user; ++i) {
        if (!selected(o, i)) continue;
        result.chosen[std::size_t(i) / 64] |= uint64_t(1) << (i % 64);
        ++result.selected;
        // A user already as asked is not made due: nothing of it is written.
        if (!changes_user(o, flags_change, flags_asked, i)) continue;
        if (flags_asked) apply_flag_masks(i, flags_change.keep, flags_change.set);
        if (o.security_given) set_security_level(i, level_after_entry(o.security, security_level(i)));
        result.changed_bits[std::size_t(i) / 64] |= uint64_t(1) << (i % 64);
        ++result.changed;
    }
    return result;
}

// The words of a journal left alone, with the format of one of another version.
std::string left_alone_words(JournalTrust trust, char format)
{
    std::string words = journal_trust_words(trust);
    if (trust == JournalTrust::other_format)
        words +=
            std::string(" (UFEDJRN") + format + "): finish it with the version that made it, or remove it";
    return words;
}

int write_changes(std::FILE* err, UsersWriteReport& report)
{
    fatal_cause = {};
    const UsersWrite result = write_due_users();
    report = result.report;
    if (result.end == WriteEnd::settled) {
        if (report.other_format != 0) {
            say(err, "USERS.BBS not written: USERS.BBS.journal left alone: " +
                         left_alone_words(JournalTrust::other_format, report.other_format));
            return BATCH_FILE_ERROR;
        }
        if (report.journal_error == 0) return BATCH_DONE;
        // The journal could not be written: nothing was, every change is left as it was.
        const int error = report.journal_error;
        say(err, std::string("USERS.BBS not written: USERS.BBS.journal: ") +
                     (error == ENOSPC ? "disk full" : std::strerror(error)));
        return BATCH_FILE_ERROR;
    }
    note_write_failure(report, report.error);
    const int status = file_error(err, 108);
    return report.partly_written ? BATCH_PARTLY_WRITTEN : status;
}

void say_not_written(std::FILE* err, const UsersWriteReport& report)
{
    NotWrittenReason reasons[NOT_WRITTEN_REASONS];
    not_written_reasons(report, reasons);
    for (const NotWrittenReason& r : reasons)
        if (r.count > 0) say(err, "  " + std::string(r.why) + ": " + std::to_string(r.count));
}

// The entries of a replayed journal that were not written: those that fit no user now, and
// those the journal keeps for the next write (by reason).
void say_replay_left(std::FILE* err, const UsersWriteReport& left, int kept, int found_by_name,
                     int kept_aside)
{
    if (found_by_name > 0)
        say(err, "  of it, " + std::to_string(found_by_name) +
                     " found by name at another record and written there");
    if (left.other_user + left.gone > 0) {
        UsersWriteReport dropped;
        dropped.other_user = left.other_user;
        dropped.gone = left.gone;
        say(err, "  of it, " + std::to_string(left.other_user + left.gone) + " fit no user now:");
        say_not_written(err, dropped);
    }
    if (kept_aside > 0)
        say(err,
            "  " + std::to_string(kept_aside) + " put in a kept file: the next start looks for them by name");
    if (kept > 0) {
        UsersWriteReport staying;
        staying.locked = left.locked;
        staying.replaced = left.replaced;
        say(err, "USERS.BBS.journal keeps " + std::to_string(kept) + " user" + (kept == 1 ? "" : "s") +
                     " for the next write:");
        say_not_written(err, staying);
    }
}

// A Write Users cut off by a crash is finished once the records are loaded, as at start-up: what
// it cannot write now stays in the journal, which this run's write tries again.
int finish_cut_off_write(std::FILE* err, JournalReplay& replay)
{
    errno = 0;
    if (!replay_journal(replay)) {
        note_fatal_cause(CAUSE_REPLAY, errno);
        return file_error(err, 108);
    }
    if (replay.left_alone != JournalTrust::trusted)
        say(err, "USERS.BBS.journal left alone: " + left_alone_words(replay.left_alone, replay.other_format));
    if (replay.other_file) say(err, "journal of another USERS.BBS: not replayed");
    if (replay.found) {
        say(err, "an unfinished Write Users was redone first");
        // What the journal keeps is said after this run's write, which tries it again.
        say_replay_left(err, replay.not_written, 0, replay.found_by_name, replay.kept_aside);
    }
    return BATCH_DONE;
}

int print_list(const Outcome& outcome, bool utf8, std::FILE* out, std::FILE* err)
{
    std::string text;
    for (int i = 0; i <= users.last_user; ++i) {
        if ((outcome.chosen[std::size_t(i) / 64] >> (i % 64) & 1) == 0) continue;
        text += batch_list_line(i, utf8);
        if (text.size() >= 1 << 16) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
    // The results of fwrite need no check of their own: the stream's error mark stays set, so
    // ferror finds an earlier failure, and fflush brings out one still waiting in the buffer.
    if (std::fflush(out) == 0 && !std::ferror(out)) return BATCH_DONE;
    say(err, std::string("cannot write the list: ") + std::strerror(errno));
    return BATCH_FILE_ERROR;
}

// Builds for example "3 of 120 users selected, 2 changed, 1 written, 1 not written:". The colon
// leads into the reasons, which run_on_board prints next through say_not_written.
std::string summary(const BatchOptions& o, const Outcome& outcome, int not_written)
{
    std::string line = std::to_string(outcome.selected) + " of " + std::to_string(users.last_user + 1) +
                       " user" + (users.last_user == 0 ? "" : "s") + " selected";
    if (!batch_changes(o)) return line;
    line += ", " + std::to_string(outcome.changed) + " changed";
    if (o.dry_run) return line + ", not written (dry run)";
    if (outcome.changed == 0) return line + ", nothing to write";
    if (not_written == 0) return line + ", written";
    return line + ", " + std::to_string(outcome.changed - not_written) + " written, " +
           std::to_string(not_written) + " not written:";
}

// How many of the users this run changed are still due after its write: what it left unwritten.
int own_not_written(const Outcome& outcome)
{
    int n = 0;
    for (int i = 0; i <= users.last_user; ++i)
        if ((outcome.changed_bits[std::size_t(i) / 64] >> (i % 64) & 1) != 0)
            n += (users.mark_table[i] & (MARK_ON | MARK_CHANGED)) != 0;
    return n;
}

int run_on_board(BatchOptions& o, bool utf8, std::FILE* out, std::FILE* err)
{
    fatal_cause = {};
    if (const int status = resolve_names(o, err)) return status;
    const bool writing = batch_changes(o) && !o.dry_run;
    errno = 0;
    if (!(writing ? open_users_file() : open_users_file_for_reading())) {
        const int error = errno;
        note_fatal_cause(open_cause(error, writing ? CAUSE_OPEN : CAUSE_OPEN_FOR_READING), error);
        return file_error(err, 101);
    }
    // Taking part in the share like the editor, so that another ufedit knows not to remove the
    // journal under this run's write.
    if (writing) other_ufedit_open();
    if (const int code = allocate_board_tables(writing, false)) return file_error(err, code);
    if (const int code = load_board_users()) return file_error(err, code);
    JournalReplay replay;
    if (writing)
        if (const int status = finish_cut_off_write(err, replay)) return status;
    const bool redone_at_start = replay.found;

    const Outcome outcome = select_and_change(o);
    int not_written = 0;
    bool wrote = false;
    UsersWriteReport report;
    if (writing && users.users_dirty) {
        if (const int status = write_changes(err, report)) return status;
        wrote = true;
        not_written = own_not_written(outcome);
    }
    // The list follows the write: after a write that went in, a list that cannot be written
    // does not make the run look as if nothing had been written.
    const int listed = o.list ? print_list(outcome, utf8, out, err) : BATCH_DONE;
    if (listed != BATCH_DONE && wrote && outcome.changed > not_written)
        say(err, "the changes were written: do not run it again");
    if (wrote && report.redone && !redone_at_start) say(err, "an unfinished Write Users was redone first");
    if (wrote) {
        UsersWriteReport left;
        left.other_user = report.replay.other_user;
        left.gone = report.replay.gone;
        left.locked = report.replay.locked;
        left.replaced = report.replay.replaced;
        const bool new_replay = report.redone && !redone_at_start;
        if (!new_replay) left.other_user = left.gone = 0;
        say_replay_left(err, left, report.journal_kept, new_replay ? report.replay.found_by_name : 0,
                        new_replay ? report.replay.kept_aside : 0);
    } else if (replay.kept > 0) {
        UsersWriteReport staying;
        staying.locked = replay.not_written.locked;
        staying.replaced = replay.not_written.replaced;
        say_replay_left(err, staying, replay.kept, 0, 0);
    }
    say(err, summary(o, outcome, not_written));
    if (not_written > 0) say_not_written(err, report);
    if (wrote && report.without_journal)
        say(err, report.folder_refused ? "written without a journal: the board folder is not writable"
                                       : "written without a journal: USERS.BBS.journal left alone: " +
                                             left_alone_words(report.left_alone, 0));
    if (listed != BATCH_DONE && !(wrote && outcome.changed > not_written)) return listed;
    return not_written > 0 ? BATCH_NOT_ALL_WRITTEN : BATCH_DONE;
}

}  // namespace

// Fields are parted by tabs: the number counted from 1 (record 0 is user 1), the name, the level,
// then one field of bits for each flag group.
std::string batch_list_line(int i, bool utf8)
{
    std::string line = std::to_string(i + 1) + '\t';
    const uint8_t* name = user_record_at(i) + NAME_OFFSET;
    const int length = user_name_length(i, NAME_HELD_MAX);
    for (int k = 0; k < length; ++k) append_cp437_glyph(line, name[k], utf8);
    line += '\t' + std::to_string(security_level(i));
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        char bits[9];
        flag_bits_text(flag_byte(i, g), bits);
        line += '\t';
        line += bits;
    }
    return line + '\n';
}

int run_batch(const std::vector<std::string>& args, bool utf8, std::FILE* out, std::FILE* err)
{
    BatchOptions options = parse_batch_options(args, utf8);
    for (const std::string& note : options.notes) say(err, note);
    switch (options.action) {
    case BatchOptions::HELP: std::fputs(help_text().c_str(), out); return BATCH_DONE;
    case BatchOptions::VERSION: std::fputs(version_text().c_str(), out); return BATCH_DONE;
    case BatchOptions::USAGE_ERROR: return usage_error(err, options.error);
    case BatchOptions::RUN: break;
    }
    if (const int error_number = options.dir.empty() ? 0 : enter_folder(options.dir.c_str())) {
        say(err, options.dir + ": " + std::strerror(error_number));
        return BATCH_USAGE_ERROR;
    }
    const int status = run_on_board(options, utf8, out, err);
    close_data_files();
    free_user_tables();
    free_write_tables();
    reset_users();
    reset_flags();
    return status;
}
