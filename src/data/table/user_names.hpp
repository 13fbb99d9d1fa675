#pragma once
// Telling one user's record from another's: by the name, as the record holds it (its length
// byte and the name bytes that length counts, at most 35).
#include <cstdint>

bool same_name(const uint8_t* a, const uint8_t* b);
// An FNV-1a hash of those bytes, as a journal entry keeps it.
uint64_t name_hash(const uint8_t* record);
