#pragma once
// What a write of USERS.BBS works with, allocated at start-up with the other tables so that
// a write needs no memory of its own beyond its entries: the buffer of one block of records.
#include <cstdint>

// Records read, merged and written under one lock: about a mebibyte.
constexpr int BLOCK_RECORDS = 6400;

struct WriteTables {
    uint8_t* block_bytes = nullptr;  // BLOCK_RECORDS records
};
inline WriteTables write_tables;

// False when refused (a board of no users included).
bool allocate_write_tables();
void free_write_tables();
