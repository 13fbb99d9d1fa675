// Random keys over the whole program: start-up on a board, then keys drawn from every key the
// program knows and from anywhere else, with Write Users, Write Flags and Quit reached often.
// While the program waits for each key the state is checked; after every write both files are
// read back; a Quit starts the program again on the files it left. Between keys another program
// now and then writes USERS.BBS as a board would (bytes outside name, flags and level, a flag
// bit, the level): every Write Users must keep what it wrote, except the flag bits and the level
// the operator changed. A failure names the seed and the index of the key that led to it, and
// the run is the same every time for the same seed.
//
// UFEDIT_RANDOM_KEYS sets the keys of each shard, UFEDIT_RANDOM_SEED replaces every shard's seed.
#include <gtest/gtest.h>

#include <cinttypes>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/disk/write_tables.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "soundness/odd_boards.hpp"
#include "soundness/soundness_checks.hpp"
#include "support/board_fixture.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

constexpr long KEYS_PER_SHARD = 128000;  // eight shards: over a million keys in every run
constexpr int WHOLE_TABLE_EVERY = 64;    // keys between checks of every record in memory
constexpr int RECENT_KEYS = 24;          // keys shown with a failure
constexpr int OTHER_WRITE_ONE_IN = 40;   // keys between the other program's writes, on average
constexpr size_t R = USER_RECORD_SIZE;

enum class FlagsFile { sample, missing, with_tail, no_zero_bytes, hostile };

struct Shard {
    const char* name;
    unsigned seed;
    int users;
    bool odd_records;  // levels out of range, odd name lengths, control bytes
    Bytes tail;        // a partial record after the last one
    FlagsFile flags;
    int video_mode;
};

const Shard SHARDS[] = {
    {"Board300Colour", 1, 300, true, {}, FlagsFile::sample, 3},
    {"FiveUsersNoFlagsFileMono", 2, 5, false, {}, FlagsFile::missing, 7},
    {"ThirteenUsersFlagsTail", 3, 13, true, {}, FlagsFile::with_tail, 3},
    {"SixtyUsersSlotsWithoutZeroMono", 4, 60, true, {}, FlagsFile::no_zero_bytes, 7},
    {"FourteenUsersHostileNames", 5, 14, true, {}, FlagsFile::hostile, 3},
    {"PartialRecordAtTheEnd", 6, 250, false, Bytes(100, 0x5A), FlagsFile::sample, 3},
    {"OneUserMono", 7, 1, true, {}, FlagsFile::sample, 7},
    {"Board120HostileFlags", 8, 120, true, {}, FlagsFile::hostile, 3},
};

// ---- the keys ----

uint16_t ch(int c) { return key_for_byte(c, 0x7F); }

// Keys the program knows, grouped by what they do somewhere; each group has a weight.
struct KeyGroup {
    int weight;
    std::vector<uint16_t> keys;
};

std::vector<KeyGroup> key_groups()
{
    std::vector<KeyGroup> g;
    g.push_back({240,
                 {KEY_WORD_UP, KEY_WORD_DOWN, KEY_WORD_LEFT, KEY_WORD_RIGHT, key_word(SCAN_SPACE, ' '),
                  KEY_WORD_BACKSPACE, KEY_WORD_DEL}});
    g.push_back({110, {KEY_WORD_ENTER}});
    g.push_back({35, {KEY_WORD_ESC}});
    g.push_back({40, {KEY_WORD_TAB, KEY_WORD_SHIFT_TAB}});
    g.push_back({40, {KEY_WORD_HOME, KEY_WORD_END, KEY_WORD_PGUP, KEY_WORD_PGDN}});
    g.push_back({12, {KEY_WORD_INS}});
    std::vector<uint16_t> digits;
    for (const char* d = "0123456789!@#$%^&*()"; *d; ++d) digits.push_back(ch(*d));
    g.push_back({110, digits});
    g.push_back({45, {ch('x'), ch('X'), key_word(SCAN_X, 0x18), key_word(SCAN_X, 0)}});
    g.push_back({30, {ch('-'), ch('_'), ch('+'), ch(' ')}});
    g.push_back({15, {key_word(SCAN_Y, 0x19), key_word(SCAN_Y, 0)}});  // Ctrl+Y, Alt+Y
    g.push_back({30, {ch('y'), ch('Y'), ch('n'), ch('N')}});
    g.push_back(
        {30, {ch('a'), ch('b'), ch('c'), ch('d'), ch('A'), ch('B'), ch('C'), ch('D'), ch('e'), ch('E')}});
    g.push_back({10, {key_word(SCAN_BACKSPACE, 0x7F), key_word(0x23, 0x08)}});  // Ctrl+Backspace, Ctrl+H
    std::vector<uint16_t> keypad;  // Num Lock on: digits and the point with the keypad's scan codes
    const uint8_t pad_scan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int d = 0; d < 10; ++d) keypad.push_back(key_word(pad_scan[d], uint8_t('0' + d)));
    keypad.push_back(key_word(SCAN_DEL, '.'));
    keypad.push_back(key_word(SCAN_CENTRE, 0));
    g.push_back({15, keypad});
    std::vector<uint16_t> function;
    for (int f = 0; f < 10; ++f) function.push_back(key_word(uint8_t(SCAN_F1 + f), 0));
    g.push_back({8, function});
    std::vector<uint16_t> printable, control;
    for (int c = 32; c <= 126; ++c) printable.push_back(ch(c));
    for (int c = 0; c < 32; ++c)
        if (uint16_t k = ch(c)) control.push_back(k);
    control.push_back(ch(127));
    g.push_back({120, printable});
    g.push_back({30, control});
    return g;
}

