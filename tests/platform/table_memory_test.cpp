// The program's own user-table memory: zero-filled, as large as asked, on huge pages where the
// system offers them, and given back whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "data/table_memory.hpp"

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// The system's transparent huge page setting: "always", "madvise" or "never" (the bracketed word).
std::string huge_page_mode()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    const auto open = line.find('['), close = line.find(']');
    return open == std::string::npos || close == std::string::npos ? "never"
                                                                   : line.substr(open + 1, close - open - 1);
}

// The "THPeligible" line of the mapping that holds `address` in /proc/self/smaps; -1 when absent.
int huge_page_eligible(const void* address)
{
    std::ifstream in("/proc/self/smaps");
    std::string line;
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    while (std::getline(in, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = where >= start && where < end;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) return std::stoi(line.substr(12));
    }
    return -1;
}

TEST(TableMemory, ZeroFilledWritableAndGivenBackAtEverySize)
{
    // Below, at and past a huge page, and a board of a million users.
    for (std::size_t size : {std::size_t(1), std::size_t(158), std::size_t(4096), std::size_t(5'177'344),
                             HUGE_PAGE - 1, HUGE_PAGE, HUGE_PAGE + 1, std::size_t(158'000'158)}) {
        uint8_t* table = table_memory_allocate(size);
        ASSERT_NE(table, nullptr) << size;
        // Every byte reads 0 and takes a value, the last one included.
        for (std::size_t k = 0; k < size; k += 4093) ASSERT_EQ(table[k], 0) << "byte " << k << " of " << size;
        ASSERT_EQ(table[size - 1], 0) << size;
        for (std::size_t k = 0; k < size; k += 4093) table[k] = 0xA5;
        table[size - 1] = 0x5A;
        EXPECT_EQ(table[size - 1], 0x5A);
        if (size >= HUGE_PAGE) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % HUGE_PAGE, 0u)
                << size << ": on a huge-page boundary";
        }
        table_memory_release(table, size);
        // Given back: the same size again is zero-filled anew.
        uint8_t* again = table_memory_allocate(size);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again[size - 1], 0) << size;
        table_memory_release(again, size);
    }
}

TEST(TableMemory, LargeTablesAreOfferedHugePages)
{
    const std::string mode = huge_page_mode();
    if (mode == "never") GTEST_SKIP() << "this system offers no transparent huge pages";
    const std::size_t size = 8 * HUGE_PAGE + 158;
    uint8_t* table = table_memory_allocate(size);
    ASSERT_NE(table, nullptr);
    table[0] = 1;
    const int eligible = huge_page_eligible(table);
    if (eligible < 0) {
        table_memory_release(table, size);
        GTEST_SKIP() << "this kernel does not tell THPeligible in /proc/self/smaps";
    }
    // With the setting "madvise" only the advice makes the mapping eligible.
    EXPECT_EQ(eligible, 1) << "THP mode " << mode;
    table_memory_release(table, size);
}

TEST(TableMemory, NothingForNoBytesAndNoReleaseOfNull)
{
    EXPECT_EQ(table_memory_allocate(0), nullptr);
    table_memory_release(nullptr, 100);  // a table never allocated: nothing happens
}

}  // namespace
