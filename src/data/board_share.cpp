#include "data/board_share.hpp"

#include "data/file_io.hpp"
#include "data/users.hpp"

namespace {

// 2^50: more than a file of 2^31 records could reach.
constexpr long SHARE_MARK_OFFSET = 1L << 50;

}  // namespace

bool ufedit_open_elsewhere()
{
    return users.users_file != nullptr && fio_lock_held(users.users_file, SHARE_MARK_OFFSET, 1) == 1;
}

bool other_ufedit_open()
{
    if (users.users_file == nullptr) return false;
    const bool other = ufedit_open_elsewhere();
    fio_lock(users.users_file, SHARE_MARK_OFFSET, 1, FIO_READ_LOCK);
    return other;
}
