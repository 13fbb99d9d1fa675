// Realistic boards for tests, and the files and directories they live in.
#include "support/board_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

// Where the other program keeps the fields the editor carries through unchanged.
constexpr int CITY_OFFSET = 36;        // length byte + 25
// The offsets chain without gaps: each text field takes its length byte plus its room, so the
// password fills 62..77 and the data phone starts at 78. Changing one room moves every field after
// it.
constexpr int PASSWORD_OFFSET = 62;    // length byte + 15
constexpr int DATA_PHONE_OFFSET = 78;  // length byte + 12
constexpr int HOME_PHONE_OFFSET = 91;  // length byte + 12
constexpr int LAST_TIME_OFFSET = 104;  // length byte + 5, "HH:MM"
constexpr int LAST_DATE_OFFSET = 110;  // length byte + 8, "MM-DD-YY"
constexpr int ATTRIBUTE_OFFSET = 119;  // option bits
constexpr int CREDIT_OFFSET = 124;     // four 16-bit counters up to the level
// Nine words of two bytes fill 134..151. The credit words end at 131, which leaves 132..133 for
// the level between the two groups.
constexpr int COUNTERS_OFFSET = 134;   // 16-bit counters after the level
constexpr int COUNTER_WORDS = 9;       // up to 151; 152..157 spare

// The draws use the literal counts 16 for both name tables and for the cities, and 12 for the
// levels, so a table that grows or shrinks needs its pick changed too.
const char* const FIRST_NAMES[] = {"Marta", "Olav",   "Jim",    "Priya",    "Tomasz", "Ines",
                                   "Kwame", "Ruth",   "Dieter", "Ana",      "Sven",   "Leila",
                                   "Hiro",  "Carmen", "Bo",     "Agnieszka"};
const char* const LAST_NAMES[] = {
    "Lindqvist", "Haugen",         "O'Connor", "Raman", "Wisniewski", "Duarte", "Mensah",
    "Goldberg",  "Brandt",         "Ferreira", "Ek",    "Haddad",     "Tanaka", "Ruiz de la Fuente",
    "Li",        "Kowalczyk-Nowak"};
const char* const CITIES[] = {"Duluth, MN", "Tromso",  "Cork",    "Pune",   "Gdansk", "Porto",
                              "Kumasi",     "Haifa",   "Bremen",  "Recife", "Lulea",  "Beirut",
                              "Sapporo",    "Sevilla", "Chengdu", "Wroclaw"};
const int16_t LEVELS[] = {0, 5, 10, 10, 20, 20, 50, 100, 200, 255, 1000, 32000};

using Rng = std::mt19937;

// Gives 0..n-1 and takes exactly one generator output. n must be above zero, since it is the
// divisor.
int pick(Rng& rng, int n) { return int(rng() % unsigned(n)); }

// A text as a length byte and characters, in a field of `room` characters; what follows the
// text inside the field is left as it was (random leftovers).
void put_text(uint8_t* record, int offset, int room, const std::string& text)
{
    // Longer text is cut to the room, so a neighbouring field is never touched. The room must stay
    // within 255 for the length to fit its one byte.
    const int length = std::min(int(text.size()), room);
    record[offset] = uint8_t(length);
    std::memcpy(record + offset + 1, text.data(), std::size_t(length));
}

// Low byte first: 1000 is 0x03E8 and is stored as E8 03.
void put_word(uint8_t* record, int offset, uint16_t value)
{
    record[offset] = uint8_t(value & 0xFF);
    record[offset + 1] = uint8_t(value >> 8);
}

// The area code runs from 200 to 999 and the text is always 12 characters, exactly the room of the
// phone fields.
std::string phone(Rng& rng)
{
    char text[40];
    std::snprintf(text, sizeof text, "%03d-555-%04d", 200 + pick(rng, 800), pick(rng, 10000));
    return text;
}

std::string password(Rng& rng)
{
    // The terminating zero is the 37th element; drawing from 36 keeps it out of the password.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // 4 to 15 characters, so the longest just fits the password field.
    std::string text(std::size_t(4 + pick(rng, 12)), ' ');
    for (char& c : text) c = letters[pick(rng, 36)];
    return text;
}

// Directories to go back to, innermost last, so enter_dir and leave_dir calls can nest. The list
// is shared by the whole process, as the current directory itself is.
struct SavedDir {
    std::vector<std::string> stack;
};
SavedDir saved_dirs;

}  // namespace

