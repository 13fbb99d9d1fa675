// FLAGS.BBS: the names, the labels, the set/reset masks, loading, writing and creating the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../data_dir.hpp"

namespace {

TEST(FlagLabels, GroupLetterAndPositionFromA1ToD8)
{
    for (int i = 0; i < FLAG_COUNT; ++i) {
        const char expected[3] = {char('A' + i / 8), char('1' + i % 8), '\0'};
        EXPECT_EQ(std::memcmp(flag_labels[i], expected, 3), 0) << "flag " << i << ": " << flag_labels[i];
    }
}

struct MaskCase {
    const char* what;
    std::vector<std::pair<int, char>> choices;  // flag and choice; every other flag blank
    uint8_t set[4];
    uint8_t keep[4];
};

std::vector<std::pair<int, char>> every_flag(char choice)
{
    std::vector<std::pair<int, char>> choices;
    for (int i = 0; i < FLAG_COUNT; ++i) choices.emplace_back(i, choice);
    return choices;
}

TEST(DeriveMasks, EachChoiceGivesItsBitsAndBothBytesAreReplacedWhole)
{
    const MaskCase cases[] = {
        {"S on A1, R on A2", {{0, 'S'}, {1, 'R'}}, {0x01, 0x00, 0x00, 0x00}, {0xFD, 0xFF, 0xFF, 0xFF}},
        {"S on D8 only", {{31, 'S'}}, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"R on all", every_flag('R'), {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
        {"all blank", {}, {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"S on all", every_flag('S'), {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"B alternating S and R",
         {{8, 'S'}, {9, 'R'}, {10, 'S'}, {11, 'R'}, {12, 'S'}, {13, 'R'}, {14, 'S'}, {15, 'R'}},
         {0x00, 0x55, 0x00, 0x00},
         {0xFF, 0x55, 0xFF, 0xFF}},
        {"S on B8, R on C1 and D8",
         {{15, 'S'}, {16, 'R'}, {31, 'R'}},
         {0x00, 0x80, 0x00, 0x00},
         {0xFF, 0xFF, 0xFE, 0x7F}},
    };
    for (const MaskCase& c : cases) {
        flags = {};
        std::fill(std::begin(flags.set_reset), std::end(flags.set_reset), ' ');
        for (const auto& [flag, choice] : c.choices) flags.set_reset[flag] = choice;
        // Left over from earlier choices: must not show through.
        std::fill(std::begin(flags.set_masks), std::end(flags.set_masks), 0x5A);
        std::fill(std::begin(flags.keep_masks), std::end(flags.keep_masks), 0x00);
        derive_masks();
        for (int g = 0; g < 4; ++g) {
            EXPECT_EQ(flags.set_masks[g], c.set[g]) << c.what << ", group " << g;
            EXPECT_EQ(flags.keep_masks[g], c.keep[g]) << c.what << ", group " << g;
        }
    }
    flags = {};
}

TEST(FlagNameLength, UpToTheZeroByteAtMostThirty)
{
    const struct {
        const char* what;
        std::string slot;  // the slot's first bytes; the rest stay as they were
        int length;
    } cases[] = {
        {"empty", std::string(1, '\0'), 0},
        {"short", std::string("Sysop\0", 6), 5},
        {"garbage after the zero", std::string("Chat\0Uploads", 12), 4},
        {"29 characters", std::string(29, 'n') + '\0', 29},
        {"30 characters", std::string(30, 'n') + '\0', 30},
        {"no zero byte in the slot", std::string(31, 'w'), 30},
    };
    for (const auto& c : cases) {
        flags = {};
        std::memset(flags.flag_names[31], 'q', FLAG_NAME_SIZE);
        std::memcpy(flags.flag_names[31], c.slot.data(), c.slot.size());
        EXPECT_EQ(flag_name_length(31), c.length) << c.what;
        EXPECT_EQ(flag_name_length(30), 0) << c.what;
    }
    flags = {};
}

using FlagFile = DataDirTest;

void open_flags_bytes(const std::string& dir, const Bytes& bytes)
{
    ASSERT_TRUE(write_flags_bbs(dir, bytes));
    ASSERT_TRUE(open_flags_file());
    reset_file_io();
}

// A file of `size` bytes, of the sample names and then bytes 0xE0, 0xE1, ... past slot 31.
Bytes flags_file_of_size(std::size_t size)
{
    Bytes bytes = flags_file_bytes(sample_flag_names());
    bytes.resize(size);
    for (std::size_t k = FLAGS_FILE_SIZE; k < size; ++k) bytes[k] = uint8_t(0xE0 + k - FLAGS_FILE_SIZE);
    return bytes;
}

TEST_F(FlagFile, LoadCountsTheWholeSlotsOfTheFile)
{
    const struct {
        std::size_t size;
        int loaded;
    } cases[] = {{992, 32}, {1000, 32}, {991, 31}, {961, 31}, {30, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        reset_data_state();
        const Bytes bytes = flags_file_of_size(c.size);
        open_flags_bytes(dir, bytes);
        EXPECT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), c.loaded);
        EXPECT_EQ(std::memcmp(flags.flag_names, bytes.data(), std::size_t(c.loaded) * FLAG_NAME_SIZE), 0);
        const auto reads = file_ops(FileOpKind::read, flags.flags_file);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].offset, 0);
        EXPECT_EQ(reads[0].size * reads[0].count, std::size_t(FLAGS_FILE_SIZE));
    }
}

TEST_F(FlagFile, WriteLeavesBytesPastTheLastSlotUntouched)
{
    const Bytes original = flags_file_of_size(1000);
    open_flags_bytes(dir, original);
    ASSERT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    std::memcpy(flags.flag_names[4], "Door games\0", 11);
    std::memcpy(flags.flag_names[31], "Last one\0", 9);
    flags.flags_dirty = 1;

    EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    EXPECT_EQ(flags.flags_dirty, 0);
    const Bytes after = flags_bytes();
    ASSERT_EQ(after.size(), 1000u);
    EXPECT_EQ(Bytes(after.begin() + FLAGS_FILE_SIZE, after.end()),
              Bytes(original.begin() + FLAGS_FILE_SIZE, original.end()));
    EXPECT_EQ(std::memcmp(after.data(), flags.flag_names, FLAGS_FILE_SIZE), 0);
}

TEST_F(FlagFile, UnchangedNamesAreWrittenWholeAndAsTheyStand)
{
    Bytes original = flags_file_bytes(sample_flag_names());
    // A slot with leftovers after its zero byte, and one of 31 characters with no zero byte.
    std::memcpy(original.data() + 6 * FLAG_NAME_SIZE, "Doors\0old name here", 19);
    std::memset(original.data() + 20 * FLAG_NAME_SIZE, 'Z', FLAG_NAME_SIZE);
    open_flags_bytes(dir, original);
    ASSERT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    reset_file_io();
    EXPECT_EQ(flag_name_length(20), FLAG_NAME_MAX);

    EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    EXPECT_EQ(flags.flags_dirty, 0);
    EXPECT_EQ(flags_bytes(), original);
    const auto writes = file_ops(FileOpKind::write, flags.flags_file);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 0);
    EXPECT_EQ(writes[0].size * writes[0].count, std::size_t(FLAGS_FILE_SIZE));
    EXPECT_EQ(file_op_count(FileOpKind::flush), 1);
    EXPECT_EQ(file_op_count(FileOpKind::sync), 1);
}

TEST_F(FlagFile, SlotsFromTheFirstAskedAtTheirOffset)
{
    const Bytes original = flags_file_bytes(sample_flag_names());
    open_flags_bytes(dir, original);
    ASSERT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    std::memcpy(flags.flag_names[5], "Five\0", 5);
    std::memcpy(flags.flag_names[6], "Six\0", 4);
    std::memcpy(flags.flag_names[7], "Seven\0", 6);  // changed in memory, not asked for
    reset_file_io();

    EXPECT_EQ(write_flag_names(5, &flags.flag_names[5], 2), 2);
    EXPECT_EQ(file_ops(FileOpKind::seek, flags.flags_file).at(0).offset, 5 * FLAG_NAME_SIZE);
    Bytes expected = original;
    std::memcpy(expected.data() + 5 * FLAG_NAME_SIZE, flags.flag_names[5], 2 * FLAG_NAME_SIZE);
    EXPECT_EQ(flags_bytes(), expected);

    char loaded[2][FLAG_NAME_SIZE] = {};
    EXPECT_EQ(load_flag_names(6, loaded, 2), 2);
    EXPECT_STREQ(loaded[0], "Six");
    EXPECT_EQ(std::memcmp(loaded[1], original.data() + 7 * FLAG_NAME_SIZE, FLAG_NAME_SIZE), 0);
}

struct FlagWriteFault {
    const char* what;
    FileOpKind kind;
    long short_count;
    int written;
};
// The case by its name in test listings, not as bytes.
void PrintTo(const FlagWriteFault& c, std::ostream* os) { *os << c.what; }

class FlagWriteFaults : public DataDirTest, public ::testing::WithParamInterface<FlagWriteFault> {};

// Whatever fails, the result counts only names that reached the file, and the names stay unsaved.
TEST_P(FlagWriteFaults, ShortCountAndFlagsStayDirty)
{
    const FlagWriteFault& c = GetParam();
    open_flags_bytes(dir, flags_file_bytes(sample_flag_names()));
    ASSERT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    std::memcpy(flags.flag_names[0], "Renamed\0", 8);
    flags.flags_dirty = 1;
    reset_file_io();
    if (c.short_count < 0) fail_file_op(c.kind, 1);
    else shorten_file_op(c.kind, 1, std::size_t(c.short_count));

    EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), c.written) << c.what;
    EXPECT_EQ(flags.flags_dirty, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(EachCall, FlagWriteFaults,
                         ::testing::Values(FlagWriteFault{"seek fails", FileOpKind::seek, -1, 0},
                                           FlagWriteFault{"write fails", FileOpKind::write, -1, 0},
                                           FlagWriteFault{"write of 20 names", FileOpKind::write, 20, 20},
                                           FlagWriteFault{"write of 31 names", FileOpKind::write, 31, 31},
                                           FlagWriteFault{"flush fails", FileOpKind::flush, -1, 0},
                                           FlagWriteFault{"sync fails", FileOpKind::sync, -1, 0}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A real fault: 992 bytes fit in the stream's buffer, so the full device refuses them only at the flush.
TEST_F(FlagFile, WriteThatFailsOnlyAtTheFlushCountsNoName)
{
    flags.flags_file = std::fopen("/dev/full", "r+b");
    if (flags.flags_file == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    flags.flags_dirty = 1;
    EXPECT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), 0);
    EXPECT_EQ(flags.flags_dirty, 1);
    EXPECT_EQ(file_ops(FileOpKind::write, flags.flags_file).at(0).result, FLAG_COUNT);
}

TEST_F(FlagFile, LoadFaultsGiveAShortCount)
{
    const struct {
        const char* what;
        FileOpKind kind;
        long short_count;
        int loaded;
    } cases[] = {{"seek fails", FileOpKind::seek, -1, 0},
                 {"read fails", FileOpKind::read, -1, 0},
                 {"read of 31 names", FileOpKind::read, 31, 31}};
    for (const auto& c : cases) {
        reset_data_state();
        open_flags_bytes(dir, flags_file_bytes(sample_flag_names()));
        if (c.short_count < 0) fail_file_op(c.kind, 1);
        else shorten_file_op(c.kind, 1, std::size_t(c.short_count));
        EXPECT_EQ(load_flag_names(0, flags.flag_names, FLAG_COUNT), c.loaded) << c.what;
    }
}

}  // namespace
