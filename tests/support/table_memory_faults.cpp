// The user table from the heap, with an allocation failure on demand.
#include "support/table_memory_faults.hpp"

#include <cstdlib>

void reset_table_memory() { table_memory_log = {}; }

// Stored as an absolute call number: after 3 allocations, nth 1 sets fail_at to 4.
void fail_table_memory(int nth) { table_memory_log.fail_at = table_memory_log.allocations + nth; }

uint8_t* table_memory_allocate(std::size_t size)
{
    // Counted before the failure test, so a refused call counts too and the next one can succeed.
    ++table_memory_log.allocations;
    table_memory_log.last_size = size;
    if (table_memory_log.allocations == table_memory_log.fail_at || size == 0) return nullptr;
    return static_cast<uint8_t*>(std::calloc(size, 1));
}

void table_memory_release(uint8_t* table, std::size_t)
{
    if (table == nullptr) return;
    ++table_memory_log.releases;
    std::free(table);
}
