// ufedit_demo_board OUT_PATH COUNT [SEED]
// ufedit_demo_board --flag-names OUT_PATH
// Writes a USERS.BBS of COUNT generated users (158-byte records) for trying the
// editor out; the same seed always gives the same file. With --flag-names it writes
// a FLAGS.BBS instead: the 32 names a board might give its flags (without one the
// editor creates an empty FLAGS.BBS on its first run).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int RECORD_SIZE = 158;
constexpr int NAME_MAX = 35;

// Record layout of the generated board. The editor itself reads only the name,
// the four flag bytes at 120-123 and the security level at 132; the rest is
// filled the way a board would, so that it can be seen to survive unchanged.
constexpr int CITY_AT = 36;  // length byte, then 25 characters
constexpr int CITY_MAX = 25;
constexpr int PASSWORD_AT = 62;  // length byte, then 15 characters
constexpr int PASSWORD_MAX = 15;
constexpr int DATA_PHONE_AT = 78;  // "NNN-NNN-NNNN", 12 characters
constexpr int HOME_PHONE_AT = 90;
constexpr int LAST_DATE_AT = 102;  // "MM-DD-YY"
constexpr int LAST_TIME_AT = 110;  // "HH:MM"
constexpr int SCREEN_LINES_AT = 115;
constexpr int PROTOCOL_AT = 116;
constexpr int MINUTES_TODAY_AT = 117;  // 16-bit
constexpr int EXPERT_AT = 119;
constexpr int FLAGS_AT = 120;         // four bytes, groups A to D
constexpr int TIMES_CALLED_AT = 124;  // 16-bit
constexpr int UPLOADS_AT = 126;       // 16-bit
constexpr int DOWNLOADS_AT = 128;     // 16-bit
constexpr int DAILY_LIMIT_AT = 130;   // 16-bit
constexpr int SECURITY_AT = 132;      // signed 16-bit
constexpr int UPLOAD_KB_AT = 134;     // 32-bit
constexpr int DOWNLOAD_KB_AT = 138;   // 32-bit
constexpr int BIRTH_DATE_AT = 142;    // "MM-DD-YY"
constexpr int FIRST_DATE_AT = 150;    // "MM-DD-YY"

// clang-format off
const char* const FIRST_NAMES[] = {
    "James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda", "David", "Elizabeth",
    "William", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen",
    "Christopher", "Nancy", "Daniel", "Lisa", "Matthew", "Margaret", "Anthony", "Sandra", "Mark", "Ashley",
    "Donald", "Kimberly", "Steven", "Emily", "Paul", "Donna", "Andrew", "Michelle", "Joshua", "Dorothy",
    "Kenneth", "Carol", "Kevin", "Amanda", "Brian", "Melissa", "George", "Deborah", "Edward", "Stephanie",
    "Ronald", "Rebecca", "Timothy", "Sharon", "Jason", "Laura", "Jeffrey", "Cynthia", "Ryan", "Kathleen",
    "Bartholomew", "Guinevere", "Maximilian", "Anastasia", "Christabel", "Wilhelmina", "Ed", "Al", "Jo", "Bo",
};
// clang-format on
const char* const MIDDLE_NAMES[] = {
    "Alexander",  "Elizabeth", "Montgomery", "Josephine", "Fitzgerald",
    "Evangeline", "Lee",       "Ann",        "Ray",       "Marie",
};
// clang-format off
const char* const LAST_NAMES[] = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
    "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin",
    "Lee", "Perez", "Thompson", "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson",
    "Walker", "Young", "Allen", "King", "Wright", "Scott", "Torres", "Nguyen", "Hill", "Flores",
    "Green", "Adams", "Nelson", "Baker", "Hall", "Rivera", "Campbell", "Mitchell", "Carter", "Roberts",
    "Vanderhoeven", "Featherstonehaugh", "Worthington-Smythe", "Throckmorton", "Abercrombie", "Papadopoulos",
    "O'Brien", "McAllister", "Ng", "Li",
};
// clang-format on
// clang-format off
const char* const CITIES[] = {
    "Springfield, IL", "Portland, OR", "Austin, TX", "Boulder, CO", "Madison, WI", "Raleigh, NC",
    "Tucson, AZ", "Albany, NY", "Fresno, CA", "Omaha, NE", "Des Moines, IA", "Burlington, VT",
    "Chattanooga, TN", "Kalamazoo, MI", "Walla Walla, WA", "Truth or Consequences, NM", "Bangor, ME",
    "Duluth, MN", "Savannah, GA", "Wichita, KS", "Toronto, ON", "Winnipeg, MB",
};
// clang-format on
const char* const PASSWORD_WORDS[] = {
    "SECRET", "MODEM",  "BAUD",   "ZMODEM",  "PASSWORD", "DRAGON", "FALCON", "ORANGE",
    "TIGER",  "COBALT", "QWERTY", "LETMEIN", "SYSOP",    "HAYES",  "TURBO",  "VORTEX",
};
// Common security levels of a board, with the odd extremes among them.
const int SECURITY_LEVELS[] = {0, 5, 10, 10, 10, 20, 20, 20, 30, 50, 50, 100, 100, 255, 1000, 32000};
// Flag bytes a board tends to have: most users few flags, some all of a group.
const int COMMON_FLAG_BYTES[] = {0x00, 0x00, 0x00, 0x01, 0x03, 0x05, 0x80, 0x81, 0xFF, 0x0F, 0xF0};
const char PROTOCOLS[] = "XYZK";

