#include "app/startup.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/board_tables.hpp"
#include "data/disk/board_folder.hpp"
#include "data/disk/board_share.hpp"
#include "data/disk/files.hpp"
#include "data/disk/unwritten.hpp"
#include "data/disk/write_tables.hpp"
#include "data/disk/write_users.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/process.hpp"
#include "kit/screen.hpp"
#include "kit/terminal.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/fatal_error.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/title_counts.hpp"
#include "screen/write_report.hpp"

VideoScheme scheme_for_mode(int mode)
{
    static const VideoScheme table[8] = {
        {2, 1}, {3, 0}, {-1, 1}, {-1, 0}, {-1, 0}, {-1, 1}, {-1, 1}, {-1, 1},
    };
    if (mode < 0 || mode > 7) return {-1, -1};
    return table[mode];
}

namespace {

void choose_scheme()
{
    int page = 0, mode = 0, columns = 0;
    get_video_state(&page, &mode, &columns);
    VideoScheme scheme = scheme_for_mode(mode);
    if (scheme.mono < 0) {
        restore_screen();
        std::fputs("FATAL ERROR - Invalid vidoe mode", stdout);
        std::fflush(stdout);
        // The line above ends without a line break: on a shared terminal the explanation starts
        // a line of its own.
        std::string why = "ufedit: needs a terminal that can address the cursor, 80x25 or larger";
        if (!terminal_notes.unusable.empty()) why += ": " + terminal_notes.unusable;
        std::fputs(((stdout_is_stderr() ? "\n" : "") + why + "\n").c_str(), stderr);
        terminal_exit(1);
    }
    if (scheme.new_mode >= 0) set_video_mode(scheme.new_mode);
    layout.mono = int16_t(scheme.mono);
}

void open_flag_names()
{
    errno = 0;
    if (open_flags_file()) return;
    int open_error = errno;
    // A read-only run makes no file: a missing FLAGS.BBS stands for 32 empty names.
    if (file_mode.read_only && open_error == ENOENT) return;
    // A FLAGS.BBS that is there but cannot be opened for update is left as it is; only a
    // missing one is created.
    if (open_error != ENOENT && open_error != 0) {
        note_fatal_cause(open_cause(open_error, CAUSE_UNOPENABLE), open_error);
        fatal_error(107);
    }
    errno = 0;
    bool created = create_flags_file();
    if (!created) {
        note_fatal_cause(CAUSE_CREATE, errno);
        fatal_error(107);
    }
    errno = 0;
    int written = write_flag_names(0, flags.flag_names, FLAG_COUNT);
    const int write_error = errno;
    errno = 0;
    // The line reports a file that was made whole; a failed creation shows only its error and
    // leaves no file behind.
    const FlagsPlacing placed = place_flags_file(written == FLAG_COUNT);
    if (written != FLAG_COUNT) {
        note_fatal_cause(CAUSE_SHORT_WRITE, write_error, written < 0 ? 0 : written, FLAG_COUNT);
        fatal_error(107);
    }
    if (placed == FlagsPlacing::exists) {
        // Another start made it first, whole (it too links only a file made in full): it is
        // opened as one that was there. Failing that, the first open's error is the cause.
        errno = 0;
        if (open_flags_file()) return;
        if (errno != 0 && errno != ENOENT) open_error = errno;
        note_fatal_cause(open_cause(open_error, CAUSE_UNOPENABLE), open_error);
        fatal_error(107);
    }
    if (placed != FlagsPlacing::placed) {
        note_fatal_cause(placed == FlagsPlacing::replaced ? CAUSE_REPLACED : CAUSE_CREATE, errno);
        fatal_error(107);
    }
    show_message("FLAGS.BBS Updated");
    errno = 0;
    const FlagsPlacing reopened = reopen_flags_file();
    if (reopened != FlagsPlacing::placed) {
        note_fatal_cause(reopened == FlagsPlacing::replaced ? CAUSE_REPLACED : CAUSE_OPEN, errno);
        fatal_error(102);
    }
}

void load_files()
{
    if (const int code = load_board_users()) fatal_error(code);
    // A read-only run with no FLAGS.BBS: the names stay empty.
    if (flags.flags_file == nullptr) return;
    rewind_flags_file();
    errno = 0;
    int names = load_flag_names(0, flags.flag_names, FLAG_COUNT);
    if (names != FLAG_COUNT) {
        note_fatal_cause(CAUSE_SHORT_READ, errno, names < 0 ? 0 : names, FLAG_COUNT);
        fatal_error(106);
    }
}

// A Write Users cut off by a crash is finished once the records are loaded: what it cannot
// write now stays in the journal for the next write or start.
void finish_cut_off_write()
{
    JournalReplay replay;
    errno = 0;
    if (!replay_journal(replay)) {
        note_fatal_cause(CAUSE_REPLAY, errno);
        fatal_error(108);
    }
    show_replay(replay);
}

// The kept files of a file left alone, by their one line.
void show_left_alone(int count, const char* what, bool legacy)
{
    if (count == 0) return;
    char line[40];
    if (legacy) std::snprintf(line, sizeof line, "USERS.BBS.unwritten %s", what);
    else if (count == 1) std::snprintf(line, sizeof line, "Kept file %s", what);
    else std::snprintf(line, sizeof line, "%d kept files %s", count, what);
    show_message(line);
}

// The changes earlier runs kept, back in memory, each kept file as one undo step. A session that
// may not change the board (read-only) must not call this.
void restore_unwritten_changes()
{
    const UnwrittenReport report = restore_unwritten();
    show_left_alone(report.untrusted, "not trusted", report.legacy_only && report.untrusted == 1);
    show_left_alone(report.unreadable, "unreadable", report.legacy_only && report.unreadable == 1);
    show_left_alone(report.too_large, "too large", report.legacy_only && report.too_large == 1);
    char line[40];
    for (const UnwrittenRestore& r : report.files) {
        show_message("Unwritten changes restored");
        if (r.saved > 0) {
            std::snprintf(line, sizeof line, "kept %s, run %ld", local_time_text(r.saved).c_str(), r.pid);
            show_message(line);
        }
        std::snprintf(line, sizeof line, "%d user%s%s", r.restored, r.restored == 1 ? "" : "s",
                      r.names ? ", flag names" : "");
        show_message(line);
        if (r.later > 0) {
            std::snprintf(line, sizeof line, "%d changed later elsewhere", r.later);
            show_message(line);
        }
        if (r.moved > 0) {
            std::snprintf(line, sizeof line, "%d found by name", r.moved);
            show_message(line);
        }
        if (r.not_found > 0) {
            std::snprintf(line, sizeof line, "%d not found: still kept", r.not_found);
            show_message(line);
        }
    }
}

void keep_unwritten_at_end() { save_unwritten(); }

// A new height of the terminal: the user list takes its window's and is drawn again, and a help
// open over it tells the new page.
void lay_out_again()
{
    fit_user_list();
    refresh_key_help();
}

}  // namespace

