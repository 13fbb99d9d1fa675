// USERS.BBS: loading the records in one request, marks and fields (the write is in write_users.cpp).
#include "data/table/users.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/file_io.hpp"
#include "data/table/user_table_writes.hpp"
#include "data/table_memory.hpp"

namespace {

// Byte offset of record i, in the file and in user_table alike; wide enough for any board.
long record_offset(int i) { return long(i) * USER_RECORD_SIZE; }

// The tables as allocated: the only writable pointers to them.
struct UserTables {
    uint8_t* records = nullptr;
    std::size_t records_size = 0;  // for giving it back
    uint8_t* marks = nullptr;
    UserTouch* touches = nullptr;
    UserFileFields* file_fields = nullptr;
};
UserTables tables;

constexpr uint8_t DUE = MARK_ON | MARK_CHANGED;

void set_level_bytes(int i, int16_t level) { put_level(writable_record(i), level); }

// User i's file fields are these now.
void note_file_fields(int i, const uint8_t flags[FLAG_GROUPS], int16_t level)
{
    if (tables.file_fields == nullptr) return;
    UserFileFields& f = tables.file_fields[i];
    if (std::memcmp(f.flags, flags, FLAG_GROUPS) == 0 && f.level == level) return;
    std::memcpy(f.flags, flags, FLAG_GROUPS);
    f.level = level;
    ++users.file_epoch;
}

}  // namespace

uint8_t* writable_record(int i) { return tables.records + std::size_t(record_offset(i)); }
uint8_t* writable_marks() { return tables.marks; }
UserTouch* writable_touches() { return tables.touches; }

void record_user_change(int i)
{
    tables.marks[i] |= MARK_CHANGED;
    users.users_dirty = 1;
}

void mark_user(int i) { tables.marks[i] |= MARK_ON | MARK_PREVIOUS; }

void toggle_user_mark(int i)
{
    tables.marks[i] ^= MARK_ON;
    tables.marks[i] |= MARK_PREVIOUS;
}

UserState user_state(int i)
{
    UserState state;
    for (int g = 0; g < FLAG_GROUPS; ++g) state.flags[g] = flag_byte(i, g);
    state.level = security_level(i);
    state.mark = users.mark_table[i];
    state.touch = users.touch_table[i];
    return state;
}

void restore_user_state(int i, const UserState& state)
{
    std::memcpy(writable_record(i) + FLAG_BYTES_OFFSET, state.flags, FLAG_GROUPS);
    set_level_bytes(i, state.level);
    tables.marks[i] = state.mark;
    tables.touches[i] = state.touch;
    if ((state.mark & MARK_CHANGED) != 0 || touched_any(state.touch)) users.users_dirty = 1;
}

void user_written(int i, const uint8_t flags[FLAG_GROUPS], int16_t level)
{
    // Its touched fields went to the disk: the file is not the one the steps before knew, even
    // where the values are the same (what the steps kept of its touches no longer holds).
    if (touched_any(tables.touches[i])) ++users.file_epoch;
    note_file_fields(i, flags, level);
    std::memcpy(writable_record(i) + FLAG_BYTES_OFFSET, flags, FLAG_GROUPS);
    set_level_bytes(i, level);
    tables.touches[i] = {};
    tables.marks[i] &= uint8_t(~DUE);
}

void user_file_fields(int i, const uint8_t flags[FLAG_GROUPS], int16_t level)
{
    note_file_fields(i, flags, level);
    const UserTouch& own = tables.touches[i];
    uint8_t* bytes = writable_record(i) + FLAG_BYTES_OFFSET;
    for (int g = 0; g < FLAG_GROUPS; ++g)
        bytes[g] = uint8_t((bytes[g] & own.flags[g]) | (flags[g] & ~own.flags[g]));
    if (own.level == 0) set_level_bytes(i, level);
}

void add_unwritten_change(int i, const UserTouch& touch, const uint8_t flags[FLAG_GROUPS], int16_t level)
{
    UserTouch& own = tables.touches[i];
    uint8_t* bytes = writable_record(i) + FLAG_BYTES_OFFSET;
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        const auto taken = uint8_t(touch.flags[g] & ~own.flags[g]);
        bytes[g] = uint8_t((bytes[g] & ~taken) | (flags[g] & taken));
        own.flags[g] |= taken;
    }
    if (touch.level != 0 && own.level == 0) {
        set_level_bytes(i, level);
        own.level = 1;
    }
    tables.marks[i] |= MARK_ON | MARK_CHANGED;
    users.users_dirty = 1;
}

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

