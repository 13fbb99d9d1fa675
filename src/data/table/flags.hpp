#pragma once
// FLAGS.BBS: 32 flag names of 31 bytes; the in-memory set/reset choices and their masks.
#include <cstdint>
#include <cstdio>

constexpr int FLAG_COUNT = 32;
constexpr int FLAG_NAME_SIZE = 31;
constexpr int FLAG_NAME_MAX = 30;
constexpr int FLAGS_FILE_SIZE = FLAG_COUNT * FLAG_NAME_SIZE;  // 992

extern const char flag_labels[FLAG_COUNT][3];

struct FlagState {
    std::FILE* flags_file = nullptr;
    char flag_names[FLAG_COUNT][FLAG_NAME_SIZE] = {};
    char set_reset[FLAG_COUNT] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    uint8_t set_masks[4] = {0x00, 0x00, 0x00, 0x00};
    uint8_t keep_masks[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    int16_t flags_dirty = 0;
    // The names as FLAGS.BBS was last read or written with them, and a count that moves on
    // whenever those change: what undo and redo measure their names against.
    char file_names[FLAG_COUNT][FLAG_NAME_SIZE] = {};
    uint32_t file_epoch = 0;
};
inline FlagState flags;
inline void reset_flags() { flags = {}; }  // start values; the close comes first

int load_flag_names(int first, char (*dest)[FLAG_NAME_SIZE], int count);
int write_flag_names(int first, const char (*src)[FLAG_NAME_SIZE], int count);
void derive_masks();
// Length of name i as shown and edited: up to its zero byte, at most 30.
int flag_name_length(int i);
