// Allocation of the buffer of a write.
#include "data/disk/write_tables.hpp"

#include <cstdlib>

#include "data/table/users.hpp"

bool allocate_write_tables()
{
    // A repeated call would otherwise leak the earlier block.
    free_write_tables();
    if (users.last_user < 0) return false;
    write_tables.block_bytes = static_cast<uint8_t*>(std::calloc(BLOCK_RECORDS, USER_RECORD_SIZE));
    return write_tables.block_bytes != nullptr;
}

void free_write_tables()
{
    std::free(write_tables.block_bytes);
    // Null again, so a second free does nothing and write_due_users fails at once.
    write_tables = {};
}