user_record make_user_record(uint32_t seed)
{
    Rng rng(seed);
    user_record record{};
    // Noise goes in before any field. The flag bytes and the leftovers behind short texts are
    // never set later and keep it. All values come from one generator, so adding or removing a
    // draw changes everything drawn after it.
    for (uint8_t& b : record.bytes) b = uint8_t(rng());
    uint8_t* r = record.bytes;

    std::string name = std::string(FIRST_NAMES[pick(rng, 16)]) + " " + LAST_NAMES[pick(rng, 16)];
    if (pick(rng, 4) == 0) name += " Jr.";
    // The longest combination, with a 9-letter first name, a 17-character surname and the suffix,
    // has 31 characters before the cut to NAME_HELD_MAX.
    put_text(r, NAME_LENGTH_OFFSET, NAME_HELD_MAX, name);
    put_text(r, CITY_OFFSET, 25, CITIES[pick(rng, 16)]);
    put_text(r, PASSWORD_OFFSET, 15, password(rng));
    put_text(r, DATA_PHONE_OFFSET, 12, phone(rng));
    put_text(r, HOME_PHONE_OFFSET, 12, phone(rng));
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d", pick(rng, 24), pick(rng, 60));
    put_text(r, LAST_TIME_OFFSET, 5, text);
    // Days stop at 28, so the date exists in every month; years run from 88 to 95.
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", 1 + pick(rng, 12), 1 + pick(rng, 28),
                  88 + pick(rng, 8));
    put_text(r, LAST_DATE_OFFSET, 8, text);
    r[ATTRIBUTE_OFFSET] = uint8_t(rng() & 0x7F);
    put_word(r, CREDIT_OFFSET, uint16_t(pick(rng, 5000)));       // credit
    put_word(r, CREDIT_OFFSET + 2, uint16_t(pick(rng, 100)));    // pending
    put_word(r, CREDIT_OFFSET + 4, uint16_t(pick(rng, 3000)));   // messages posted
    // Values above 32767 occur here, so the word has its top bit set in some records.
    put_word(r, CREDIT_OFFSET + 6, uint16_t(pick(rng, 60000)));  // last message read
    // The range doubles with each word, from 0..255 for the first to 0..32767 for the eighth; the
    // ninth starts again at 0..255.
    for (int w = 0; w < COUNTER_WORDS; ++w)                      // calls, files, kilobytes
        put_word(r, COUNTERS_OFFSET + 2 * w, uint16_t(pick(rng, 1 << (8 + w % 8))));
    set_record_level(record, LEVELS[pick(rng, 12)]);
    return record;
}

std::vector<user_record> make_board(int count, uint32_t seed)
{
    std::vector<user_record> board;
    // A negative count gives an empty board. Without the clamp it would turn into a huge size and
    // reserve would throw.
    board.reserve(std::size_t(std::max(count, 0)));
    // Seeds are consecutive, so boards made with seeds 1 and 2 share all but one record, shifted
    // by one place.
    for (int i = 0; i < count; ++i) board.push_back(make_user_record(seed + uint32_t(i)));
    return board;
}

void set_record_name(user_record& record, const std::string& name)
{
    // The room reaches up to the flag bytes, beyond what make_user_record allows a name. A long
    // test name therefore overwrites the fields in between but never the flags.
    put_text(record.bytes, NAME_LENGTH_OFFSET, FLAG_BYTES_OFFSET - NAME_OFFSET, name);
}

std::string record_name(const user_record& record)
{
    // The length byte is read as signed: 200 becomes -56 and gives an empty name, while 127 stays
    // positive and is then limited to the bytes before the flags.
    const int length = std::max<int>(int8_t(record.bytes[NAME_LENGTH_OFFSET]), 0);
    return std::string(reinterpret_cast<const char*>(record.bytes + NAME_OFFSET),
                       std::size_t(std::min(length, FLAG_BYTES_OFFSET - NAME_OFFSET)));
}

void set_record_flags(user_record& record, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    record.bytes[FLAG_BYTES_OFFSET] = a;
    record.bytes[FLAG_BYTES_OFFSET + 1] = b;
    record.bytes[FLAG_BYTES_OFFSET + 2] = c;
    record.bytes[FLAG_BYTES_OFFSET + 3] = d;
}

uint8_t record_flag_byte(const user_record& record, int group)
{
    // The group is not checked; it must be 0..3, for the bytes set as a, b, c and d.
    return record.bytes[FLAG_BYTES_OFFSET + group];
}

void set_record_level(user_record& record, int16_t level)
{
    // A negative level keeps its bit pattern: -1 is stored as FF FF and record_level reads it back
    // as -1.
    put_word(record.bytes, SECURITY_OFFSET, uint16_t(level));
}

int16_t record_level(const user_record& record)
{
    return int16_t(uint16_t(record.bytes[SECURITY_OFFSET] | (record.bytes[SECURITY_OFFSET + 1] << 8)));
}

Bytes make_record(const char* name, int16_t level, uint8_t a, uint8_t b, uint8_t c, uint8_t d, unsigned seed)
{
    user_record record{};
    // Unsigned arithmetic wraps by definition, so a seed gives the same filler everywhere. The
    // multiplication spreads neighbouring seeds apart.
    unsigned x = seed * 2654435761u + 12345u;
    for (uint8_t& byte : record.bytes) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16..23 of the state, because the low bits of such a generator repeat after
        // short cycles.
        byte = uint8_t(x >> 16);
    }
    // The fields are set after the filler, which would otherwise overwrite them.
    set_record_name(record, name);
    set_record_flags(record, a, b, c, d);
    set_record_level(record, level);
    return Bytes(record.bytes, record.bytes + USER_RECORD_SIZE);
}

