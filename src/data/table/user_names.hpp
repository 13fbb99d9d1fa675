#pragma once
// Telling one user's record from another's: by the name, as the record holds it (its length
// byte and the name bytes that length counts, at most 35).
#include <cstdint>
#include <unordered_map>

bool same_name(const uint8_t* a, const uint8_t* b);
// An FNV-1a hash of those bytes, as a journal entry keeps it.
uint64_t name_hash(const uint8_t* record);

// The users in memory by the hash of their names, built at the first find: the index of the one
// user whose name has the hash, -1 when none has it or more than one.
class NameIndex {
public:
    int find(uint64_t hash);

private:
    bool built_ = false;
    std::unordered_map<uint64_t, int> by_hash_;
};
