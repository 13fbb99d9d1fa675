// Which due records a Write Users puts in the journal, and how it writes them: a record of a short
// run as its changeable span, with no entry when that span lies inside one 512-byte sector; a
// long run in whole-record blocks, every changed record with an entry; no journal without entries.
#include <cstring>
#include <string>
#include <vector>

#include "data/record_runs.hpp"
#include "data/write_journal.hpp"
#include "data/write_users.hpp"
#include "data_dir.hpp"

namespace {

struct NeedCase {
    const char* what;
    int index;
    int run_length;
    bool needs_entry;
};

TEST(JournalNeed, WhichRecordsNeedAnEntry)
{
    const NeedCase cases[] = {
        {"lone, span well inside a sector", 0, 1, false},
        {"lone, span ending on a sector's last byte", 51, 1, false},
        {"lone, span starting on a sector's first byte", 252, 1, false},
        {"lone, span across a boundary by 6 bytes", 64, 1, true},
        {"lone, span across a boundary by 2 bytes", 226, 1, true},
        {"lone, span across a boundary by 12 bytes", 77, 1, true},
        {"in a short run, inside a sector", 51, SHORT_RUN_RECORDS, false},
        {"in a short run, across a boundary", 64, SHORT_RUN_RECORDS, true},
        {"in a long run, inside a sector", 51, SHORT_RUN_RECORDS + 1, true},
        {"in a long run, across a boundary", 64, SHORT_RUN_RECORDS + 1, true},
        {"far into a board of a million", 999'999, 1, (999'999L * 158 + 120) % 512 > 498},
    };
    for (const NeedCase& c : cases) {
        EXPECT_EQ(needs_journal_entry(c.index, c.run_length), c.needs_entry) << c.what;
        // The rule itself: the span's first and last byte in one sector.
        const long first = long(c.index) * USER_RECORD_SIZE + FLAG_BYTES_OFFSET;
        EXPECT_EQ(span_in_one_sector(c.index), first / 512 == (first + 13) / 512) << c.what;
    }
    EXPECT_EQ(SPAN_OFFSET, 120);
    EXPECT_EQ(SPAN_BYTES, 14);
}

// The journal as it stands when the first record is written (empty when there is none).
Bytes journal_at_first_write;
bool journal_seen = false;

void note_journal(FileOpKind kind)
{
    if (kind != FileOpKind::pwrite || journal_seen) return;
    journal_seen = true;
    journal_at_first_write = file_exists(JOURNAL_FILE_NAME) ? read_file_bytes(JOURNAL_FILE_NAME) : Bytes();
}

// The record numbers a journal holds: "UFEDJRNL", then 24 bytes per entry, the number first.
std::vector<int> journal_indexes(const Bytes& journal)
{
    std::vector<int> indexes;
    constexpr std::size_t HEAD = 8, ENTRY = 24, TAIL = 24;
    if (journal.size() < HEAD + TAIL) return indexes;
    for (std::size_t at = HEAD; at + TAIL < journal.size(); at += ENTRY)
        indexes.push_back(
            int(journal[at] | journal[at + 1] << 8 | journal[at + 2] << 16 | journal[at + 3] << 24));
    return indexes;
}

struct WriteShape {
    const char* what;
    std::vector<int> marked;     // marked only
    std::vector<int> changed;    // the level changed (and marked changed)
    std::vector<int> journaled;  // the records the journal holds; empty: no journal is made
    int span_writes;             // writes of one record's span
    std::vector<int> blocks;     // writes of whole records: the records each holds
};

using JournalNeedWrite = DataDirTest;

TEST_F(JournalNeedWrite, WriteUsersJournalsOnlyTheWritesThatCanTear)
{
    std::vector<int> long_run;
    for (int i = 100; i < 100 + SHORT_RUN_RECORDS + 1; ++i) long_run.push_back(i);
    const std::vector<int> short_run(long_run.begin(), long_run.end() - 1);
    const WriteShape cases[] = {
        {"ten lone records, every span inside a sector",
         {},
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         {},
         10,
         {}},
        {"lone records, one across a boundary", {3}, {10, 64, 120}, {64}, 4, {}},
        {"a lone record across a boundary, marked only: nothing to journal", {77}, {5}, {}, 2, {}},
        {"a short run of ten with one across a boundary",
         {},
         {60, 61, 62, 63, 64, 65, 66, 67, 68, 69},
         {64},
         10,
         {}},
        {"a run of the longest short length, inside sectors", {}, short_run, {}, SHORT_RUN_RECORDS, {}},
        {"a long run: one block, every changed record journaled",
         {},
         long_run,
         long_run,
         0,
         {SHORT_RUN_RECORDS + 1}},
        {"a long run marked only, and one lone change", long_run, {5}, {}, 1, {SHORT_RUN_RECORDS + 1}},
        {"a long run with one record marked only",
         {116},
         [&] {
             std::vector<int> v = long_run;
             v.erase(v.begin() + 16);
             return v;
         }(),
         [&] {
             std::vector<int> v = long_run;
             v.erase(v.begin() + 16);
             return v;
         }(),
         0,
         {SHORT_RUN_RECORDS + 1}},
    };
    for (const WriteShape& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        reset_file_io();
        std::remove(JOURNAL_FILE_NAME);
        load_board(make_board(200, 31));
        const Bytes before = users_bytes();
        for (int i : c.marked) users.mark_table[i] |= MARK_ON;
        for (int i : c.changed) {
            set_security_level(i, int16_t(1000 + i));
            users.mark_table[i] |= MARK_CHANGED;
        }
        users.users_dirty = 1;
        journal_seen = false;
        journal_at_first_write.clear();
        file_io_log.before_op = note_journal;

        ASSERT_EQ(write_users(), 1);
        file_io_log.before_op = nullptr;
        EXPECT_EQ(users.users_dirty, 0);
        ASSERT_TRUE(journal_seen);
        EXPECT_EQ(journal_indexes(journal_at_first_write), c.journaled);
        EXPECT_EQ(!journal_at_first_write.empty(), !c.journaled.empty()) << "a journal without entries";
        EXPECT_EQ(file_op_count(FileOpKind::open), c.journaled.empty() ? 0 : 1);
        EXPECT_FALSE(file_exists(dir + "/" + JOURNAL_FILE_NAME));

        int spans = 0;
        std::vector<int> blocks;
        for (const FileOp& op : file_ops(FileOpKind::pwrite, users.users_file)) {
            if (op.count == std::size_t(SPAN_BYTES)) {
                EXPECT_EQ(op.offset % USER_RECORD_SIZE, SPAN_OFFSET);
                ++spans;
            } else {
                EXPECT_EQ(op.offset % USER_RECORD_SIZE, 0);
                EXPECT_EQ(op.count % USER_RECORD_SIZE, 0u);
                blocks.push_back(int(op.count / USER_RECORD_SIZE));
            }
        }
        EXPECT_EQ(spans, c.span_writes);
        EXPECT_EQ(blocks, c.blocks);
        // The bytes: the file is memory, which differs from before in the changed levels only.
        const Bytes after = users_bytes();
        EXPECT_EQ(after, Bytes(users.user_table, users.user_table + after.size()));
        Bytes expected = before;
        for (int i : c.changed) {
            const uint16_t level = uint16_t(1000 + i);
            expected[std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET] = level & 0xFF;
            expected[std::size_t(i) * USER_RECORD_SIZE + SECURITY_OFFSET + 1] = level >> 8;
        }
        EXPECT_EQ(after, expected);
    }
}

}  // namespace
