#pragma once
// The system's identity of the current boot, shared by the program's file seam and the tests'
// one. Platform code: included by the seams only.
#include <fcntl.h>
#include <unistd.h>

namespace boot_id_calls {

inline int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace boot_id_calls

// The 16 bytes of the boot's identity as the kernel tells it (a UUID in text, made anew at every
// boot); false when it cannot be read or is not that.
inline bool read_boot_id(unsigned char id[16])
{
    const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[64];
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    int bytes = 0, high = -1;
    for (ssize_t k = 0; k < got && bytes < 16; ++k) {
        if (text[k] == '-') continue;
        const int digit = boot_id_calls::hex_digit(text[k]);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            id[bytes++] = static_cast<unsigned char>(high << 4 | digit);
            high = -1;
        }
    }
    return bytes == 16;
}
