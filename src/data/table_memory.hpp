#pragma once
// The memory of the user table: the platform seam under allocate_user_table. The program links
// a version that puts large tables on transparent huge pages; tests link one that fails on demand.
#include <cstddef>
#include <cstdint>

// Zero-filled memory for `size` bytes (at least one); null when there is none.
uint8_t* table_memory_allocate(std::size_t size);
// Gives back what table_memory_allocate gave for the same size; null is ignored.
void table_memory_release(uint8_t* table, std::size_t size);
