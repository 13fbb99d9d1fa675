#pragma once
// USERS.BBS: fixed 158-byte records held whole in memory, one mark byte per user.
#include <cstdint>
#include <cstdio>

constexpr int USER_RECORD_SIZE = 158;
constexpr int READ_BUFFER_RECORDS = 201;
constexpr int NAME_LENGTH_OFFSET = 0;
constexpr int NAME_OFFSET = 1;
constexpr int NAME_HELD_MAX = 35;       // characters the program holds of a name
constexpr int FLAG_BYTES_OFFSET = 120;  // groups A..D at 120..123
constexpr int FLAG_GROUPS = 4;
constexpr int SECURITY_OFFSET = 132;  // signed 16-bit little-endian
// Every level the program sets lies within these; a stored level may lie outside.
constexpr int LEVEL_MIN = 0;
constexpr int LEVEL_MAX = 32000;

constexpr uint8_t MARK_ON = 1;
constexpr uint8_t MARK_CHANGED = 2;
constexpr uint8_t MARK_PREVIOUS = 4;

struct user_record {
    uint8_t bytes[USER_RECORD_SIZE];
};
static_assert(sizeof(user_record) == USER_RECORD_SIZE);

struct UserFile {
    std::FILE* users_file = nullptr;
    uint8_t* read_buffer = nullptr;  // READ_BUFFER_RECORDS records
    uint8_t* user_table = nullptr;   // file length + one record
    uint8_t* mark_table = nullptr;   // last_user + 1 bytes
    int last_user = -1;              // index of the last whole record
    int16_t users_dirty = 0;
    // A bit per DUE_BLOCK entries of mark_table, set where an entry may carry MARK_ON or
    // MARK_CHANGED: the writers of those bits below set it, and a write, which looks only there,
    // clears it where it left nothing due. All set with a new table, for one filled by other means.
    uint64_t* due_blocks = nullptr;
};
inline UserFile users;
inline void reset_users() { users = {}; }  // start values; free_user_tables and the close come first

constexpr int DUE_BLOCK = 4096;
inline int due_block_words() { return (users.last_user + 1 + DUE_BLOCK * 64 - 1) / (DUE_BLOCK * 64); }
inline uint64_t due_block_bit(int block) { return uint64_t(1) << (block % 64); }
// Whether block `block` of DUE_BLOCK entries may hold an entry with MARK_ON or MARK_CHANGED.
inline bool block_may_be_due(int block)
{
    return users.due_blocks == nullptr || (users.due_blocks[block / 64] & due_block_bit(block)) != 0;
}
// Entry i may now carry MARK_ON or MARK_CHANGED; or any entry may.
inline void may_be_due(int i)
{
    if (users.due_blocks != nullptr) users.due_blocks[i / DUE_BLOCK / 64] |= due_block_bit(i / DUE_BLOCK);
}
inline void all_may_be_due()
{
    if (users.due_blocks != nullptr)
        for (int w = 0; w < due_block_words(); ++w) users.due_blocks[w] = ~uint64_t(0);
}
// A flag or the level of user i changed in memory: the next write writes the record.
inline void record_user_change(int i)
{
    users.mark_table[i] |= MARK_CHANGED;
    users.users_dirty = 1;
    may_be_due(i);
}
// User i marked by a command: bulk updates apply, Mark Previous finds the user again.
inline void mark_user(int i)
{
    users.mark_table[i] |= MARK_ON | MARK_PREVIOUS;
    may_be_due(i);
}
// Tab on user i in the editor: the mark flips, and the user counts as marked before either way.
inline void toggle_user_mark(int i)
{
    users.mark_table[i] ^= MARK_ON;
    users.mark_table[i] |= MARK_PREVIOUS;
    may_be_due(i);
}

int load_users(int first, uint8_t* dest, int count);
int write_users();
void flag_bits_text(uint8_t flag_byte, char* text);

// Field access on record i of user_table.
uint8_t* user_record_at(int i);
int16_t security_level(int i);
void set_security_level(int i, int16_t level);
uint8_t flag_byte(int i, int group);
void set_flag_byte(int i, int group, uint8_t value);
// Every group's flag byte of user i at once: each becomes (byte & keep[g]) | set[g].
void apply_flag_masks(int i, const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS]);
// Length of the name as shown: the signed length byte, negatives as 0, at most `limit`.
int user_name_length(int i, int limit);

// The three tables of start-up, zero-filled, released by free_user_tables: the read buffer and the
// mark table from std::calloc, the user table through table_memory (huge pages where offered).
bool allocate_read_buffer();                 // READ_BUFFER_RECORDS records
bool allocate_user_table(long file_length);  // file length + one record; a negative length is refused
bool allocate_mark_table();                  // last_user + 1 entries; a table of no entries is refused
void free_user_tables();                     // mark_table, read_buffer, user_table; pointers to null