// Flags A1 to D8 as a board might name them; the last few are still unused, as on most boards.
constexpr int FLAG_COUNT = 32;
constexpr int FLAG_NAME_SIZE = 31;  // 30 characters and a terminating zero
// clang-format off
const char* const FLAG_NAMES[FLAG_COUNT] = {
    "Validated Caller", "File Areas", "Post Messages", "Door Games",
    "Upload Privilege", "Ratio Exempt", "Extra Time", "Co-Sysop",
    "Ham Radio Conference", "Programming Conference", "FidoNet Netmail", "Adult Areas (18+)",
    "Shareware Authors", "Beta Testers", "Echo Moderator", "Genealogy Club",
    "Paid Subscriber", "Lifetime Member", "Trial Member", "Ratio Warning Sent",
    "Time Bank", "CD-ROM Library", "QWK Offline Mail", "Internet E-mail",
    "Twit (Read Only)", "Locked Out", "Password Reset Due", "Remote Sysop Shell",
    "New User Questionnaire", "", "", "",
};
// clang-format on

// splitmix64: small, fast, and the same on every platform (unlike the standard distributions).
struct Random {
    uint64_t state = 1;
};

uint64_t next(Random& r)
{
    uint64_t z = (r.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int below(Random& r, int n) { return int(next(r) % uint64_t(n)); }

template <typename T, size_t N>
const T& pick(Random& r, const T (&items)[N])
{
    return items[below(r, int(N))];
}

void put16(uint8_t* rec, int at, int value)
{
    rec[at] = uint8_t(value & 0xFF);
    rec[at + 1] = uint8_t((value >> 8) & 0xFF);
}

void put32(uint8_t* rec, int at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) rec[at + i] = uint8_t((value >> (8 * i)) & 0xFF);
}

void put_text(uint8_t* rec, int at, const std::string& text)
{
    std::memcpy(rec + at, text.data(), text.size());
}

// A length byte followed by the characters, cut to `max`.
void put_counted(uint8_t* rec, int at, std::string text, int max)
{
    if (int(text.size()) > max) text.resize(size_t(max));
    rec[at] = uint8_t(text.size());
    put_text(rec, at + 1, text);
}

std::string two_digits(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

std::string date(Random& r, int first_year, int years)
{
    return two_digits(1 + below(r, 12)) + "-" + two_digits(1 + below(r, 28)) + "-" +
           two_digits(first_year + below(r, years));
}

std::string phone(Random& r)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%03d-%03d-%04d", 201 + below(r, 780), 200 + below(r, 800),
                  below(r, 10000));
    return buf;
}

std::string user_name(Random& r)
{
    std::string first = pick(r, FIRST_NAMES);
    std::string last = pick(r, LAST_NAMES);
    // About one user in six has a middle name, which makes many of them longer than 27.
    std::string name =
        below(r, 6) == 0 ? first + " " + pick(r, MIDDLE_NAMES) + " " + last : first + " " + last;
    if (int(name.size()) > NAME_MAX) name = first + " " + last;
    if (int(name.size()) > NAME_MAX) name.resize(NAME_MAX);
    return name;
}

