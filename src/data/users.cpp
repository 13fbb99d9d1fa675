// USERS.BBS: loading the records in chunks, marks and fields (the write is in write_users.cpp).
#include "data/users.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/file_io.hpp"

namespace {

// Byte offset of record i, in the file and in user_table alike; wide enough for any board.
long record_offset(int i) { return static_cast<long>(i) * USER_RECORD_SIZE; }

}  // namespace

int load_users(int first, uint8_t* dest, int count)
{
    if (users.users_file == nullptr || users.read_buffer == nullptr)
        return 0;
    // A failed seek would read from wherever the stream stands: load nothing instead.
    if (fio_seek(users.users_file, record_offset(first), SEEK_SET) != 0)
        return 0;
    int total = 0;
    std::size_t got = LOAD_CHUNK;
    while (got == static_cast<std::size_t>(LOAD_CHUNK)) {
        const int want = std::clamp(count, 0, LOAD_CHUNK);
        got = fio_read(users.read_buffer, USER_RECORD_SIZE, static_cast<std::size_t>(want),
                       users.users_file);
        got = std::min(got, static_cast<std::size_t>(want));
        total += static_cast<int>(got);
        count -= static_cast<int>(got);
        std::memcpy(dest, users.read_buffer, got * USER_RECORD_SIZE);
        dest += got * USER_RECORD_SIZE;
    }
    return total;
}

void flag_bits_text(uint8_t flag_byte, char* text)
{
    for (int k = 0; k < 8; ++k)
        text[k] = (flag_byte & (1u << k)) ? 'X' : '-';
    text[8] = '\0';
}

uint8_t* user_record_at(int i)
{
    return users.user_table + static_cast<std::size_t>(record_offset(i));
}

int16_t security_level(int i)
{
    const uint8_t* record = user_record_at(i);
    const auto word = static_cast<uint16_t>(record[SECURITY_OFFSET] | (record[SECURITY_OFFSET + 1] << 8));
    return static_cast<int16_t>(word);
}

void set_security_level(int i, int16_t level)
{
    uint8_t* record = user_record_at(i);
    const auto word = static_cast<uint16_t>(level);
    record[SECURITY_OFFSET] = static_cast<uint8_t>(word & 0xFF);
    record[SECURITY_OFFSET + 1] = static_cast<uint8_t>(word >> 8);
}

uint8_t flag_byte(int i, int group) { return user_record_at(i)[FLAG_BYTES_OFFSET + group]; }

void set_flag_byte(int i, int group, uint8_t value) { user_record_at(i)[FLAG_BYTES_OFFSET + group] = value; }

int user_name_length(int i, int limit)
{
    const int length = static_cast<int8_t>(user_record_at(i)[NAME_LENGTH_OFFSET]);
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
    std::free(users.user_table);
    users.user_table = nullptr;
    if (file_length < 0)
        return false;
    users.user_table = static_cast<uint8_t*>(
        std::calloc(static_cast<std::size_t>(file_length) + USER_RECORD_SIZE, 1));
    return users.user_table != nullptr;
}

bool allocate_mark_table()
{
    std::free(users.mark_table);
    users.mark_table = nullptr;
    if (users.last_user < 0)
        return false;
    users.mark_table = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(users.last_user) + 1, 1));
    return users.mark_table != nullptr;
}

void free_user_tables()
{
    std::free(users.mark_table);
    std::free(users.read_buffer);
    std::free(users.user_table);
    users.mark_table = nullptr;
    users.read_buffer = nullptr;
    users.user_table = nullptr;
}
