#pragma once
// USERS.BBS: fixed 158-byte records held whole in memory, one mark byte per user.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "data/table/record_bytes.hpp"

constexpr int READ_BUFFER_RECORDS = 201;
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

// Which fields of a user the operator's commands touched since the user was last written: a
// mask per flag byte (a set bit: that flag was set or reset by a command) and the level. A write
// takes memory's value for every touched bit and a touched level, and the file's for the rest.
struct UserTouch {
    uint8_t flags[FLAG_GROUPS] = {};
    uint8_t level = 0;  // 1: touched
};
// Whether any field is touched.
inline bool touched_any(const UserTouch& t)
{
    return (t.flags[0] | t.flags[1] | t.flags[2] | t.flags[3] | t.level) != 0;
}

// Everything about user i that a command can change: flag bytes, level, mark byte and touches.
struct UserState {
    uint8_t flags[FLAG_GROUPS] = {};
    int16_t level = 0;
    uint8_t mark = 0;
    UserTouch touch;
};

// The flag bytes and level of a user as USERS.BBS was last read or written with them.
struct UserFileFields {
    uint8_t flags[FLAG_GROUPS] = {};
    int16_t level = 0;
};

// The tables are read-only outside data/table/users.cpp and data/table/mark_words.cpp: every change of a
// user's flag bytes, level, mark or touches goes through the setters below, so the next write
// sees it.
struct UserFile {
    std::FILE* users_file = nullptr;
    uint8_t* read_buffer = nullptr;          // READ_BUFFER_RECORDS records
    const uint8_t* user_table = nullptr;     // file length + one record
    const uint8_t* mark_table = nullptr;     // last_user + 1 bytes
    const UserTouch* touch_table = nullptr;  // last_user + 1 entries, beside the marks
    // last_user + 1 entries: what undo and redo measure a user against once a write came between.
    const UserFileFields* file_fields = nullptr;
    // Moves on whenever a user's file fields change (a write put something in, or read the
    // board's change) and whenever a write puts a user's touched fields on the disk: a step
    // recorded at another count meets a file other than it knew.
    uint32_t file_epoch = 0;
    int last_user = -1;  // index of the last whole record
    int16_t users_dirty = 0;
};
inline UserFile users;
inline void reset_users() { users = {}; }  // start values; free_user_tables and the close come first

// The marks.
// A change of user i in memory for the next write to see (also when no field changed: a key
// that edits a field marks the user changed).
void record_user_change(int i);
// User i marked by a command: bulk updates apply, Mark Previous finds the user again.
void mark_user(int i);
// Tab on user i in the editor: the mark flips, and the user counts as marked before either way.
void toggle_user_mark(int i);

// The touches of user i.
inline const UserTouch& user_touch(int i) { return users.touch_table[i]; }

// The whole changeable state of user i, and its restoration (undo, redo): flag bytes, level,
// mark and touches become the state's; users_dirty is set when the state has a change to write.
UserState user_state(int i);
void restore_user_state(int i, const UserState& state);
// The setters of a write and a replay.
// User i was written with these flag bytes and level: memory takes them, the touches are
// cleared, and so are MARK_ON and MARK_CHANGED.
void user_written(int i, const uint8_t flags[FLAG_GROUPS], int16_t level);
// The file holds these flag bytes and level for user i now: memory takes them for every field
// its own commands have not touched.
void user_file_fields(int i, const uint8_t flags[FLAG_GROUPS], int16_t level);
// A change a replay could not write: memory takes its touched fields (where memory's own
// commands touched none), the touches are added, the user is marked and changed, users_dirty set.
void add_unwritten_change(int i, const UserTouch& touch, const uint8_t flags[FLAG_GROUPS], int16_t level);

// Records [first, first + count) of USERS.BBS into `dest`; the records read.
int load_users(int first, uint8_t* dest, int count);
// Every whole record into the user table; the records read.
int load_user_table();
void flag_bits_text(uint8_t flag_byte, char* text);

// Field access on record i of user_table.
const uint8_t* user_record_at(int i);
int16_t security_level(int i);
uint8_t flag_byte(int i, int group);
// The setters of the fields: each touches what it sets and marks the user changed.
// The level, touched also when memory holds it already (memory may be older than the file).
void set_security_level(int i, int16_t level);
// The level in memory held to LEVEL_MIN..LEVEL_MAX as the editor shows it, by a key that edits
// nothing: not touched, not marked, so the file keeps its own.
void hold_level_in_range(int i, int16_t level);
// The bits that the new value changes are touched; a value memory holds already touches nothing.
void set_flag_byte(int i, int group, uint8_t value);
// Update Flags on user i: every group's byte becomes (byte & keep[g]) | set[g], and every bit
// the masks set or reset is touched, also where memory held that value already.
void apply_flag_masks(int i, const uint8_t keep[FLAG_GROUPS], const uint8_t set[FLAG_GROUPS]);
// Length of the name as shown: the signed length byte, negatives as 0, at most `limit`.
int user_name_length(int i, int limit);

// The three tables of start-up, zero-filled, released by free_user_tables: the read buffer and the
// mark table from std::calloc, the user table through table_memory (huge pages where offered).
bool allocate_read_buffer();                 // READ_BUFFER_RECORDS records
bool allocate_user_table(long file_length);  // file length + one record; a negative length is refused
// Marks, touches and (for a run that keeps an undo history) file fields, last_user + 1 entries;
// none is refused.
bool allocate_mark_table(bool with_file_fields = true);
void free_user_tables();  // marks, touches, read_buffer, user_table; pointers to null

// Tables a re-read of USERS.BBS made (data/disk/reload.cpp): the records through table_memory, the
// rest from std::calloc, `last_user + 1` entries each. They take the place of the tables held,
// which are given back; the file epoch moves on.
struct NewUserTables {
    uint8_t* records = nullptr;
    std::size_t records_size = 0;
    uint8_t* marks = nullptr;
    UserTouch* touches = nullptr;
    UserFileFields* file_fields = nullptr;
    int last_user = -1;
};
void adopt_user_tables(const NewUserTables& made);
