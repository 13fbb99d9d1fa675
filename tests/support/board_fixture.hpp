#pragma once
// Boards for tests: user records (realistic or plain), the USERS.BBS / FLAGS.BBS files built
// from them, and the temporary directories they live in. No test framework needed: the fuzz
// seed maker links it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"

using Bytes = std::vector<uint8_t>;

// One user as another program would have written the record: name, city, password, data and
// home phone, time and date of the last call, counters, leftover bytes after every text, random
// bytes in the spare fields. Flags and security level are random too; the same seed gives the
// same record.
user_record make_user_record(uint32_t seed);
// `count` records with seeds seed, seed + 1, ...
std::vector<user_record> make_board(int count, uint32_t seed = 1);

// The fields the editor uses.
void set_record_name(user_record& record, const std::string& name);  // length byte + characters
std::string record_name(const user_record& record);                  // as the length byte says
void set_record_flags(user_record& record, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
uint8_t record_flag_byte(const user_record& record, int group);
void set_record_level(user_record& record, int16_t level);
int16_t record_level(const user_record& record);

// A plain record as bytes: name, level and the four flag bytes; every other byte derived from
// the seed.
Bytes make_record(const char* name, int16_t level, uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0,
                  unsigned seed = 1);
Bytes join_records(const std::vector<Bytes>& records);

// Records named "User 0", "User 1" ... with the given levels and flag bytes A..D; record i's
// other bytes come from seed first_seed + i.
struct board_user {
    int16_t level;
    uint8_t a = 0, b = 0, c = 0, d = 0;
};
std::vector<Bytes> records_of(const std::vector<board_user>& rows, unsigned first_seed);

// The bytes of a board's USERS.BBS: the records in order, then `tail` (a partial record).
Bytes users_file_bytes(const std::vector<user_record>& board, const Bytes& tail = {});
// 32 slots of 31 bytes, each holding the first `cut` characters of its name (at most 31), the
// rest of the slot zero; names past the 32nd are left out. With the cut at 30 every slot keeps a
// zero byte; at 31 a name of 31 characters fills its slot.
Bytes flags_file_bytes(const std::vector<std::string>& names, std::size_t cut = FLAG_NAME_MAX);
// 32 names of the kind an operator gives flags; some empty, one of the full 30 characters.
std::vector<std::string> sample_flag_names();

// Files. Each returns false when the file could not be written whole.
bool write_file_bytes(const std::string& path, const Bytes& bytes);
Bytes read_file_bytes(const std::string& path);
bool write_users_bbs(const std::string& dir, const std::vector<user_record>& board, const Bytes& tail = {});
bool write_flags_bbs(const std::string& dir, const Bytes& bytes);
std::string users_bbs_path(const std::string& dir);
std::string flags_bbs_path(const std::string& dir);
bool file_exists(const std::string& path);
// The journal of a write in `dir` holds a journal: the session keeps the file between writes,
// emptied (its head mark, the first 8 bytes, zeroed).
bool journal_holds_changes(const std::string& dir);

// A fresh directory under the system's temporary directory, TMPDIR when set ("" on failure),
// and its removal with everything in it.
std::string make_temp_dir(const char* tag = "ufedit");
void remove_temp_dir(const std::string& dir);

// Makes `dir` the current directory, remembering the one it replaces; leave_dir goes back.
bool enter_dir(const std::string& dir);
void leave_dir();
