// The floor of a batch change: the straightforward program that gives users at levels 10 to 20
// flag A3. It reads the whole file, sets the bit in each such record that lacks it, writes each
// changed record back with one pwrite, and syncs the data once. No journal, no locks, no checks
// beyond errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv)
{
    constexpr long RECORD = 158, FLAG_A = 120, LEVEL = 132;
    if (argc != 2) return 2;
    const int fd = open(argv[1], O_RDWR);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    const long size = long(st.st_size);
    auto* bytes = static_cast<uint8_t*>(std::malloc(std::size_t(size) + 1));
    if (bytes == nullptr) return 1;
    for (long done = 0; done < size;) {
        const ssize_t n = read(fd, bytes + done, std::size_t(size - done));
        if (n <= 0) return 1;
        done += n;
    }
    for (long offset = 0; offset + RECORD <= size; offset += RECORD) {
        uint8_t* record = bytes + offset;
        const auto level = int16_t(uint16_t(record[LEVEL] | record[LEVEL + 1] << 8));
        if (level < 10 || level > 20 || (record[FLAG_A] & 0x04) != 0) continue;
        record[FLAG_A] |= 0x04;
        if (pwrite(fd, record, RECORD, offset) != RECORD) return 1;
    }
    std::free(bytes);
    return fdatasync(fd) == 0 && close(fd) == 0 ? 0 : 1;
}
