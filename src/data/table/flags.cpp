// FLAGS.BBS: loading and writing the 32 flag names; the set/reset masks.
#include "data/table/flags.hpp"

#include <algorithm>
#include <cstring>

#include "data/file_io.hpp"

const char flag_labels[FLAG_COUNT][3] = {
    "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8",  //
    "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8",  //
    "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8",  //
    "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8",
};

namespace {

long slot_offset(int i) { return long(i) * FLAG_NAME_SIZE; }

// Names [first, first + count) are what FLAGS.BBS holds now.
void note_file_names(int first, int count, const char (*names)[FLAG_NAME_SIZE])
{
    for (int k = 0; k < count && first + k < FLAG_COUNT; ++k) {
        char* file = flags.file_names[first + k];
        if (std::memcmp(file, names[k], FLAG_NAME_SIZE) == 0) continue;
        std::memcpy(file, names[k], FLAG_NAME_SIZE);
        ++flags.file_epoch;
    }
}

}  // namespace

int load_flag_names(int first, char (*dest)[FLAG_NAME_SIZE], int count)
{
    if (flags.flags_file == nullptr || count <= 0) return 0;
    if (fio_seek(flags.flags_file, slot_offset(first), SEEK_SET) != 0) return 0;
    const std::size_t got = fio_read(dest, FLAG_NAME_SIZE, std::size_t(count), flags.flags_file);
    const int loaded = int(std::min(got, std::size_t(count)));
    if (dest == flags.flag_names) note_file_names(first, loaded, dest);
    return loaded;
}

int write_flag_names(int first, const char (*src)[FLAG_NAME_SIZE], int count)
{
    // No stream: the file could not be created, so no name is written.
    if (flags.flags_file == nullptr || count < 0) return 0;
    if (fio_seek(flags.flags_file, slot_offset(first), SEEK_SET) != 0) return 0;
    std::size_t written = fio_write(src, FLAG_NAME_SIZE, std::size_t(count), flags.flags_file);
    written = std::min(written, std::size_t(count));
    // Only names that reached the file count as written.
    if (fio_flush(flags.flags_file) != 0 || fio_sync(flags.flags_file) != 0) written = 0;
    // After a short write the names in memory are still unsaved.
    if (written == std::size_t(count)) flags.flags_dirty = 0;
    note_file_names(first, int(written), src);
    return int(written);
}

void derive_masks()
{
    for (int g = 0; g < 4; ++g) {
        uint8_t set = 0x00;
        uint8_t keep = 0xFF;
        for (int j = 0; j < 8; ++j) {
            const char choice = flags.set_reset[8 * g + j];
            const auto bit = uint8_t(1u << j);
            if (choice == 'S') set |= bit;
            if (choice == 'R') keep &= uint8_t(~bit);
        }
        flags.set_masks[g] = set;
        flags.keep_masks[g] = keep;
    }
}

int flag_name_length(int i)
{
    // A slot written by another program may hold no zero byte: its name is then its first 30 bytes.
    const void* zero = std::memchr(flags.flag_names[i], 0, FLAG_NAME_SIZE);
    const long length = zero ? static_cast<const char*>(zero) - flags.flag_names[i] : FLAG_NAME_SIZE;
    return int(std::min(length, long(FLAG_NAME_MAX)));
}