int security_level(Random& r)
{
    if (below(r, 10) == 0) return below(r, 32001);  // now and then an odd level
    return pick(r, SECURITY_LEVELS);
}

int flag_byte(Random& r) { return below(r, 3) == 0 ? below(r, 256) : pick(r, COMMON_FLAG_BYTES); }

void make_user(Random& r, int index, uint8_t* rec)
{
    std::memset(rec, 0, RECORD_SIZE);
    if (index == 0) {
        // The sysop comes first on every board, with every flag and the top level.
        put_counted(rec, 0, "System Operator", NAME_MAX);
        for (int g = 0; g < 4; ++g) rec[FLAGS_AT + g] = 0xFF;
        put16(rec, SECURITY_AT, 32000);
    } else {
        put_counted(rec, 0, user_name(r), NAME_MAX);
        for (int g = 0; g < 4; ++g) rec[FLAGS_AT + g] = uint8_t(g < 2 || below(r, 2) ? flag_byte(r) : 0);
        put16(rec, SECURITY_AT, security_level(r));
    }
    put_counted(rec, CITY_AT, pick(r, CITIES), CITY_MAX);
    put_counted(rec, PASSWORD_AT, std::string(pick(r, PASSWORD_WORDS)) + std::to_string(below(r, 100)),
                PASSWORD_MAX);
    put_text(rec, DATA_PHONE_AT, phone(r));
    put_text(rec, HOME_PHONE_AT, phone(r));
    put_text(rec, LAST_DATE_AT, date(r, 93, 4));
    put_text(rec, LAST_TIME_AT, two_digits(below(r, 24)) + ":" + two_digits(below(r, 60)));
    rec[SCREEN_LINES_AT] = uint8_t(below(r, 4) == 0 ? 43 : below(r, 2) ? 25 : 24);
    rec[PROTOCOL_AT] = uint8_t(PROTOCOLS[below(r, 4)]);
    put16(rec, MINUTES_TODAY_AT, below(r, 90));
    rec[EXPERT_AT] = uint8_t(below(r, 2));
    int calls = 1 + below(r, 2500);
    put16(rec, TIMES_CALLED_AT, calls);
    put16(rec, UPLOADS_AT, below(r, calls / 10 + 1));
    put16(rec, DOWNLOADS_AT, below(r, calls + 1));
    put16(rec, DAILY_LIMIT_AT, 30 + 15 * below(r, 8));
    put32(rec, UPLOAD_KB_AT, uint32_t(below(r, 50000)));
    put32(rec, DOWNLOAD_KB_AT, uint32_t(below(r, 400000)));
    put_text(rec, BIRTH_DATE_AT, date(r, 40, 40));
    put_text(rec, FIRST_DATE_AT, date(r, 88, 5));
}

bool parse_number(const char* text, unsigned long long max, unsigned long long& out)
{
    char* end = nullptr;
    if (!*text || *text == '-') return false;
    out = std::strtoull(text, &end, 10);
    return *end == '\0' && out <= max;
}

}  // namespace

int write_flag_names(const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    bool ok = true;
    for (const char* name : FLAG_NAMES) {
        char slot[FLAG_NAME_SIZE] = {};
        std::strncpy(slot, name, FLAG_NAME_SIZE - 1);
        ok = ok && std::fwrite(slot, sizeof slot, 1, out) == 1;
    }
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::perror(path);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--flag-names") == 0) {
        if (argc == 3) return write_flag_names(argv[2]);
        std::fprintf(stderr, "usage: %s --flag-names OUT_PATH\n", argv[0]);
        return 2;
    }
    unsigned long long count = 0, seed = 1;
    if (argc < 3 || argc > 4 || !parse_number(argv[2], 1000000, count) ||
        (argc == 4 && !parse_number(argv[3], UINT64_MAX, seed))) {
        std::fprintf(stderr,
                     "usage: %s OUT_PATH COUNT [SEED]   (COUNT 0 to 1000000)\n"
                     "       %s --flag-names OUT_PATH\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    Random r{seed};
    uint8_t rec[RECORD_SIZE];
    bool ok = true;
    for (unsigned long long i = 0; i < count && ok; ++i) {
        make_user(r, int(i), rec);
        ok = std::fwrite(rec, RECORD_SIZE, 1, out) == 1;
    }
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
