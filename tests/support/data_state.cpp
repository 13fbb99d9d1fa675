// Start values and a window-free load of the data layer, for tests.
#include "support/data_state.hpp"

#include <cstdio>

#include "data/disk/board_share.hpp"
#include "data/disk/files.hpp"
#include "data/disk/unwritten.hpp"
#include "data/disk/write_tables.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "support/file_io_faults.hpp"

// Brings the data layer's shared users and flags state to a known point and lets fixtures write
// into it. The reset closes files and frees tables before it restores start values; the load
// opens, sizes, allocates and reads in that order, stopping at the first failure and leaving what
// it opened for a later reset. The fixture functions index straight into the tables, so these must
// be allocated first.
void reset_data_state()
{
    // Plain closes, so that a reset neither shows in nor trips over the file seam's log.
    for (std::FILE* stream : {users.users_file, flags.flags_file})
        if (stream != nullptr) {
            // Removed before the close because reset_file_io carries the open-file list over, so a
            // stale entry would outlive the stream.
            forget_file_stream(stream);
            std::fclose(stream);
        }
    if (board_share_descriptor() >= 0) forget_file_descriptor(board_share_descriptor());
    reset_board_share();
    free_user_tables();
    free_write_tables();
    reset_users();
    reset_flags();
    reset_file_mode();
    reset_history();
    reset_unwritten();
}

bool load_data_state()
{
    if (!open_users_file()) return false;
    const long length = users_file_length();
    // Index of the last whole record: two and a half records give 1, an empty file gives -1, and
    // the load below then expects 0 records.
    users.last_user = int(length / USER_RECORD_SIZE) - 1;
    if (!allocate_read_buffer() || !allocate_user_table(length) || !allocate_mark_table() ||
        !allocate_write_tables())
        return false;
    if (!open_flags_file()) {
        if (!create_flags_file()) return false;
        // A short write does not return here; its outcome goes to place_flags_file first.
        const bool written = write_flag_names(0, flags.flag_names, FLAG_COUNT) == FLAG_COUNT;
        if (place_flags_file(written) != FlagsPlacing::placed) return false;
        if (reopen_flags_file() != FlagsPlacing::placed) return false;
    }
    rewind_users_file();
    if (load_user_table() != users.last_user + 1) return false;
    rewind_flags_file();
    return load_flag_names(0, flags.flag_names, FLAG_COUNT) == FLAG_COUNT;
}

// The tables were allocated writable; only the program's own code sees them as const.
uint8_t* fixture_user_table() { return const_cast<uint8_t*>(users.user_table); }
uint8_t* fixture_record(int i) { return const_cast<uint8_t*>(user_record_at(i)); }
uint8_t* fixture_marks() { return const_cast<uint8_t*>(users.mark_table); }
UserTouch* fixture_touches() { return const_cast<UserTouch*>(users.touch_table); }

void fixture_set_level(int i, int16_t level)
{
    // Unsigned, so a negative level splits cleanly, low byte first: -2 becomes 0xFFFE, stored as
    // FE, FF.
    const auto word = uint16_t(level);
    fixture_record(i)[SECURITY_OFFSET] = uint8_t(word & 0xFF);
    fixture_record(i)[SECURITY_OFFSET + 1] = uint8_t(word >> 8);
}

void fixture_set_flag_byte(int i, int group, uint8_t value)
{
    fixture_record(i)[FLAG_BYTES_OFFSET + group] = value;
}
