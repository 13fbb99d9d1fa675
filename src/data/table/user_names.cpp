// The name check of a record.
#include "data/table/user_names.hpp"

#include <cstring>

#include "data/table/record_bytes.hpp"
#include "data/table/users.hpp"

namespace {

// Length byte and name bytes: the bytes that tell one user from another.
int name_bytes(const uint8_t* record)
{
    const int length = int8_t(record[NAME_LENGTH_OFFSET]);
    return 1 + (length < 0 ? 0 : length > NAME_HELD_MAX ? NAME_HELD_MAX : length);
}

}  // namespace

bool same_name(const uint8_t* a, const uint8_t* b)
{
    const int length = name_bytes(a);
    return length == name_bytes(b) && std::memcmp(a, b, std::size_t(length)) == 0;
}

uint64_t name_hash(const uint8_t* record)
{
    return fnv1a(FNV_START, record, std::size_t(name_bytes(record)));
}
