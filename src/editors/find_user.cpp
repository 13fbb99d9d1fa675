#include "editors/find_user.hpp"

#include <array>
#include <cstddef>

#include "data/users.hpp"

namespace {

constexpr std::array<uint8_t, 256> make_fold()
{
    std::array<uint8_t, 256> fold{};
    for (int c = 0; c < 256; ++c) fold[size_t(c)] = uint8_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return fold;
}
constexpr std::array<uint8_t, 256> FOLD = make_fold();

struct Needle {
    uint8_t bytes[FIND_TEXT_MAX];
    int length;
};

// The held name as the list reads its length byte: signed, negatives as 0, at most 35.
int held_length(const uint8_t* record)
{
    const int length = int8_t(record[NAME_LENGTH_OFFSET]);
    return length < 0 ? 0 : length > NAME_HELD_MAX ? NAME_HELD_MAX : length;
}

bool name_contains(const uint8_t* record, const Needle& needle)
{
    const int last_start = held_length(record) - needle.length;
    const uint8_t* name = record + NAME_OFFSET;
    const uint8_t first = needle.bytes[0];
    for (int p = 0; p <= last_start; ++p) {
        if (FOLD[name[p]] != first) continue;
        int k = 1;
        while (k < needle.length && FOLD[name[p + k]] == needle.bytes[k]) ++k;
        if (k == needle.length) return true;
    }
    return false;
}

const uint8_t* record_of(const uint8_t* table, int i) { return table + size_t(i) * USER_RECORD_SIZE; }

}  // namespace

int find_user(const uint8_t* table, int last_user, int current, std::string_view text)
{
    if (text.empty() || text.size() > size_t(FIND_TEXT_MAX) || last_user < 0) return USER_NOT_FOUND;
    Needle needle{};
    needle.length = int(text.size());
    for (int k = 0; k < needle.length; ++k) needle.bytes[k] = FOLD[uint8_t(text[size_t(k)])];
    for (int i = current < 0 ? 0 : current + 1; i <= last_user; ++i)
        if (name_contains(record_of(table, i), needle)) return i;
    for (int i = 0; i <= current && i <= last_user; ++i)
        if (name_contains(record_of(table, i), needle)) return i;
    return USER_NOT_FOUND;
}