// Climbs out of any menu, prompt or editor to the bar, which then stands on " Mark/Edit ".
std::vector<uint16_t> to_bar() { return std::vector<uint16_t>(5, KEY_WORD_ESC); }

// ---- the run ----

struct RandomKeys {
    uint64_t seed = 0;
    std::mt19937_64 rng;
    std::vector<KeyGroup> groups;
    int total_weight = 0;
    long wanted = 0;
    long given = 0;
    std::vector<uint16_t> queued;  // keys of a planned sequence, next one last
    std::vector<uint16_t> recent;
    std::string failure;
    Bytes original_users, original_flags;
    bool flags_created = false;
    int writes_seen = 0;
    long users_writes = 0, flags_writes = 0, restarts = 0, other_writes = 0;
    // The other program.
    std::mt19937_64 other_rng;
    Bytes memory_view;              // the file as the program last read or wrote each record
    std::vector<bool> other_wrote;  // records written by the other program since
    // The state as a Write Users began (its first file call): the file, memory, touches and marks.
    bool snapshot_taken = false;
    Bytes snap_file, snap_memory, snap_marks;
    std::vector<UserTouch> snap_touches;
};
RandomKeys rk;

void take_write_snapshot(FileOpKind kind)
{
    if (kind != FileOpKind::same_file) return;
    const int users_count = users.last_user + 1;
    rk.snapshot_taken = true;
    rk.snap_file = read_file_bytes("USERS.BBS");
    rk.snap_memory.assign(fixture_user_table(), fixture_user_table() + size_t(users_count) * R);
    rk.snap_touches.assign(users.touch_table, users.touch_table + users_count);
    rk.snap_marks.assign(fixture_marks(), fixture_marks() + users_count);
}

// A write of the other program to one whole record, between two keys.
void other_program_writes()
{
    const size_t records = rk.memory_view.size() / R;
    if (records == 0) return;
    const size_t i = size_t(rk.other_rng() % records);
    uint8_t record[R];
    const int fd = open("USERS.BBS", O_RDWR);
    if (fd < 0 || pread(fd, record, R, long(i * R)) != long(R)) {
        if (fd >= 0) close(fd);
        return;
    }
    switch (rk.other_rng() % 3) {
    case 0: {  // the last call, counters: bytes outside name, flags and level, kept for good
        const size_t from = 40 + size_t(rk.other_rng() % 70);
        for (size_t k = from; k < from + 1 + rk.other_rng() % 10; ++k) {
            record[k] = uint8_t(rk.other_rng());
            rk.original_users[i * R + k] = record[k];
        }
        break;
    }
    case 1: record[FLAG_BYTES_OFFSET + rk.other_rng() % 4] ^= uint8_t(1u << (rk.other_rng() % 8)); break;
    default: {
        const auto level = uint16_t(rk.other_rng() % 32001);
        record[SECURITY_OFFSET] = uint8_t(level & 0xFF);
        record[SECURITY_OFFSET + 1] = uint8_t(level >> 8);
        break;
    }
    }
    if (pwrite(fd, record, R, long(i * R)) == long(R)) {
        rk.other_wrote[i] = true;
        ++rk.other_writes;
    }
    close(fd);
}

