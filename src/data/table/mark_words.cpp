// Mark-table changes eight entries at a time; the entries past the last whole word one by one.
#include "data/table/mark_words.hpp"

#include <bit>
#include <cstring>

#include "data/table/user_table_writes.hpp"

namespace {

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ULL;

// Applies `change` to each word of eight entries and to each entry left over, the table and its
// length read once: a store through the table could otherwise alias them in the compiler's eyes.
template <class WordChange, class ByteChange>
void change_every_entry(WordChange change, ByteChange change_byte)
{
    uint8_t* marks = writable_marks();
    const int end = users.last_user + 1;
    if (marks == nullptr || end <= 0) return;
    int i = 0;
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, marks + i, sizeof word);
        word = change(word);
        std::memcpy(marks + i, &word, sizeof word);
    }
    for (; i < end; ++i) marks[i] = change_byte(marks[i]);
}

}  // namespace

void set_mark_bits_everywhere(uint8_t bits)
{
    const uint64_t pattern = EVERY_BYTE * bits;
    change_every_entry([pattern](uint64_t w) { return w | pattern; },
                       [bits](uint8_t b) { return uint8_t(b | bits); });
}

void keep_mark_bits_everywhere(uint8_t kept)
{
    const uint64_t pattern = EVERY_BYTE * kept;
    change_every_entry([pattern](uint64_t w) { return w & pattern; },
                       [kept](uint8_t b) { return uint8_t(b & kept); });
}

void add_mark_bits_where(uint8_t having, uint8_t added)
{
    // Only a single bit can be moved down to bit 0 of its byte and spread to `added` by one multiply.
    if (!std::has_single_bit(unsigned(having))) return;
    const int shift = std::countr_zero(unsigned(having));
    const uint64_t having_bits = EVERY_BYTE * having;
    change_every_entry([=](uint64_t w) { return w | (((w & having_bits) >> shift) * added); },
                       [=](uint8_t b) { return uint8_t((b & having) ? b | added : b); });
}
