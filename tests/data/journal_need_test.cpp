// Which due records a Write Users puts in the journal, whether it syncs the journal, and how it
// writes the records: every changed record has an entry; the journal is synced only when some of
// them is written in a way that can tear (a long run in whole-record blocks, or a span across a
// 512-byte sector), otherwise left to the page cache; a record of a short run is written as its
// changeable span; no journal without a change.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/record_runs.hpp"
#include "data/write_journal.hpp"
#include "data/write_users.hpp"
#include "data_dir.hpp"
#include "support/data_state.hpp"

namespace {

struct TearCase {
    const char* what;
    int index;
    int run_length;
    bool can_tear;
};

TEST(JournalNeed, WhichWritesCanTear)
{
    const TearCase cases[] = {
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
    for (const TearCase& c : cases) {
        EXPECT_EQ(write_can_tear(c.index, c.run_length), c.can_tear) << c.what;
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

// Where a journal's entries start: after "UFEDJRNL" (synced), or after "UFEDJRNP" and the boot's
// 16-byte identity (left to the page cache); 0 for anything else.
std::size_t journal_head(const Bytes& journal)
{
    const std::string mark(journal.begin(),
                           journal.begin() + std::ptrdiff_t(std::min<std::size_t>(8, journal.size())));
    return mark == "UFEDJRNL" ? 8 : mark == "UFEDJRNP" ? 24 : 0;
}

// The record numbers a journal holds: 24 bytes per entry after the head, the number first.
std::vector<int> journal_indexes(const Bytes& journal)
{
    std::vector<int> indexes;
    constexpr std::size_t ENTRY = 24, TAIL = 24;
    const std::size_t head = journal_head(journal);
    if (head == 0 || journal.size() < head + TAIL) return indexes;
    for (std::size_t at = head; at + TAIL < journal.size(); at += ENTRY)
        indexes.push_back(
            int(journal[at] | journal[at + 1] << 8 | journal[at + 2] << 16 | journal[at + 3] << 24));
    return indexes;
}

struct WriteShape {
    const char* what;
    std::vector<int> marked;   // marked only
    std::vector<int> changed;  // the level changed (and marked changed), ascending
    bool synced;               // the journal (of every changed record) synced before the records
    int span_writes;           // writes of one record's span
    std::vector<int> blocks;   // writes of whole records: the records each holds
};

using JournalNeedWrite = DataDirTest;

TEST_F(JournalNeedWrite, WriteUsersJournalsEveryChangeAndSyncsOnlyForWritesThatCanTear)
{
    std::vector<int> long_run;
    for (int i = 100; i < 100 + SHORT_RUN_RECORDS + 1; ++i) long_run.push_back(i);
    const std::vector<int> short_run(long_run.begin(), long_run.end() - 1);
    std::vector<int> long_run_but_116 = long_run;
    long_run_but_116.erase(long_run_but_116.begin() + 16);
    const WriteShape cases[] = {
        {"ten lone records, every span inside a sector",
         {},
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         false,
         10,
         {}},
        {"lone records, one across a boundary", {3}, {10, 64, 120}, true, 4, {}},
        {"a lone record across a boundary, marked only: its write cannot change a byte",
         {77},
         {5},
         false,
         2,
         {}},
        {"marks only: no journal at all", {5, 64, 77}, {}, false, 3, {}},
        {"a short run of ten with one across a boundary",
         {},
         {60, 61, 62, 63, 64, 65, 66, 67, 68, 69},
         true,
         10,
         {}},
        {"a run of the longest short length, inside sectors", {}, short_run, false, SHORT_RUN_RECORDS, {}},
        {"a long run: one block", {}, long_run, true, 0, {SHORT_RUN_RECORDS + 1}},
        {"a long run marked only, and one lone change", long_run, {5}, false, 1, {SHORT_RUN_RECORDS + 1}},
        {"a long run with one record marked only", {116}, long_run_but_116, true, 0, {SHORT_RUN_RECORDS + 1}},
    };
    for (const WriteShape& c : cases) {
        SCOPED_TRACE(c.what);
        reset_data_state();
        reset_file_io();
        std::remove(JOURNAL_FILE_NAME);
        load_board(make_board(200, 31));
        const Bytes before = users_bytes();
        for (int i : c.marked) fixture_marks()[i] |= MARK_ON;
        for (int i : c.changed) {
            set_security_level(i, int16_t(1000 + i));
            fixture_marks()[i] |= MARK_CHANGED;
        }
        users.users_dirty = 1;
        journal_seen = false;
        journal_at_first_write.clear();
        file_io_log.before_op = note_journal;

        ASSERT_EQ(write_users(), 1);
        file_io_log.before_op = nullptr;
        EXPECT_EQ(users.users_dirty, 0);
        ASSERT_TRUE(journal_seen);
        // Whole, with every changed record, before the first record is written.
        EXPECT_EQ(journal_indexes(journal_at_first_write), c.changed);
        EXPECT_EQ(!journal_at_first_write.empty(), !c.changed.empty()) << "a journal without entries";
        if (!journal_at_first_write.empty()) {
            // A synced journal is put in after any boot; one left to the page cache names this boot.
            const std::size_t head = c.synced ? 8 : 24;
            EXPECT_EQ(journal_head(journal_at_first_write), head);
            EXPECT_EQ(journal_at_first_write.size(), head + 24 * c.changed.size() + 24);
            EXPECT_EQ(std::string(journal_at_first_write.end() - 8, journal_at_first_write.end()),
                      "JRNL-END");
            unsigned char boot[16];
            if (!c.synced && fio_boot_id(boot)) {
                EXPECT_TRUE(std::equal(boot, boot + 16, journal_at_first_write.begin() + 8));
            }
        }
        // The session's first write looks for the file and makes it; it stays, emptied.
        EXPECT_EQ(file_op_count(FileOpKind::open), c.changed.empty() ? 0 : 2);
        EXPECT_EQ(file_exists(dir + "/" + JOURNAL_FILE_NAME), !c.changed.empty());
        EXPECT_FALSE(journal_holds_changes(dir));
        // The syncs: the journal and the folder only when some write can tear; USERS.BBS once.
        int journal_syncs = 0, users_syncs = 0;
        for (const FileOp& op : file_ops(FileOpKind::sync)) {
            if (op.path == JOURNAL_FILE_NAME) ++journal_syncs;
            if (op.stream == users.users_file) ++users_syncs;
        }
        // A synced journal: before the records, and again once emptied, so that a power loss cannot
        // bring it back over later writes; the folder once, for the new file's name. Never for an
        // unsynced one.
        EXPECT_EQ(journal_syncs, c.synced ? 2 : 0);
        EXPECT_EQ(file_op_count(FileOpKind::sync_dir), c.synced ? 1 : 0);
        if (c.synced) {
            const auto& ops = file_io_log.ops;
            const auto emptying = std::find_if(ops.begin(), ops.end(), [](const FileOp& op) {
                return op.kind == FileOpKind::pwrite && op.path == JOURNAL_FILE_NAME;
            });
            ASSERT_NE(emptying, ops.end());
            EXPECT_EQ(emptying->offset, 0);
            EXPECT_EQ(emptying->count, 8u);
            EXPECT_TRUE(std::any_of(emptying, ops.end(), [](const FileOp& op) {
                return op.kind == FileOpKind::sync && op.path == JOURNAL_FILE_NAME;
            })) << "the journal synced after its emptying";
        }
        EXPECT_EQ(users_syncs, 1);
        EXPECT_EQ(file_op_count(FileOpKind::sync), journal_syncs + users_syncs);
        EXPECT_EQ(file_op_count(FileOpKind::remove), 0);
        // Emptied by a write over its head mark, not cut: the file keeps its length.
        EXPECT_EQ(file_op_count(FileOpKind::truncate), 0);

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
        EXPECT_EQ(after, Bytes(fixture_user_table(), fixture_user_table() + after.size()));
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