// After a Write Users: each due record is the file's record as it stood when the write began,
// with the flag bits and the level the operator's commands touched put in from memory; every other
// record is as it stood; memory holds what was written.
std::string check_write_against_snapshot()
{
    rk.snapshot_taken = false;
    const Bytes now = read_file_bytes("USERS.BBS");
    if (now.size() != rk.snap_file.size()) return "Write Users changed the length of USERS.BBS";
    const size_t records = rk.snap_marks.size();
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* was = rk.snap_file.data() + i * R;
        const uint8_t* is = now.data() + i * R;
        if (!(rk.snap_marks[i] & (MARK_ON | MARK_CHANGED))) {
            if (std::memcmp(was, is, R) != 0)
                return "Write Users wrote user " + std::to_string(i) + ", which was not due";
            continue;
        }
        if (fixture_marks()[i] & (MARK_ON | MARK_CHANGED))
            return "due user " + std::to_string(i) + " left unwritten";
        uint8_t expected[R];
        std::memcpy(expected, was, R);
        const uint8_t* mem = rk.snap_memory.data() + i * R;
        const UserTouch& touch = rk.snap_touches[i];
        for (int g = 0; g < 4; ++g) {
            const uint8_t changed = touch.flags[g];
            expected[FLAG_BYTES_OFFSET + g] =
                uint8_t((was[FLAG_BYTES_OFFSET + g] & ~changed) | (mem[FLAG_BYTES_OFFSET + g] & changed));
        }
        if (touch.level != 0) {
            expected[SECURITY_OFFSET] = mem[SECURITY_OFFSET];
            expected[SECURITY_OFFSET + 1] = mem[SECURITY_OFFSET + 1];
        }
        if (std::memcmp(expected, is, R) != 0)
            return "user " + std::to_string(i) +
                   " in the file is not the merge of the file's record and the operator's changes";
        // Memory takes the flags and the level the file holds now.
        const uint8_t* mem_now = fixture_record(int(i));
        if (std::memcmp(mem_now + FLAG_BYTES_OFFSET, is + FLAG_BYTES_OFFSET, 4) != 0 ||
            std::memcmp(mem_now + SECURITY_OFFSET, is + SECURITY_OFFSET, 2) != 0)
            return "user " + std::to_string(i) + " in memory is not what was written";
        std::memcpy(rk.memory_view.data() + i * R, mem_now, R);
        rk.other_wrote[i] = false;
    }
    return {};
}

std::string recent_keys()
{
    std::string out;
    char word[12];
    for (uint16_t k : rk.recent) {
        std::snprintf(word, sizeof word, " %04X", k);
        out += word;
    }
    return out;
}

void fail(const std::string& what)
{
    if (!rk.failure.empty()) return;
    char head[160];
    std::snprintf(head, sizeof head,
                  "seed %" PRIu64 ", after key %ld (UFEDIT_RANDOM_SEED=%" PRIu64 " reruns it): ", rk.seed,
                  rk.given, rk.seed);
    rk.failure = head + what + "\n  last keys (scan code, character):" + recent_keys();
}

// After a write: both files keep what no write may change, and a file is as memory holds it
// while its dirty flag is clear. A write reported done ("... Updated", not "Not Updated") must
// have cleared its flag, so that the comparison cannot be skipped by a flag left set.
void check_files_after_write(const std::string& report)
{
    const bool users_reported = report == "  USERS.BBS Updated";
    const bool flags_reported = report == "  FLAGS.BBS Updated";
    const Bytes users_now = read_file_bytes("USERS.BBS");
    const Bytes flags_now = read_file_bytes("FLAGS.BBS");
    std::string problem = check_users_file(rk.original_users, users_now);
    if (problem.empty() && users_reported && users.users_dirty)
        problem = "\"USERS.BBS Updated\" with users_dirty still " + std::to_string(users.users_dirty);
    if (problem.empty() && !users.users_dirty) problem = check_users_saved(users_now, &rk.other_wrote);
    if (problem.empty() && flags_reported && flags.flags_dirty)
        problem = "\"FLAGS.BBS Updated\" with flags_dirty still " + std::to_string(flags.flags_dirty);
    if (problem.empty())
        problem = check_flags_file(rk.original_flags, rk.flags_created, flags_now, !flags.flags_dirty);
    if (!problem.empty()) fail("after a write: " + problem);
}

// Writes and syncs so far: every write command that reaches a file syncs it, even one that had
// no record to write.
// Every call that puts bytes in a file or makes them durable: a Write Users with no record to
// write still syncs, and records go out through pwrite.
int file_writes_so_far()
{
    return file_op_count(FileOpKind::write) + file_op_count(FileOpKind::pwrite) +
           file_op_count(FileOpKind::sync);
}

