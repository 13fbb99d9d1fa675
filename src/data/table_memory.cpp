// The user table on transparent huge pages where the system offers them. The table is the whole
// file, so on a large board the kernel would otherwise hand out and zero a 4 KiB page for every
// 4 KiB of it, one page fault each; with 2 MiB pages that is 512 times fewer faults. A system
// without them (or one that refuses the advice) gives ordinary pages, which work the same.
#include "data/table_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

std::size_t page_size()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? std::size_t(size) : 4096;
}

// The length actually mapped for a table of `size` bytes: whole huge pages for a table that fills
// at least one, whole ordinary pages below that (a huge page for a small board is all waste).
std::size_t mapped_length(std::size_t size)
{
    return size >= HUGE_PAGE ? round_up(size, HUGE_PAGE) : round_up(size, page_size());
}

void* map_anonymous(std::size_t length)
{
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// `length` bytes at a huge-page boundary: one huge page more is mapped and the ends cut off.
void* map_aligned(std::size_t length)
{
    auto* p = static_cast<uint8_t*>(map_anonymous(length + HUGE_PAGE));
    if (p == nullptr) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const std::size_t lead = round_up(address, HUGE_PAGE) - address;
    if (lead > 0) munmap(p, lead);
    if (HUGE_PAGE - lead > 0) munmap(p + lead + length, HUGE_PAGE - lead);
    return p + lead;
}

}  // namespace

uint8_t* table_memory_allocate(std::size_t size)
{
    if (size == 0) return nullptr;
    const std::size_t length = mapped_length(size);
    if (size < HUGE_PAGE) return static_cast<uint8_t*>(map_anonymous(length));
    void* table = map_aligned(length);
    if (table != nullptr) {
        // Advice only: where it is refused the table simply stays on ordinary pages.
        (void)madvise(table, length, MADV_HUGEPAGE);
        return static_cast<uint8_t*>(table);
    }
    // No room for the alignment: the same length anywhere, on ordinary pages.
    return static_cast<uint8_t*>(map_anonymous(length));
}

void table_memory_release(uint8_t* table, std::size_t size)
{
    if (table != nullptr && size > 0) munmap(table, mapped_length(size));
}
