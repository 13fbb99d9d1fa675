/*
 * Looks users up by name hash: user_now tries the old index first, and only a miss there makes
 * NameIndex hash the whole table.
 */
#include "data/table/user_match.hpp"

#include <cstddef>

#include "data/table/record_bytes.hpp"
#include "data/table/user_names.hpp"
#include "data/table/users.hpp"

NameIndex::NameIndex() : records_(users.user_table), count_(users.last_user + 1) {}

int NameIndex::find(uint64_t hash)
{
    // Built once, so names changed after the first search go unseen.
    if (!built_) build();
    const auto it = by_hash_.find(hash);
    return it == by_hash_.end() ? -1 : it->second;
}

void NameIndex::build()
{
    built_ = true;
    by_hash_.reserve(std::size_t(count_ > 0 ? count_ : 0));
    for (int i = 0; i < count_; ++i) {
        const auto [it, added] = by_hash_.emplace(name_hash(record_in(records_, i)), i);
        // Erasing the entry instead would let a third holder pass as the only one.
        if (!added) it->second = -1;  // more than one: no match
    }
}

int user_now(uint32_t index, uint64_t hash, NameIndex& names, bool& moved)
{
    moved = false;
    // Cast unsigned, a negative count would let nearly any index through.
    if (index < uint32_t(names.count() > 0 ? names.count() : 0) &&
        name_hash(record_in(names.records(), int(index))) == hash)
        return int(index);
    const int found = names.find(hash);
    moved = found >= 0;
    return found;
}
