/*
 * Sizes the in-memory user tables from the open USERS.BBS and then fills them.
 * allocate_board_tables has to run first, because load_board_users takes last_user as the count to
 * expect. Both note a cause in fatal_cause before returning a nonzero number.
 */
#include "app/board_tables.hpp"

#include <cerrno>

#include "data/disk/board_folder.hpp"
#include "data/disk/files.hpp"
#include "data/disk/write_tables.hpp"
#include "data/table/users.hpp"
#include "screen/fatal_cause.hpp"

FatalCauseKind open_cause(int error, FatalCauseKind otherwise)
{
    // ELOOP counts as a refused link only where other accounts may change the folder; elsewhere
    // the caller's own cause stands.
    if (error == EMLINK) return CAUSE_HARD_LINK_REFUSED;
    return error == ELOOP && board_folder_open_to_others() ? CAUSE_LINK_NOT_FOLLOWED : otherwise;
}

int allocate_board_tables(bool for_writing, bool editing)
{
    errno = 0;
    long length = users_file_length();
    if (length < 0) {
        // Taken as a file of no record, which is refused; the explanation says why.
        note_fatal_cause(CAUSE_NO_LENGTH, errno);
        length = 0;
    }
    // Division drops a trailing partial record: at 158 bytes a record, 400 bytes give last_user 1,
    // and an empty file gives -1.
    users.last_user = int(length / USER_RECORD_SIZE) - 1;
    if (!allocate_read_buffer()) {
        note_fatal_cause(CAUSE_MEMORY, 0, 0, long(READ_BUFFER_RECORDS) * USER_RECORD_SIZE);
        return 105;
    }
    if (!allocate_user_table(length)) {
        note_fatal_cause(CAUSE_MEMORY, 0, 0, length + USER_RECORD_SIZE);
        return 103;
    }
    // A table of no entries is refused, as with an allocator that fails on zero bytes.
    if (!allocate_mark_table(editing)) {
        // With no whole record the failure is not about memory, and a CAUSE_NO_LENGTH noted above
        // is kept as the real reason.
        if (users.last_user >= 0) note_fatal_cause(CAUSE_MEMORY, 0, 0, long(users.last_user) + 1);
        else if (fatal_cause.kind != CAUSE_NO_LENGTH) note_fatal_cause(CAUSE_NO_WHOLE_RECORD, 0, 0, length);
        return 104;
    }
    // The write's buffers.
    if (for_writing && !allocate_write_tables()) {
        note_fatal_cause(CAUSE_MEMORY, 0, 0, long(users.last_user) + 1);
        return 104;
    }
    return 0;
}

int load_board_users()
{
    rewind_users_file();
    const int wanted = users.last_user + 1;
    errno = 0;
    const int loaded = load_user_table();
    if (loaded != wanted) {
        note_fatal_cause(CAUSE_SHORT_READ, errno, loaded < 0 ? 0 : loaded, wanted);
        return 105;
    }
    return 0;
}
