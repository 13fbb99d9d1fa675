// The floor of a batch change: the straightforward journaled program that gives users at levels
// 10 to 20 flag A3 and level 25. It reads the whole file and finds the records the change
// alters; writes a journal of them (each record's index and its old flag bytes and level, after
// a 64-byte head) and syncs it; writes each changed record's flag bytes and level (adjacent
// records in one write); syncs the file; and empties the journal (its head zeroed) and syncs it.
// No locks, no checks beyond errors. The journal file is kept between runs, as ufedit keeps its.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long RECORD = 158, FLAG_A = 120, LEVEL = 132, SPAN = LEVEL + 2 - FLAG_A;
constexpr long HEAD = 64, ENTRY = 4 + SPAN;

bool write_all(int fd, const uint8_t* bytes, long size, long offset)
{
    for (long done = 0; done < size;) {
        const ssize_t n = pwrite(fd, bytes + done, std::size_t(size - done), offset + done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const int fd = open(argv[1], O_RDWR);
    const std::string journal_path = std::string(argv[1]) + ".floor-journal";
    const int journal = open(journal_path.c_str(), O_RDWR | O_CREAT, 0600);
    struct stat st;
    if (fd < 0 || journal < 0 || fstat(fd, &st) != 0) return 1;
    const long size = long(st.st_size);
    auto* bytes = static_cast<uint8_t*>(std::malloc(std::size_t(size) + 1));
    if (bytes == nullptr) return 1;
    for (long done = 0; done < size;) {
        const ssize_t n = read(fd, bytes + done, std::size_t(size - done));
        if (n <= 0) return 1;
        done += n;
    }
    // The records the change alters, and the journal of their old bytes.
    std::vector<long> changed;
    std::vector<uint8_t> entries(HEAD, 0);
    for (long i = 0; (i + 1) * RECORD <= size; ++i) {
        uint8_t* record = bytes + i * RECORD;
        const auto level = int16_t(uint16_t(record[LEVEL] | record[LEVEL + 1] << 8));
        if (level < 10 || level > 20) continue;
        if ((record[FLAG_A] & 0x04) != 0 && level == 25) continue;
        const auto at = entries.size();
        entries.resize(at + ENTRY);
        std::memcpy(entries.data() + at, &i, 4);
        std::memcpy(entries.data() + at + 4, record + FLAG_A, SPAN);
        record[FLAG_A] |= 0x04;
        record[LEVEL] = 25;
        record[LEVEL + 1] = 0;
        changed.push_back(i);
    }
    std::memcpy(entries.data(), "FLOORJNL", 8);
    if (!write_all(journal, entries.data(), long(entries.size()), 0) || fdatasync(journal) != 0) return 1;
    for (std::size_t k = 0; k < changed.size();) {
        std::size_t last = k;
        while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1) ++last;
        const long start = changed[k] * RECORD + FLAG_A, end = changed[last] * RECORD + FLAG_A + SPAN;
        if (!write_all(fd, bytes + start, end - start, start)) return 1;
        k = last + 1;
    }
    if (fdatasync(fd) != 0) return 1;
    const uint8_t zero_head[HEAD] = {};
    if (!write_all(journal, zero_head, HEAD, 0) || fdatasync(journal) != 0) return 1;
    std::free(bytes);
    return close(journal) == 0 && close(fd) == 0 ? 0 : 1;
}
