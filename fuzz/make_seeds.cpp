// Writes seed inputs for the fuzz targets: realistic and odd boards, each with a run of keys that
// reaches the menus, both editors, the prompts and both writes.
// Usage: ufedit_fuzz_seeds <folder> [faults]
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "soundness/known_keys.hpp"
#include "soundness/odd_boards.hpp"
#include "support/board_fixture.hpp"

namespace {

struct Seed {
    int users;
    bool odd;
    int flags;  // 0 sample names, 1 missing, 2 hostile names, 3 sample names and a tail
    unsigned seed;
};

const Seed SEEDS[] = {{1, false, 0, 1},  {5, false, 1, 2}, {14, true, 2, 3},  {40, true, 3, 4},
                      {13, false, 0, 5}, {3, true, 2, 6},  {25, false, 3, 7}, {60, true, 0, 8}};

void put16(Bytes& out, size_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

// Key bytes: mostly the keys the program knows, with Esc runs back to the bar and the writes.
Bytes key_run(std::mt19937& rng, size_t count)
{
    const std::vector<uint16_t> known = soundness::known_keys();
    auto index = [&](uint16_t key) {
        return uint8_t(std::find(known.begin(), known.end(), key) - known.begin());
    };
    const uint8_t esc = index(KEY_WORD_ESC), right = index(KEY_WORD_RIGHT), enter = index(KEY_WORD_ENTER),
                  down = index(KEY_WORD_DOWN);
    Bytes out;
    while (out.size() < count) {
        const unsigned roll = rng() % 100;
        if (roll < 3) {
            out.insert(out.end(), {esc, esc, esc, esc, esc, right, enter});  // Write Users
        } else if (roll < 5) {
            out.insert(out.end(), {esc, esc, esc, esc, esc, right, right, enter});  // Write Flags
        } else if (roll < 20) {
            out.push_back(rng() % 2 ? enter : down);
        } else {
            out.push_back(uint8_t(rng() % known.size()));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [faults]\n", argv[0]);
        return 2;
    }
    const bool faults = argc > 2 && std::string(argv[2]) == "faults";
    int written = 0;
    // With faults, every board comes with each kind of operation failing as its first, second
    // and third of that kind, so that the fuzzer starts from every early fault.
    const int plans = faults ? 9 * 3 : 1;
    for (const Seed& s : SEEDS) {
        for (int plan = 0; plan < plans; ++plan) {
            std::mt19937 rng(s.seed * 100 + unsigned(plan));
            std::vector<user_record> board = make_board(s.users, s.seed * 31);
            if (s.odd) soundness::make_records_odd(board);
            const Bytes users = users_file_bytes(board);
            Bytes flags = s.flags == 2   ? flags_file_bytes(soundness::hostile_flag_names())
                          : s.flags == 1 ? Bytes()
                                         : flags_file_bytes(sample_flag_names());
            if (s.flags == 3) flags.insert(flags.end(), {0xDE, 0xAD, 0xBE, 0xEF});
            Bytes input = {uint8_t((s.flags == 1 ? 1 : 0) | (s.seed % 2 ? 0 : 2))};  // colour or mono
            if (faults)
                input.insert(input.end(), {uint8_t(plan / 3), uint8_t(plan % 3), uint8_t(s.seed % 2)});
            put16(input, users.size());
            put16(input, flags.size());
            input.insert(input.end(), users.begin(), users.end());
            input.insert(input.end(), flags.begin(), flags.end());
            const Bytes keys = key_run(rng, faults ? 200 : 400 + 100 * (s.seed % 5));
            input.insert(input.end(), keys.begin(), keys.end());
            const std::string path =
                std::string(argv[1]) + "/seed-" + std::to_string(s.seed) + "-" + std::to_string(plan);
            if (!write_file_bytes(path, input)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
