/*
 * Opens two board files read-only into their shared stream pointers, which become null when an
 * open fails.
 */
#include "data/read_only_files.hpp"

#include "data/file_io.hpp"
#include "data/flags.hpp"
#include "data/users.hpp"

bool open_users_file_for_reading()
{
    users.users_file = fio_open("USERS.BBS", "rb");
    return users.users_file != nullptr;
}

bool open_flags_file_for_reading()
{
    flags.flags_file = fio_open("FLAGS.BBS", "rb");
    return flags.flags_file != nullptr;
}