Bytes join_records(const std::vector<Bytes>& records)
{
    Bytes out;
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::vector<Bytes> records_of(const std::vector<board_user>& rows, unsigned first_seed)
{
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Numbering starts at 0 whatever first_seed is, so two sets made with different seeds have
        // the same names but different filler.
        const std::string name = "User " + std::to_string(i);
        const board_user& s = rows[i];
        out.push_back(make_record(name.c_str(), s.level, s.a, s.b, s.c, s.d, unsigned(first_seed + i)));
    }
    return out;
}

Bytes users_file_bytes(const std::vector<user_record>& board, const Bytes& tail)
{
    Bytes bytes;
    bytes.reserve(board.size() * USER_RECORD_SIZE + tail.size());
    for (const user_record& record : board)
        bytes.insert(bytes.end(), record.bytes, record.bytes + USER_RECORD_SIZE);
    // A tail that is not a whole record gives a file length that is no multiple of the record
    // size.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

Bytes flags_file_bytes(const std::vector<std::string>& names, std::size_t cut)
{
    Bytes bytes(FLAGS_FILE_SIZE, 0);
    // A cut of 40 becomes the slot size, so a long name cannot run into the next slot or, from the
    // last one, past the buffer.
    cut = std::min<std::size_t>(cut, FLAG_NAME_SIZE);
    for (std::size_t i = 0; i < names.size() && i < FLAG_COUNT; ++i)
        std::memcpy(bytes.data() + i * FLAG_NAME_SIZE, names[i].data(), std::min(names[i].size(), cut));
    return bytes;
}

// The position is the flag's index: 6, 12, 21 and 29 are the unnamed ones, and the full-length
// name sits in the last slot.
std::vector<std::string> sample_flag_names()
{
    // clang-format off
    return {"Sysop",          "Co-Sysop",        "Uploads allowed", "Downloads allowed",
            "Doors",          "Chat",            "",                "Echomail",
            "Netmail",        "Files: ANSI art", "Files: Utility",  "Files: Games",
            "",               "Beta testers",    "Subscriber 1991", "Subscriber 1992",
            "Twit",           "No ratio",        "Local callers",   "Long distance",
            "Validated",      "",                "Pending",         "Message base 1",
            "Message base 2", "Message base 3",  "Club members",    "Tournament",
            "Staff",          "",                "Archive access",  "Thirty characters of flag name"};
    // clang-format on
}

bool write_file_bytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // An empty vector may have a null data pointer, so nothing is passed to fwrite and the result
    // is an empty file.
    const bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed after a short write too. It also flushes, so
    // a full disk may show up only here.
    return std::fclose(file) == 0 && whole;
}

// A missing, unreadable or empty file all give an empty result; file_exists tells a missing one
// apart.
Bytes read_file_bytes(const std::string& path)
{
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(std::size_t(length));
            // Shrinks the result to what was really read, so a short read leaves no zero bytes at
            // the end.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        }
    }
    std::fclose(file);
    return bytes;
}

std::string users_bbs_path(const std::string& dir) { return dir + "/USERS.BBS"; }
std::string flags_bbs_path(const std::string& dir) { return dir + "/FLAGS.BBS"; }

bool write_users_bbs(const std::string& dir, const std::vector<user_record>& board, const Bytes& tail)
{
    return write_file_bytes(users_bbs_path(dir), users_file_bytes(board, tail));
}

bool write_flags_bbs(const std::string& dir, const Bytes& bytes)
{
    return write_file_bytes(flags_bbs_path(dir), bytes);
}

bool file_exists(const std::string& path)
{
    std::error_code error;
    // With the error code argument a failed lookup answers false instead of throwing.
    return std::filesystem::exists(path, error);
}

bool journal_holds_changes(const std::string& dir)
{
    const Bytes journal = read_file_bytes(dir + "/USERS.BBS.journal");
    // The size test must come first: a missing or shorter journal has no eight bytes to look at
    // and counts as holding nothing.
    return journal.size() >= 8 &&
           std::any_of(journal.begin(), journal.begin() + 8, [](uint8_t b) { return b != 0; });
}

std::string make_temp_dir(const char* tag)
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / tag).string() + "-XXXXXX";
    // Reached when the system's temporary directory cannot be determined, for example when TMPDIR
    // names something that is not a directory.
    if (error) pattern = std::string("/tmp/") + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated copy
    // of the pattern.
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

void remove_temp_dir(const std::string& dir)
{
    // An empty name is what make_temp_dir returns on failure, so its result can be passed on
    // unchecked.
    if (dir.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

bool enter_dir(const std::string& dir)
{
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    if (error) return false;
    std::filesystem::current_path(dir, error);
    if (error) return false;
    // Remembered only once the change has succeeded. Call leave_dir only after a true result, or
    // it undoes an outer enter_dir instead.
    saved_dirs.stack.push_back(current);
    return true;
}

void leave_dir()
{
    if (saved_dirs.stack.empty()) return;
    std::error_code error;
    std::filesystem::current_path(saved_dirs.stack.back(), error);
    // The entry goes even if changing back failed, so the next call moves on to the directory
    // before it.
    saved_dirs.stack.pop_back();
}
