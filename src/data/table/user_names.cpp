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

int NameIndex::find(uint64_t hash)
{
    if (!built_) {
        built_ = true;
        by_hash_.reserve(std::size_t(users.last_user + 1));
        for (int i = 0; i <= users.last_user; ++i) {
            const auto [it, added] = by_hash_.emplace(name_hash(user_record_at(i)), i);
            if (!added) it->second = -1;  // more than one: no match
        }
    }
    const auto it = by_hash_.find(hash);
    return it == by_hash_.end() ? -1 : it->second;
}
