// The floor of start-up on a large board: the least a program must do to hold the whole file in
// memory of its own. It maps a fresh buffer on 2 MiB boundaries, asks for huge pages, reads the
// file given into it with plain reads, and says so on its terminal, as the editor shows its first
// frame once it holds the file; the benchmark times it to that line, as it times the editor to
// its frame, not to the end of the process (which would add the buffer's release). No parsing,
// no checks beyond errors. It is linked as the editor is (the C++ runtime in itself), so that
// exec loads the same libraries.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

int main(int argc, char** argv)
{
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    constexpr char HELD[] = "held\n";
    if (argc != 2) return 2;
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    const std::size_t size = std::size_t(st.st_size);
    const std::size_t length = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE + HUGE_PAGE;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return 1;
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    auto* buffer = reinterpret_cast<uint8_t*>((address + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
    madvise(buffer, length - HUGE_PAGE, MADV_HUGEPAGE);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n <= 0) return 1;
        done += std::size_t(n);
    }
    close(fd);
    if (write(STDOUT_FILENO, HELD, sizeof HELD - 1) != ssize_t(sizeof HELD - 1)) return 1;
    return 0;
}
