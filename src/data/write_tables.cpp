// Allocation of the base and the run buffers; the base of a user held apart from its first change.
#include "data/write_tables.hpp"

#include <cstdlib>
#include <cstring>

#include "data/users.hpp"

namespace {

constexpr int BITS_PER_WORD = 64;

uint8_t* base_entry(int i) { return write_tables.base + std::size_t(i) * CHANGEABLE_BYTES; }
uint64_t& held_word(int i) { return write_tables.base_held[i / BITS_PER_WORD]; }
uint64_t held_bit(int i) { return uint64_t(1) << (i % BITS_PER_WORD); }

}  // namespace

bool allocate_write_tables()
{
    free_write_tables();
    if (users.last_user < 0) return false;
    const auto count = std::size_t(users.last_user) + 1;
    // Zero pages from calloc: a board whose users are never changed never touches these two.
    write_tables.base = static_cast<uint8_t*>(std::calloc(count, CHANGEABLE_BYTES));
    write_tables.base_held =
        static_cast<uint64_t*>(std::calloc((count + BITS_PER_WORD - 1) / BITS_PER_WORD, sizeof(uint64_t)));
    write_tables.run_bytes = static_cast<uint8_t*>(std::calloc(RUN_RECORDS, USER_RECORD_SIZE));
    write_tables.run_changes = static_cast<RecordChange*>(std::calloc(RUN_RECORDS, sizeof(RecordChange)));
    write_tables.journal_bytes = static_cast<uint8_t*>(std::calloc(JOURNAL_BUFFER_BYTES, 1));
    write_tables.due = static_cast<int*>(std::calloc(DUE_LIST_RECORDS, sizeof(int)));
    return write_tables.base && write_tables.base_held && write_tables.run_bytes &&
           write_tables.run_changes && write_tables.journal_bytes && write_tables.due;
}

void free_write_tables()
{
    std::free(write_tables.base);
    std::free(write_tables.base_held);
    std::free(write_tables.run_bytes);
    std::free(write_tables.run_changes);
    std::free(write_tables.journal_bytes);
    std::free(write_tables.due);
    write_tables = {};
}

void take_base(int first, int count)
{
    if (write_tables.base_held == nullptr || count <= 0) return;
    const int end = first + count;
    int i = first;
    for (; i < end && i % BITS_PER_WORD != 0; ++i) held_word(i) &= ~held_bit(i);
    if (const int words = (end - i) / BITS_PER_WORD; words > 0) {
        std::memset(&held_word(i), 0, std::size_t(words) * sizeof(uint64_t));
        i += words * BITS_PER_WORD;
    }
    for (; i < end; ++i) held_word(i) &= ~held_bit(i);
}

void hold_base(int i)
{
    if (write_tables.base_held == nullptr || (held_word(i) & held_bit(i)) != 0) return;
    changeable_of(user_record_at(i), base_entry(i));
    held_word(i) |= held_bit(i);
}

void base_of(int i, uint8_t* base)
{
    if (write_tables.base_held != nullptr && (held_word(i) & held_bit(i)) != 0)
        std::memcpy(base, base_entry(i), CHANGEABLE_BYTES);
    else changeable_of(user_record_at(i), base);
}