uint16_t random_key()
{
    int pick = int(rk.rng() % uint64_t(rk.total_weight));
    for (const KeyGroup& g : rk.groups) {
        if (pick < g.weight) return g.keys[rk.rng() % g.keys.size()];
        pick -= g.weight;
    }
    return uint16_t(rk.rng());
}

bool screen_shows(int row, int col, const char* text)
{
    for (int i = 0; text[i]; ++i)
        if (screen.cells[row][col + i].ch != uint8_t(text[i])) return false;
    return true;
}

// Inside a prompt, most keys are the ones its entry takes, so that entries such as +9999, -50
// or c7 are typed and submitted, and not only stray characters.
uint16_t prompt_key()
{
    static const char level_keys[] = "0123456789012345678901234567890123456789++--  ";
    static const char flag_keys[] = "aAbBcCdDeE0123456789";
    const uint64_t roll = rk.rng() % 100;
    if (roll < 12) return KEY_WORD_ENTER;
    if (roll < 16) return KEY_WORD_BACKSPACE;
    if (screen_shows(15, 13, "Security Level? ")) return ch(level_keys[rk.rng() % (sizeof level_keys - 1)]);
    return ch(flag_keys[rk.rng() % (sizeof flag_keys - 1)]);
}

bool prompt_open()
{
    return screen_shows(15, 13, "Security Level? ") || screen_shows(14, 20, "Which Flag? ");
}

// The bar waits with " Quit " under its highlight.
bool quit_highlighted()
{
    const Cell& quit = screen.cells[24][64];
    return wn_open_count() == 5 && quit.ch == ' ' && quit.attr == highlight_of(menu_attr());
}

// Now and then a sequence that reaches Write Users, Write Flags or Quit from wherever the
// program stands, more often while there is something to write; everything else is one random
// key, sometimes any 16-bit word at all.
void plan_keys()
{
    const uint64_t roll = rk.rng() % 1000;
    const std::vector<uint16_t> write_users = {KEY_WORD_RIGHT, KEY_WORD_ENTER};
    const std::vector<uint16_t> write_flags = {KEY_WORD_RIGHT, KEY_WORD_RIGHT, KEY_WORD_ENTER};
    std::vector<uint16_t> plan = to_bar();
    if ((roll < 25 && users.users_dirty) || (roll >= 40 && roll < 44)) {
        plan.insert(plan.end(), write_users.begin(), write_users.end());
    } else if ((roll >= 25 && roll < 40 && flags.flags_dirty) || (roll >= 44 && roll < 48)) {
        plan.insert(plan.end(), write_flags.begin(), write_flags.end());
    } else if (roll == 48 && rk.rng() % 4 == 0) {
        plan.insert(plan.end(), {KEY_WORD_LEFT, KEY_WORD_ENTER, ch(rk.rng() % 2 ? 'y' : 'Y')});  // Quit
    } else if (roll >= 48 && roll < 75) {
        plan = {uint16_t(rk.rng())};
    } else if (prompt_open() && rk.rng() % 10 < 7) {
        plan = {prompt_key()};
    } else {
        plan = {random_key()};
        // A random Enter on " Quit " mostly becomes a move, so that a run lasts long enough
        // to build up marks, changes and scrolled lists; Quit comes by plan as well.
        if (plan[0] == KEY_WORD_ENTER && quit_highlighted() && rk.rng() % 16 != 0) plan = {KEY_WORD_LEFT};
    }
    rk.queued.assign(plan.rbegin(), plan.rend());
}

bool next_random_key(uint16_t& key)
{
    if (!rk.failure.empty()) return false;
    if (rk.snapshot_taken) {
        const std::string merged = check_write_against_snapshot();
        if (!merged.empty()) {
            fail(merged);
            return false;
        }
    }
    const std::string problem = check_waiting_state(rk.memory_view, rk.given % WHOLE_TABLE_EVERY == 0);
    if (!problem.empty()) {
        fail(problem);
        return false;
    }
    const int writes = file_writes_so_far();
    if (writes != rk.writes_seen) {
        rk.writes_seen = writes;
        const std::string report = last_message_line();
        if (report == "  USERS.BBS Updated") ++rk.users_writes;
        else ++rk.flags_writes;
        check_files_after_write(report);
        if (!rk.failure.empty()) return false;
    }
    if (rk.given >= rk.wanted) return false;
    if (rk.other_rng() % OTHER_WRITE_ONE_IN == 0) other_program_writes();
    if (rk.queued.empty()) plan_keys();
    key = rk.queued.back();
    rk.queued.pop_back();
    rk.recent.push_back(key);
    if (rk.recent.size() > RECENT_KEYS) rk.recent.erase(rk.recent.begin());
    ++rk.given;
    return true;
}

