#pragma once
// One record of USERS.BBS as the file holds it now, with only the operator's own changes put in:
// the flag bits and the level the operator's commands touched.
#include <cstdint>

struct UserTouch;

// The part of a record the operator can change, as kept per user: flag bytes A..D, then the
// level's two bytes (little-endian, as in the record).
constexpr int CHANGEABLE_BYTES = 6;

// The changeable bytes of a record.
void changeable_of(const uint8_t* record, uint8_t* changeable);
// A user's touches as changeable bytes: the four flag masks, then 0xFF 0xFF for a touched level.
void touched_bytes(const UserTouch& touch, uint8_t* touched);
// Into `record` (bytes from the file): each touched flag bit takes next's value, a touched level
// next's level; every other byte stays.
void merge_changes(uint8_t* record, const uint8_t* touched, const uint8_t* next);
// The name as the record holds it: its length byte and the name bytes that length counts (at most 35).
bool same_name(const uint8_t* a, const uint8_t* b);
uint64_t name_hash(const uint8_t* record);
