// The merge of the operator's changes into a record as it stands in the file.
#include "data/record_merge.hpp"

#include <cstring>

#include "data/users.hpp"

namespace {

// Length byte and name bytes: the bytes that tell one user from another.
int name_bytes(const uint8_t* record)
{
    const int length = int8_t(record[NAME_LENGTH_OFFSET]);
    return 1 + (length < 0 ? 0 : length > NAME_HELD_MAX ? NAME_HELD_MAX : length);
}

}  // namespace

void changeable_of(const uint8_t* record, uint8_t* changeable)
{
    std::memcpy(changeable, record + FLAG_BYTES_OFFSET, 4);
    changeable[4] = record[SECURITY_OFFSET];
    changeable[5] = record[SECURITY_OFFSET + 1];
}

void touched_bytes(const UserTouch& touch, uint8_t* touched)
{
    std::memcpy(touched, touch.flags, FLAG_GROUPS);
    touched[4] = touched[5] = touch.level != 0 ? 0xFF : 0;
}

void merge_changes(uint8_t* record, const uint8_t* touched, const uint8_t* next)
{
    for (int g = 0; g < 4; ++g) {
        const uint8_t changed = touched[g];
        uint8_t& file = record[FLAG_BYTES_OFFSET + g];
        file = uint8_t((file & ~changed) | (next[g] & changed));
    }
    if ((touched[4] | touched[5]) != 0) {
        record[SECURITY_OFFSET] = next[4];
        record[SECURITY_OFFSET + 1] = next[5];
    }
}

bool same_name(const uint8_t* a, const uint8_t* b)
{
    const int length = name_bytes(a);
    return length == name_bytes(b) && std::memcmp(a, b, std::size_t(length)) == 0;
}

uint64_t name_hash(const uint8_t* record)
{
    // FNV-1a over the name bytes.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (int k = 0, n = name_bytes(record); k < n; ++k) hash = (hash ^ record[k]) * 0x100000001b3ULL;
    return hash;
}