long env_number(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

Bytes flags_file_for(const Shard& s)
{
    switch (s.flags) {
    case FlagsFile::missing: return {};
    case FlagsFile::with_tail: {
        Bytes b = flags_file_bytes(sample_flag_names());
        b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x1B, 0xFF, 0x07});
        return b;
    }
    case FlagsFile::no_zero_bytes: return soundness::flags_without_zero_bytes();
    case FlagsFile::hostile: return flags_file_bytes(soundness::hostile_flag_names());
    default: return flags_file_bytes(sample_flag_names());
    }
}

void PrintTo(const Shard& s, std::ostream* os) { *os << s.name; }

class RandomKeysTest : public testing::TestWithParam<Shard> {};

TEST_P(RandomKeysTest, EveryKeyKeepsTheStateAndEveryWriteKeepsTheFiles)
{
    const Shard& s = GetParam();
    BoardDir dir;
    std::vector<user_record> board = make_board(s.users, s.seed * 7919u);
    if (s.odd_records) soundness::make_records_odd(board);
    rk = RandomKeys{};
    rk.seed = uint64_t(env_number("UFEDIT_RANDOM_SEED", long(s.seed)));
    rk.rng.seed(rk.seed);
    rk.other_rng.seed(rk.seed * 31 + 17);
    rk.groups = key_groups();
    for (const KeyGroup& g : rk.groups) rk.total_weight += g.weight;
    rk.wanted = env_number("UFEDIT_RANDOM_KEYS", KEYS_PER_SHARD);
    rk.original_users = users_file_bytes(board, s.tail);
    rk.original_flags = flags_file_for(s);
    rk.flags_created = s.flags == FlagsFile::missing;
    write_file("USERS.BBS", rk.original_users);
    if (!rk.flags_created) write_file("FLAGS.BBS", rk.original_flags);

    const auto started = std::chrono::steady_clock::now();
    while (rk.failure.empty() && rk.given < rk.wanted) {
        const int status = run_start_up(s.video_mode);
        if (status != -1) {
            fail("start-up on the files the last run left ended the program with status " +
                 std::to_string(status));
            break;
        }
        file_io_log.recording = false;  // counts only: a long run would log millions of operations
        file_io_log.before_op = take_write_snapshot;
        rk.memory_view = read_file_bytes("USERS.BBS");
        rk.other_wrote.assign(rk.memory_view.size() / R, false);
        rk.snapshot_taken = false;
        const std::string loaded = check_users_saved(rk.memory_view);
        if (!loaded.empty()) fail("after start-up: " + loaded);
        rk.writes_seen = file_writes_so_far();
        generate_keys(next_random_key);
        try {
            main_menu();
        } catch (const ProgramExit& e) {
            fail("the program ended itself with status " + std::to_string(e.status) + "; last message \"" +
                 last_message_line() + "\"");
            break;
        } catch (const KeysExhausted&) {
            break;  // the keys are given, or a check failed
        }
        // The operator quit: shutdown, then the files must be as every write left them.
        shutdown();
        ++rk.restarts;
        const std::string problem = check_users_file(rk.original_users, read_file_bytes("USERS.BBS"));
        if (!problem.empty()) fail("after Quit: " + problem);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(rk.failure, "");
    EXPECT_EQ(rk.given, rk.wanted) << "the run stopped early";
    EXPECT_GT(rk.users_writes, 0) << "Write Users never wrote";
    EXPECT_GT(rk.flags_writes, 0) << "Write Flags never wrote";
    EXPECT_GT(rk.other_writes, 0) << "the other program never wrote";
    file_io_log.before_op = nullptr;
    std::printf("[ random keys ] %s, seed %" PRIu64
                ": %ld keys in %.2f s (%.0f keys/s), %ld user writes, %ld flag writes, "
                "%ld restarts, %ld writes of the other program\n",
                s.name, rk.seed, rk.given, seconds, rk.given / seconds, rk.users_writes, rk.flags_writes,
                rk.restarts, rk.other_writes);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomKeysTest, testing::ValuesIn(SHARDS),
                         [](const testing::TestParamInfo<Shard>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
