#pragma once
// Finding a user again in a table of records: at the index it had, when the name there is its
// own, else the one user of that name (a name held by two is no match).
#include <cstdint>
#include <unordered_map>

class NameIndex {
public:
    // The records of a table, `count` of them; the user table when none is given.
    NameIndex();
    NameIndex(const uint8_t* records, int count) : records_(records), count_(count) {}
    // The one user whose name has this hash; -1 when none or more than one.
    int find(uint64_t hash);
    const uint8_t* records() const { return records_; }
    int count() const { return count_; }

private:
    void build();
    const uint8_t* records_ = nullptr;
    int count_ = 0;
    bool built_ = false;
    std::unordered_map<uint64_t, int> by_hash_;
};

// Where the user once at `index` with this name hash is now; `moved` when found by name.
int user_now(uint32_t index, uint64_t hash, NameIndex& names, bool& moved);
