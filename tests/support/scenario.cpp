#include "support/scenario.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/startup.hpp"
#include "kit/screen.hpp"
#include "menu/menus.hpp"
#include "support/program_state.hpp"
#include "support/scripted_terminal.hpp"

BoardDir::BoardDir()
{
    char tmpl[] = "/tmp/ufedit-board-XXXXXX";
    char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    path = made;
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

BoardDir::~BoardDir()
{
    reset_all_state();  // closes the data files before their folder goes
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
}

void write_file(const char* name, const Bytes& bytes)
{
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

Bytes read_file(const char* name)
{
    Bytes out;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

bool file_exists(const char* name)
{
    return std::filesystem::exists(name);
}

Bytes make_record(const char* name, int16_t level, uint8_t a, uint8_t b, uint8_t c, uint8_t d, unsigned seed)
{
    Bytes r(158);
    unsigned x = seed * 2654435761u + 12345u;
    for (uint8_t& byte : r) {
        x = x * 1103515245u + 12345u;
        byte = uint8_t(x >> 16);
    }
    size_t n = std::char_traits<char>::length(name);
    r[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i) r[1 + i] = uint8_t(name[i]);
    r[120] = a;
    r[121] = b;
    r[122] = c;
    r[123] = d;
    r[132] = uint8_t(uint16_t(level) & 0xFF);
    r[133] = uint8_t(uint16_t(level) >> 8);
    return r;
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
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string name = "User " + std::to_string(i);
        const board_user& s = rows[i];
        out.push_back(make_record(name.c_str(), s.level, s.a, s.b, s.c, s.d, unsigned(first_seed + i)));
    }
    return out;
}

int run_start_up(int mode)
{
    reset_all_state();
    scripted.mode = mode;
    try {
        start_up();
    } catch (const ProgramExit& e) {
        return e.status;
    }
    return -1;
}

int run_main_menu(std::vector<uint16_t> keys)
{
    script_keys(std::move(keys));
    try {
        main_menu();
    } catch (const ProgramExit& e) {
        return e.status;
    } catch (const KeysExhausted& e) {
        ADD_FAILURE() << e.what() << " after " << scripted.next_key << " keys";
        return -2;
    }
    return 0;
}

testing::AssertionResult run_with_keys(const std::vector<uint16_t>& keys, const std::function<void()>& action)
{
    script_keys(keys);
    try {
        action();
    } catch (const KeysExhausted&) {
        return testing::AssertionFailure() << "asked for a key after all " << keys.size() << " were read";
    } catch (const ProgramExit& e) {
        return testing::AssertionFailure() << "the program ended with status " << e.status;
    }
    if (scripted.next_key != keys.size())
        return testing::AssertionFailure() << "returned after " << scripted.next_key << " of " << keys.size()
                                           << " keys";
    return testing::AssertionSuccess();
}

std::string screen_row(int row, int col, int length)
{
    std::string out;
    for (int i = 0; i < length && col + i < SCREEN_COLS; ++i) out += char(screen.cells[row][col + i].ch);
    return out;
}
