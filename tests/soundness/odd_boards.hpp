#pragma once
// Boards with the records and flag names another program may leave behind: levels outside
// 0..32000, name length bytes past the 35 characters held or read as negative, and names and
// flag names full of control bytes and terminal escape sequences.
#include <string>
#include <vector>

#include "support/board_fixture.hpp"

namespace soundness {

// Names made of bytes a terminal would act on: C0 controls, DEL, 255, and whole escape sequences
// (clear screen, a title change, cursor moves, a colour change, a bell).
inline const std::vector<std::string>& hostile_texts()
{
    using namespace std::string_literals;
    static const std::vector<std::string> texts = {
        "\x1b[2J\x1b[H"s,
        "\x1b]0;owned\x07"s,
        "\x1b[31m\x1b[5;5H\x9b"
        "2J"s,
        "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"s,
        "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"s,
        "\x7f\xff\x00\x1b"
        "c\x1bP$q\x1b\\"s,
        "Bell\x07"
        "Back\x08space\x0dReturn\x0a"
        "Feed"s,
    };
    return texts;
}

// Every 5th record gets a level outside 0..32000 (or at its edges), every 3rd an odd name.
inline void make_records_odd(std::vector<user_record>& board)
{
    static const int16_t levels[] = {-1, -32768, 32001, 32767, 0, 32000, -9999};
    const auto& texts = hostile_texts();
    for (size_t i = 0; i < board.size(); ++i) {
        user_record& r = board[i];
        if (i % 5 == 1) set_record_level(r, levels[(i / 5) % 7]);
        if (i % 3 != 2) continue;
        switch ((i / 3) % 5) {
        case 0: set_record_name(r, texts[(i / 15) % texts.size()]); break;
        case 1: set_record_name(r, std::string(35, char('A' + i % 26))); break;
        case 2: r.bytes[NAME_LENGTH_OFFSET] = 127; break;  // past the 35 characters held
        case 3: r.bytes[NAME_LENGTH_OFFSET] = 200; break;  // negative: no name
        default: r.bytes[NAME_LENGTH_OFFSET] = 0; break;
        }
    }
}

// 32 flag names of hostile bytes, each cut to the 30 characters of a slot.
inline std::vector<std::string> hostile_flag_names()
{
    std::vector<std::string> names;
    const auto& texts = hostile_texts();
    for (int i = 0; i < FLAG_COUNT; ++i) {
        std::string name = texts[size_t(i) % texts.size()] + char(i + 1) + char(127) + char(255);
        // A zero byte would end the name early; the slot keeps what follows it.
        for (char& c : name)
            if (c == 0) c = 27;
        names.push_back(name.substr(0, FLAG_NAME_MAX));
    }
    return names;
}

// FLAGS.BBS whose slots hold 31 bytes without a zero byte, as another program might write them.
inline Bytes flags_without_zero_bytes()
{
    Bytes bytes(FLAGS_FILE_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(1 + (i * 7) % 254);
    return bytes;
}

}  // namespace soundness