int load_user_table()
{
    const int loaded = load_users(0, tables.records, users.last_user + 1);
    for (int i = 0; i < loaded && tables.file_fields != nullptr; ++i) {
        std::memcpy(tables.file_fields[i].flags, user_record_at(i) + FLAG_BYTES_OFFSET, FLAG_GROUPS);
        tables.file_fields[i].level = security_level(i);
    }
    ++users.file_epoch;
    return loaded;
}

void flag_bits_text(uint8_t flag_byte, char* text)
{
    for (int k = 0; k < 8; ++k) text[k] = (flag_byte & (1u << k)) ? 'X' : '-';
    text[8] = '\0';
}

const uint8_t* user_record_at(int i) { return users.user_table + std::size_t(record_offset(i)); }

int16_t security_level(int i) { return level_of(user_record_at(i)); }

uint8_t flag_byte(int i, int group) { return user_record_at(i)[FLAG_BYTES_OFFSET + group]; }

// The only writers of a user's changeable bytes in memory, apart from the load and the write.
void set_security_level(int i, int16_t level)
{
    set_level_bytes(i, level);
    tables.touches[i].level = 1;
    record_user_change(i);
}

void hold_level_in_range(int i, int16_t level) { set_level_bytes(i, level); }

void set_flag_byte(int i, int group, uint8_t value)
{
    uint8_t& byte = writable_record(i)[FLAG_BYTES_OFFSET + group];
    const auto changed = uint8_t(byte ^ value);
    if (changed == 0) return;
    byte = value;
    tables.touches[i].flags[group] |= changed;
    record_user_change(i);
}

void apply_flag_masks(int i, const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS])
{
    uint8_t* bytes = writable_record(i) + FLAG_BYTES_OFFSET;
    UserTouch& touch = tables.touches[i];
    for (int g = 0; g < FLAG_GROUPS; ++g) {
        bytes[g] = uint8_t((bytes[g] & keep[g]) | set[g]);
        touch.flags[g] |= uint8_t(~keep[g] | set[g]);
    }
    record_user_change(i);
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
    table_memory_release(tables.records, tables.records_size);
    tables.records = nullptr;
    tables.records_size = 0;
    users.user_table = nullptr;
    if (file_length < 0) return false;
    const std::size_t size = std::size_t(file_length) + USER_RECORD_SIZE;
    tables.records = table_memory_allocate(size);
    if (tables.records != nullptr) tables.records_size = size;
    users.user_table = tables.records;
    return tables.records != nullptr;
}

bool allocate_mark_table(bool with_file_fields)
{
    std::free(tables.marks);
    std::free(tables.touches);
    std::free(tables.file_fields);
    tables.marks = nullptr;
    tables.touches = nullptr;
    tables.file_fields = nullptr;
    users.mark_table = nullptr;
    users.touch_table = nullptr;
    users.file_fields = nullptr;
    if (users.last_user < 0) return false;
    const auto count = std::size_t(users.last_user) + 1;
    tables.marks = static_cast<uint8_t*>(std::calloc(count, 1));
    tables.touches = static_cast<UserTouch*>(std::calloc(count, sizeof(UserTouch)));
    if (with_file_fields)
        tables.file_fields = static_cast<UserFileFields*>(std::calloc(count, sizeof(UserFileFields)));
    users.mark_table = tables.marks;
    users.touch_table = tables.touches;
    users.file_fields = tables.file_fields;
    return tables.marks != nullptr && tables.touches != nullptr &&
           (!with_file_fields || tables.file_fields != nullptr);
}

void free_user_tables()
{
    std::free(tables.marks);
    std::free(tables.touches);
    std::free(tables.file_fields);
    std::free(users.read_buffer);
    table_memory_release(tables.records, tables.records_size);
    tables = {};
    users.mark_table = nullptr;
    users.touch_table = nullptr;
    users.file_fields = nullptr;
    users.read_buffer = nullptr;
    users.user_table = nullptr;
}

void adopt_user_tables(const NewUserTables& made)
{
    std::free(tables.marks);
    std::free(tables.touches);
    std::free(tables.file_fields);
    table_memory_release(tables.records, tables.records_size);
    tables.records = made.records;
    tables.records_size = made.records_size;
    tables.marks = made.marks;
    tables.touches = made.touches;
    tables.file_fields = made.file_fields;
    users.user_table = made.records;
    users.mark_table = made.marks;
    users.touch_table = made.touches;
    users.file_fields = made.file_fields;
    users.last_user = made.last_user;
    ++users.file_epoch;
}
