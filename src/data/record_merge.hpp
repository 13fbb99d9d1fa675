#pragma once
// One record of USERS.BBS as the file holds it now, with only the operator's own changes put in:
// the flag bits and the level that differ between what was last read (the base) and memory.
#include <cstdint>

// The part of a record the operator can change, as kept per user: flag bytes A..D, then the
// level's two bytes (little-endian, as in the record).
constexpr int CHANGEABLE_BYTES = 6;

// The changeable bytes of a record.
void changeable_of(const uint8_t* record, uint8_t* changeable);
bool changeable_differs(const uint8_t* a, const uint8_t* b);
// Into `record` (bytes from the file): each flag bit that differs between base and next takes
// next's value; the level takes next's when the two differ; every other byte stays.
void merge_changes(uint8_t* record, const uint8_t* base, const uint8_t* next);
// The name as the record holds it: its length byte and the name bytes that length counts (at most 35).
bool same_name(const uint8_t* a, const uint8_t* b);
uint64_t name_hash(const uint8_t* record);
