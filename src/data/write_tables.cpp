// Allocation of the buffers of a write.
#include "data/write_tables.hpp"

#include <cstdlib>

#include "data/users.hpp"

bool allocate_write_tables()
{
    // Buffers from an earlier call go first, so calling this again does not leak them.
    free_write_tables();
    if (users.last_user < 0) return false;
    write_tables.run_bytes = static_cast<uint8_t*>(std::calloc(RUN_RECORDS, USER_RECORD_SIZE));
    write_tables.run_changes = static_cast<RecordChange*>(std::calloc(RUN_RECORDS, sizeof(RecordChange)));
    write_tables.journal_bytes = static_cast<uint8_t*>(std::calloc(JOURNAL_BUFFER_BYTES, 1));
    write_tables.due = static_cast<int*>(std::calloc(DUE_LIST_RECORDS, sizeof(int)));
    // When only some were refused, the others stay allocated until free_write_tables runs,
    // directly or through the next call here.
    return write_tables.run_bytes && write_tables.run_changes && write_tables.journal_bytes &&
           write_tables.due;
}

void free_write_tables()
{
    std::free(write_tables.run_bytes);
    std::free(write_tables.run_changes);
    std::free(write_tables.journal_bytes);
    std::free(write_tables.due);
    // Nulling the pointers makes a second free harmless, and write_users returns 0 while run_bytes
    // is null.
    write_tables = {};
}
