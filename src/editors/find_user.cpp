#include "editors/find_user.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "data/table/users.hpp"

namespace {

constexpr std::array<uint8_t, 256> make_fold()
{
    std::array<uint8_t, 256> fold{};
    for (int c = 0; c < 256; ++c) fold[size_t(c)] = uint8_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return fold;
}
constexpr std::array<uint8_t, 256> FOLD = make_fold();

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint8_t CASE_BIT = 0x20;  // the one bit in which an ASCII letter's two cases differ

// The text folded, and its first byte spread over a word, for looking at 8 name bytes at once.
struct Needle {
    uint8_t bytes[FIND_TEXT_MAX];
    int length;
    uint64_t first;      // the folded first byte in every byte
    uint64_t case_bits;  // CASE_BIT in every byte when the first byte is a letter, else 0
};

Needle make_needle(std::string_view text)
{
    Needle n{};
    n.length = int(text.size());
    for (int k = 0; k < n.length; ++k) n.bytes[k] = FOLD[uint8_t(text[size_t(k)])];
    n.first = n.bytes[0] * ONES;
    n.case_bits = n.bytes[0] >= 'a' && n.bytes[0] <= 'z' ? CASE_BIT * ONES : 0;
    return n;
}

// The held name as the list reads its length byte: signed, negatives as 0, at most 35.
int held_length(const uint8_t* record)
{
    const int length = int8_t(record[NAME_LENGTH_OFFSET]);
    return length < 0 ? 0 : length > NAME_HELD_MAX ? NAME_HELD_MAX : length;
}

// 0x80 in each byte of x that is zero, and nothing in the others (no borrow between bytes).
uint64_t zero_bytes(uint64_t x) { return ~(((x & LOW7) + LOW7) | x | LOW7); }

// Eight name bytes, the first in the lowest byte of the word.
uint64_t load_word(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

bool rest_matches(const uint8_t* at, const Needle& n)
{
    for (int k = 1; k < n.length; ++k)
        if (FOLD[at[k]] != n.bytes[k]) return false;
    return true;
}

// Looks for the first byte in eight places at a time. A letter's two cases differ only in
// CASE_BIT, so setting that bit in every name byte finds both; the rest is compared folded.
// The words read stay within the record: bytes 1 to 40, past a short name into the bytes after it.
bool name_contains(const uint8_t* record, const Needle& n)
{
    const int starts = held_length(record) - n.length + 1;
    const uint8_t* name = record + NAME_OFFSET;
    for (int at = 0; at < starts; at += 8) {
        uint64_t hits = zero_bytes((load_word(name + at) | n.case_bits) ^ n.first);
        if (starts - at < 8) hits &= (uint64_t(1) << (8 * (starts - at))) - 1;
        for (; hits != 0; hits &= hits - 1)
            if (rest_matches(name + at + std::countr_zero(hits) / 8, n)) return true;
    }
    return false;
}
static_assert(NAME_OFFSET + NAME_HELD_MAX + 7 < USER_RECORD_SIZE,
              "the last word read lies inside the record");

// The records of a board are far more than the caches hold, so the time goes in waiting for
// each name to arrive; asking for names some records ahead keeps many of them on their way.
constexpr int PREFETCH_AHEAD = 32;

int search_range(const uint8_t* table, int first, int last, const Needle& needle)
{
    const uint8_t* record = table + size_t(first) * USER_RECORD_SIZE;
    for (int i = first; i <= last; ++i, record += USER_RECORD_SIZE) {
        if (i + PREFETCH_AHEAD <= last) {
            // A name field can straddle two cache lines: both ends of it.
            __builtin_prefetch(record + PREFETCH_AHEAD * USER_RECORD_SIZE);
            __builtin_prefetch(record + PREFETCH_AHEAD * USER_RECORD_SIZE + NAME_OFFSET + NAME_HELD_MAX);
        }
        if (name_contains(record, needle)) return i;
    }
    return USER_NOT_FOUND;
}

}  // namespace

int find_user(const uint8_t* table, int last_user, int current, std::string_view text)
{
    if (text.empty() || text.size() > size_t(FIND_TEXT_MAX) || last_user < 0) return USER_NOT_FOUND;
    const Needle needle = make_needle(text);
    const int after = current < 0 ? 0 : current + 1;
    const int found = search_range(table, after, last_user, needle);
    if (found != USER_NOT_FOUND) return found;
    return search_range(table, 0, current < last_user ? current : last_user, needle);
}

int find_user_in(const uint8_t* table, int first, int last, std::string_view text)
{
    if (text.empty() || text.size() > size_t(FIND_TEXT_MAX) || first < 0 || first > last)
        return USER_NOT_FOUND;
    return search_range(table, first, last, make_needle(text));
}
