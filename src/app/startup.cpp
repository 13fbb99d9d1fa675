#include "app/startup.hpp"

#include <cstdio>
#include <cstring>

#include "data/board_share.hpp"
#include "data/files.hpp"
#include "data/flags.hpp"
#include "data/users.hpp"
#include "data/write_journal.hpp"
#include "data/write_tables.hpp"
#include "kit/screen.hpp"
#include "kit/terminal.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/write_report.hpp"

video_scheme scheme_for_mode(int mode)
{
    static const video_scheme table[8] = {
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
    video_scheme scheme = scheme_for_mode(mode);
    if (scheme.mono < 0) {
        restore_screen();
        std::fputs("FATAL ERROR - Invalid vidoe mode", stdout);
        terminal_exit(1);
    }
    if (scheme.new_mode >= 0) set_video_mode(scheme.new_mode);
    layout.mono = int16_t(scheme.mono);
}

void allocate_tables(long length)
{
    if (!allocate_read_buffer()) fatal_error(105);
    if (!allocate_user_table(length)) fatal_error(103);
    // A table of no entries is refused, as with an allocator that fails on zero bytes.
    if (!allocate_mark_table()) fatal_error(104);
    // The base and the write's buffers: tables of the users as the mark table is.
    if (!allocate_write_tables()) fatal_error(104);
}

void open_flag_names()
{
    if (open_flags_file()) return;
    bool created = create_flags_file();
    int written = created ? write_flag_names(0, flags.flag_names, FLAG_COUNT) : 0;
    // The line reports a file that was made whole; a failed creation shows only its error and
    // leaves no file behind.
    if (!place_flags_file(written == FLAG_COUNT)) fatal_error(107);
    show_message("FLAGS.BBS Updated");
    if (!reopen_flags_file()) fatal_error(102);
}

// A Write Users cut off by a crash is finished before the records are loaded.
void finish_cut_off_write()
{
    JournalReplay replay;
    if (!replay_journal(replay)) fatal_error(108);
    if (replay.found) show_write_redone(replay.not_written);
}

}  // namespace

void start_up()
{
    save_screen();
    choose_scheme();
    create_windows();
    if (!open_users_file()) fatal_error(101);
    if (other_ufedit_open()) show_message("USERS.BBS open in another ufedit");
    long length = users_file_length();
    if (length < 0) length = 0;
    users.last_user = int(length / USER_RECORD_SIZE) - 1;
    allocate_tables(length);
    for (auto& name : flags.flag_names) std::memset(name, 0, sizeof name);
    open_flag_names();
    finish_cut_off_write();
    rewind_users_file();
    if (load_users(0, users.user_table, users.last_user + 1) != users.last_user + 1) fatal_error(105);
    take_base(0, users.last_user + 1);
    rewind_flags_file();
    if (load_flag_names(0, flags.flag_names, FLAG_COUNT) != FLAG_COUNT) fatal_error(106);
    for (int g = 0; g < 4; ++g) {
        flags.set_masks[g] = 0x00;
        flags.keep_masks[g] = 0xFF;
    }
    draw_user_list();
    draw_flag_list();
    activate_user_list(0);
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

void fatal_error(int code)
{
    wn_printf(layout.message_window, "\n  Error #%d", code);
    terminal_leave_fatal(screen);
    std::fputs("Abnormal program termination\r\n", stderr);
    terminal_exit(3);
}
