// USERS.BBS: loading the records in one request, marks and fields (the write is in write_users.cpp).
#include "data/users.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/file_io.hpp"
#include "data/table_memory.hpp"
#include "data/write_tables.hpp"

namespace {

// Byte offset of record i, in the file and in user_table alike; wide enough for any board.
long record_offset(int i) { return long(i) * USER_RECORD_SIZE; }

// Bytes of the user table as allocated, for giving it back.
std::size_t user_table_size = 0;

}  // namespace

int load_users(int first, uint8_t* dest, int count)
{
    if (users.users_file == nullptr || count < 0) return 0;
    // A failed seek would read from wherever the stream stands: load nothing instead.
    if (fio_seek(users.users_file, record_offset(first), SEEK_SET) != 0) return 0;
    // One request for every record wanted, straight into the table: the stream hands a request
    // this large to the system as it is, so the kernel copies the file once, into its final place.
    // A request that comes back short (the file shrank, or a read failed) ends the loading; a
    // partial record at the end of the file is never asked for.
    const std::size_t got = fio_read(dest, USER_RECORD_SIZE, std::size_t(count), users.users_file);
    return int(std::min(got, std::size_t(count)));
}

void flag_bits_text(uint8_t flag_byte, char* text)
{
    for (int k = 0; k < 8; ++k) text[k] = (flag_byte & (1u << k)) ? 'X' : '-';
    text[8] = '\0';
}

uint8_t* user_record_at(int i) { return users.user_table + std::size_t(record_offset(i)); }

int16_t security_level(int i)
{
    const uint8_t* record = user_record_at(i);
    const auto word = uint16_t(record[SECURITY_OFFSET] | (record[SECURITY_OFFSET + 1] << 8));
    return int16_t(word);
}

// The only writers of a user's changeable bytes in memory, apart from the load and the write:
// each keeps the base of the user apart before its first change (a value it already has is no
// change, and leaves the base as it is).
void set_security_level(int i, int16_t level)
{
    if (security_level(i) == level) return;
    hold_base(i);
    uint8_t* record = user_record_at(i);
    const auto word = uint16_t(level);
    record[SECURITY_OFFSET] = uint8_t(word & 0xFF);
    record[SECURITY_OFFSET + 1] = uint8_t(word >> 8);
}

uint8_t flag_byte(int i, int group) { return user_record_at(i)[FLAG_BYTES_OFFSET + group]; }

void set_flag_byte(int i, int group, uint8_t value)
{
    uint8_t& byte = user_record_at(i)[FLAG_BYTES_OFFSET + group];
    if (byte == value) return;
    hold_base(i);
    byte = value;
}

void apply_flag_masks(int i, const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS])
{
    uint8_t* bytes = user_record_at(i) + FLAG_BYTES_OFFSET;
    uint8_t next[FLAG_GROUPS];
    for (int g = 0; g < FLAG_GROUPS; ++g) next[g] = uint8_t((bytes[g] & keep[g]) | set[g]);
    if (std::memcmp(next, bytes, FLAG_GROUPS) == 0) return;
    hold_base(i);
    std::memcpy(bytes, next, FLAG_GROUPS);
}

int user_name_length(int i, int limit)
{
    const int length = int8_t(user_record_at(i)[NAME_LENGTH_OFFSET]);
    return std::clamp(length, 0, std::clamp(limit, 0, NAME_HELD_MAX));
}

bool allocate_read_buffer()
{
    std::free(users.read_buffer);
    users.read_buffer = static_cast<uint8_t*>(std::calloc(READ_BUFFER_RECORDS, USER_RECORD_SIZE));
    return users.read_buffer != nullptr;
}

bool allocate_user_table(long file_length)
{
    table_memory_release(users.user_table, user_table_size);
    users.user_table = nullptr;
    user_table_size = 0;
    if (file_length < 0) return false;
    const std::size_t size = std::size_t(file_length) + USER_RECORD_SIZE;
    users.user_table = table_memory_allocate(size);
    if (users.user_table != nullptr) user_table_size = size;
    return users.user_table != nullptr;
}

bool allocate_mark_table()
{
    std::free(users.mark_table);
    std::free(users.due_blocks);
    users.mark_table = nullptr;
    users.due_blocks = nullptr;
    if (users.last_user < 0) return false;
    users.mark_table = static_cast<uint8_t*>(std::calloc(std::size_t(users.last_user) + 1, 1));
    users.due_blocks = static_cast<uint64_t*>(std::calloc(std::size_t(due_block_words()), sizeof(uint64_t)));
    all_may_be_due();
    return users.mark_table != nullptr && users.due_blocks != nullptr;
}

void free_user_tables()
{
    std::free(users.mark_table);
    std::free(users.due_blocks);
    std::free(users.read_buffer);
    table_memory_release(users.user_table, user_table_size);
    user_table_size = 0;
    users.mark_table = nullptr;
    users.due_blocks = nullptr;
    users.read_buffer = nullptr;
    users.user_table = nullptr;
}
