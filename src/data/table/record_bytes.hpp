#pragma once
// The one home of the bytes: where each field of a USERS.BBS record lies, the level's two bytes
// (in a record and in the program's own files alike) and the FNV-1a hash the program's files
// and journal use.
#include <cstddef>
#include <cstdint>

constexpr int USER_RECORD_SIZE = 158;
constexpr int NAME_LENGTH_OFFSET = 0;  // signed: a negative length counts as 0
constexpr int NAME_OFFSET = 1;
constexpr int NAME_HELD_MAX = 35;       // characters the program holds of a name
constexpr int FLAG_BYTES_OFFSET = 120;  // groups A..D at 120..123
constexpr int FLAG_GROUPS = 4;
constexpr int SECURITY_OFFSET = 132;  // the level, signed 16-bit little-endian
constexpr int LEVEL_BYTES = 2;
// The bytes of a record a write can change: the flag bytes up to the end of the level. A write
// puts into the file each written record's span, adjacent records' spans as one write.
constexpr int SPAN_OFFSET = FLAG_BYTES_OFFSET;
constexpr int SPAN_BYTES = SECURITY_OFFSET + LEVEL_BYTES - FLAG_BYTES_OFFSET;

// A level's two bytes at `at`, low byte first.
inline int16_t get_level_bytes(const uint8_t* at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }
inline void put_level_bytes(uint8_t* at, int16_t level)
{
    at[0] = uint8_t(uint16_t(level) & 0xFF);
    at[1] = uint8_t(uint16_t(level) >> 8);
}

// The level a record holds, and its change.
inline int16_t level_of(const uint8_t* record) { return get_level_bytes(record + SECURITY_OFFSET); }
inline void put_level(uint8_t* record, int16_t level) { put_level_bytes(record + SECURITY_OFFSET, level); }

// Record i of a table of whole records.
inline uint8_t* record_in(uint8_t* records, int i) { return records + std::size_t(i) * USER_RECORD_SIZE; }
inline const uint8_t* record_in(const uint8_t* records, int i)
{
    return records + std::size_t(i) * USER_RECORD_SIZE;
}

// FNV-1a (64-bit): `hash` (FNV_START for a new one) carried on over `count` bytes.
constexpr uint64_t FNV_START = 0xcbf29ce484222325ULL;
inline uint64_t fnv1a(uint64_t hash, const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (std::size_t k = 0; k < count; ++k) hash = (hash ^ p[k]) * 0x100000001b3ULL;
    return hash;
}
