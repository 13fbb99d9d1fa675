#pragma once
// The user table's memory as the tests link it: plain heap memory, which the address sanitizer
// watches to the byte, and an allocation that fails on demand.
#include <cstddef>

#include "data/table_memory.hpp"

struct TableMemoryLog {
    int allocations = 0;        // calls of table_memory_allocate since the reset
    int releases = 0;           // calls of table_memory_release with a table
    std::size_t last_size = 0;  // the size asked by the last allocation
    int fail_at = 0;            // this allocation (counted from 1) gives none; 0: none fails
};
inline TableMemoryLog table_memory_log;

void reset_table_memory();
// The nth allocation from now on (1 = the next one) gives no memory.
void fail_table_memory(int nth);