void start_up()
{
    fatal_cause = {};
    // A read-only run has nothing it could write: the notice of a too small terminal lets q end it,
    // as Quit does without a question, and a hang-up keeps nothing.
    if (!file_mode.read_only) {
        watch_unwritten(&users.users_dirty, &flags.flags_dirty);
        on_ending_keep_unwritten(keep_unwritten_at_end);
    }
    save_screen();
    choose_scheme();
    create_windows();
    show_menu_bars();
    on_screen_fit(lay_out_again);
    errno = 0;
    if (!open_users_file()) {
        const int error = errno;
        note_fatal_cause(open_cause(error, CAUSE_OPEN), error);
        fatal_error(101);
    }
    // A read-only run only looks: it leaves no mark of its own, so a writer that follows takes
    // the board as its alone.
    if (file_mode.read_only ? ufedit_open_elsewhere() : other_ufedit_open())
        show_message("USERS.BBS open in another ufedit");
    if (const int code = allocate_board_tables(true)) fatal_error(code);
    set_history_budget(long(users.last_user + 1) * USER_RECORD_SIZE);
    for (auto& name : flags.flag_names) std::memset(name, 0, sizeof name);
    open_flag_names();
    load_files();
    // A read-only run puts nothing in: it shows the file as it stands.
    if (!file_mode.read_only) finish_cut_off_write();
    for (int g = 0; g < 4; ++g) {
        flags.set_masks[g] = 0x00;
        flags.keep_masks[g] = 0xFF;
    }
    // A read-only run takes nothing back into memory: the file stays for a run that may write.
    if (!file_mode.read_only) restore_unwritten_changes();
    refresh_title_counts();
    fit_user_view();
    draw_user_list();
    draw_flag_list();
    activate_user_list(WITHOUT_HELP);
}

void shutdown()
{
    close_data_files();
    free_user_tables();
    free_write_tables();
    wn_close(layout.user_window);
    wn_close(layout.flag_window);
    wn_close(layout.message_window);
    wn_close(layout.title_bar);
    restore_screen();
}
