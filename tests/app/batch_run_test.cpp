// Batch runs on a board: each selection and change against the bytes expected, the dry run, the
// list with hostile names, a read-only board, and the file errors and unwritten users it reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch_run.hpp"
#include "data/disk/journal.hpp"
#include "data/table/user_names.hpp"
#include "data/table/users.hpp"
#include "kit/process.hpp"
#include "support/file_io_faults.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

// The size of one record, kept short because offsets are written as record number times R: 2 * R
// is where record 2 begins.
constexpr std::size_t R = USER_RECORD_SIZE;

// Rewinds first, because the run that wrote the stream left its position at the end. The stream
// stays open for the caller to close.
std::string read_back(std::FILE* f)
{
    std::string text;
    std::rewind(f);
    // An int holds the result so that a byte of 0xFF can be told from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    return text;
}

struct BatchResult {
    int status = -1;
    std::string out, err;
};

// Runs the command in this process, with temporary files standing in for standard output and
// standard error. Both are read back before fclose, since a tmpfile is deleted when it is closed.
BatchResult batch(const std::vector<std::string>& args, bool utf8 = true)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    BatchResult r;
    r.status = run_batch(args, utf8, out, err);
    r.out = read_back(out);
    r.err = read_back(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// Users 0 to 7, named "User 0" ..., every other byte from the seed.
const std::vector<board_user> BOARD = {
    {10, 0x00}, {15, 0x04},    {20, 0x01, 0x80}, {21, 0x00}, {5, 0xFF, 0, 0, 0x01},
    {-3, 0x00}, {32000, 0x04}, {9, 0x02},
};

// A user's changeable fields after a run.
struct Fields {
    int user;
    // The flag bytes of groups A to D. The lowest bit is the first flag of its group, so A1 is
    // 0x01, A3 is 0x04 and B8 is 0x80 in b.
    uint8_t a, b, c, d;
    int16_t level;
};

// Builds the expected file from the bytes before the run. The file is taken by value, so the
// caller's copy stays as it was. All four flag bytes and the level are overwritten, so an entry
// must also give the fields that keep their value.
Bytes with_fields(Bytes file, const std::vector<Fields>& changes)
{
    for (const Fields& f : changes) {
        uint8_t* record = file.data() + std::size_t(f.user) * R;
        record[FLAG_BYTES_OFFSET] = f.a;
        record[FLAG_BYTES_OFFSET + 1] = f.b;
        record[FLAG_BYTES_OFFSET + 2] = f.c;
        record[FLAG_BYTES_OFFSET + 3] = f.d;
        // The level is stored low byte first: 32000 is 0x7D00 and becomes 0x00, 0x7D. Going
        // through uint16_t gives a negative level its two's complement bytes.
        record[SECURITY_OFFSET] = uint8_t(uint16_t(f.level) & 0xFF);
        record[SECURITY_OFFSET + 1] = uint8_t(uint16_t(f.level) >> 8);
    }
    return file;
}

struct ChangeCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<Fields> changed;  // every user whose bytes change, with all its fields after
    const char* summary;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure, where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// The expected fields follow from BOARD. Setting A3 on user 2 turns 0x01 into 0x05; clearing A1
// and A3 on user 4 turns 0xFF into 0xFA. User 6 is already at 32000, so +100 leaves it selected
// but not changed, and lowering -3 or 9 by 10 stops at 0. Where a flag is both set and reset, the
// reset wins. A user who already has the wanted value counts as selected only, which is why the
// two numbers in a summary can differ.
const ChangeCase CHANGE_CASES[] = {
    {"levels_10_to_20_get_a3_and_25",
     {"--level", "10-20", "--set", "A3", "--security", "25"},
     {{0, 0x04, 0, 0, 0, 25}, {1, 0x04, 0, 0, 0, 25}, {2, 0x05, 0x80, 0, 0, 25}},
     "ufedit: 3 of 8 users selected, 3 changed, written\n"},
    {"all_reset_two_flags",
     {"--all", "--reset", "A1,a3"},
     {{1, 0x00, 0, 0, 0, 15}, {2, 0x00, 0x80, 0, 0, 20}, {4, 0xFA, 0, 0, 0x01, 5}, {6, 0x00, 0, 0, 0, 32000}},
     "ufedit: 8 of 8 users selected, 4 changed, written\n"},
    {"raise_kept_at_the_top",
     {"--flag", "A3", "--security", "+100"},
     {{1, 0x04, 0, 0, 0, 115}, {4, 0xFF, 0, 0, 0x01, 105}},
     "ufedit: 3 of 8 users selected, 2 changed, written\n"},
    {"lower_kept_at_zero_odd_levels_included",
     {"--no-flag", "a1", "--level=-9", "--security=-10"},
     {{5, 0x00, 0, 0, 0, 0}, {7, 0x02, 0, 0, 0, 0}},
     "ufedit: 2 of 8 users selected, 2 changed, written\n"},
    {"set_then_reset_the_same_flag_ends_clear",
     {"--level", "21-", "--set", "D8,B1", "--reset", "d8"},
     {{3, 0x00, 0x01, 0, 0, 21}, {6, 0x04, 0x01, 0, 0, 32000}},
     "ufedit: 2 of 8 users selected, 2 changed, written\n"},
    {"every_condition_must_hold",
     {"--all", "--flag", "A1", "--no-flag", "B8", "--level", "-10", "--security", "7"},
     {{4, 0xFF, 0, 0, 0x01, 7}},
     "ufedit: 1 of 8 users selected, 1 changed, written\n"},
    {"name_as_find_user_matches",
     {"--name", "uSER 1", "--set", "C2"},
     {{1, 0x04, 0, 0x02, 0, 15}},
     "ufedit: 1 of 8 users selected, 1 changed, written\n"},
    {"flag_by_name",
     {"--flag", "ratio exempt", "--set", "Co-Sysop"},
     {{7, 0x82, 0, 0, 0, 9}},
     "ufedit: 2 of 8 users selected, 1 changed, written\n"},
    {"selection_alone_changes_nothing", {"--level", "10-20"}, {}, "ufedit: 3 of 8 users selected\n"},
    {"nobody_selected",
     {"--level", "100-200", "--set", "A1"},
     {},
     "ufedit: 0 of 8 users selected, 0 changed, nothing to write\n"},
    {"nothing_to_change",
     {"--flag", "A3", "--set", "A3"},
     {},
     "ufedit: 3 of 8 users selected, 0 changed, nothing to write\n"},
};

class BatchChanges : public testing::TestWithParam<ChangeCase> {};

// Each row gets a fresh board of eight users, and the whole file is compared afterwards, so a
// stray change to another user or another field fails the test as well.
TEST_P(BatchChanges, ChangeOnlyTheSelectedUsersFlagsAndLevel)
{
    const ChangeCase& c = GetParam();
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    std::vector<std::string> names(FLAG_COUNT);
    // Index 1 is flag A2 and index 7 is A8. In the flag_by_name case "ratio exempt" therefore
    // selects users 4 and 7, and "Co-Sysop" adds 0x80 to user 7 alone, as user 4 has it already.
    names[1] = "Ratio Exempt";
    names[7] = "Co-Sysop";
    write_file("FLAGS.BBS", flags_file_bytes(names));
    // Must be read before the run, because the expected bytes are made from this copy.
    const Bytes before = read_file("USERS.BBS");
    const Bytes flags_before = read_file("FLAGS.BBS");
    const BatchResult r = batch(c.args);
    EXPECT_EQ(r.status, BATCH_DONE) << r.err;
    // The summary goes to the error stream, which leaves the output stream free for a list.
    EXPECT_EQ(r.err, c.summary);
    EXPECT_EQ(r.out, "");
    // Every byte outside the changed users' flags and level as it was.
    EXPECT_EQ(read_file("USERS.BBS"), with_fields(before, c.changed));
    EXPECT_EQ(read_file("FLAGS.BBS"), flags_before);
    EXPECT_FALSE(scripted.open) << "no terminal";
    EXPECT_EQ(scripted.presents, 0);
    // Writing the same bytes back would pass the comparison above, so the write calls themselves
    // are counted.
    if (c.changed.empty()) {
        EXPECT_EQ(file_op_count(FileOpKind::pwrite), 0) << "a run that changes nobody writes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BatchChanges, testing::ValuesIn(CHANGE_CASES),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                             // The case's name becomes part of the test's name, so it may hold
                             // just letters, digits and underscores and must differ from the other
                             // rows' names.
                             return std::string(info.param.name);
                         });

// A label such as A1 can be resolved without the file of flag names. The board is made without
// one, so a run that created it would be noticed.
TEST(BatchRun, LabelsAloneNeverReadOrMakeFlagsBbs)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    const BatchResult r = batch({"--all", "--set", "A1"});
    EXPECT_EQ(r.status, BATCH_DONE) << r.err;
    EXPECT_FALSE(file_exists("FLAGS.BBS"));
    // A failed attempt to open the file would leave nothing behind in the folder, so the log of
    // opens is searched too.
    for (const FileOp& op : file_ops(FileOpKind::open_fd))
        EXPECT_EQ(op.path.find("FLAGS"), std::string::npos) << op.path;
    // A name with no FLAGS.BBS: a usage error, and still no file made.
    const Bytes after = read_file("USERS.BBS");
    const BatchResult named = batch({"--all", "--set", "Door Games"});
    EXPECT_EQ(named.status, BATCH_USAGE_ERROR);
    // rfind with position 0 matches at the very start or not at all, so this tests the beginning
    // of the text and leaves the rest of the usage help open.
    EXPECT_EQ(
        named.err.rfind("ufedit: --set: no flag A1 to D8 or flag name 'Door Games' (there is no FLAGS.BBS)\n"
                        "usage: ufedit [-r] [DIR]",
                        0),
        0u)
        << named.err;
    EXPECT_FALSE(file_exists("FLAGS.BBS"));
    // Compared with the bytes after the first run, which already set A1: the refused command must
    // add nothing to them.
    EXPECT_EQ(read_file("USERS.BBS"), after);
}

TEST(BatchRun, DryRunLeavesBytesTimesAndFolderAsTheyWere)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    // Times far in the past, so that any write would show.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "USERS.BBS", old, 0), 0);
    // Taken after utimensat, because setting the times moves the change time itself.
    struct stat before {};
    ASSERT_EQ(stat("USERS.BBS", &before), 0);
    const Bytes bytes = read_file("USERS.BBS");
    const BatchResult r =
        batch({"--level", "10-20", "--set", "A3", "--security", "25", "--dry-run", "--list"});
    EXPECT_EQ(r.status, BATCH_DONE) << r.err;
    // The list gives the values the run would have written, level 25 and A3 set, although the file
    // still holds the old ones.
    EXPECT_EQ(r.out,
              "1\tUser 0\t25\t--X-----\t--------\t--------\t--------\n"
              "2\tUser 1\t25\t--X-----\t--------\t--------\t--------\n"
              "3\tUser 2\t25\tX-X-----\t-------X\t--------\t--------\n");
    EXPECT_EQ(r.err, "ufedit: 3 of 8 users selected, 3 changed, not written (dry run)\n");
    struct stat after {};
    ASSERT_EQ(stat("USERS.BBS", &after), 0);
    EXPECT_EQ(read_file("USERS.BBS"), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The modification time can be set back by a program, but doing so updates the change time, so
    // both are compared.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_FALSE(file_exists("USERS.BBS.journal"));
    // Covers a write that was made and then undone, which the bytes alone would not show.
    EXPECT_EQ(file_op_count(FileOpKind::pwrite) + file_op_count(FileOpKind::write), 0);
    ASSERT_FALSE(file_ops(FileOpKind::stream_fd).empty());
    EXPECT_EQ(file_ops(FileOpKind::stream_fd)[0].mode, "rb") << "a dry run opens the board for reading only";
}

// Names as another program may leave them: control bytes, code page 437's upper half, a length
// byte past the 35 characters held, and a negative one.
std::vector<Bytes> hostile_board()
{
    // The first four names are left empty here and filled in byte by byte below. Byte 0 of a
    // record is the name's length and the text starts at byte 1.
    std::vector<Bytes> records = {
        make_record("", 10, 0x01, 0, 0, 0x80, 3),    make_record("", -7, 0xFF, 0x0F, 0xF0, 0x00, 4),
        make_record("", 32000, 0, 0, 0, 0, 5),       make_record("", 0, 0x55, 0xAA, 0x01, 0x02, 6),
        make_record("Plain Name", 1, 0, 0, 0, 0, 7),
    };
    // The zero sits inside the counted length: code that treats the name as a C string would stop
    // there and lose the last two characters.
    const uint8_t controls[] = {'A', 0x01, 0x09, 0x0A, 0x0D, 0x1B, 0x00, 0x7F, 'Z'};
    records[0][0] = sizeof controls;
    std::memcpy(&records[0][1], controls, sizeof controls);
    const uint8_t upper[] = {0x81, 0xB3, 0xC4, 0xDB, 0xE1, 0xFF};
    records[1][0] = sizeof upper;
    std::memcpy(&records[1][1], upper, sizeof upper);
    records[2][0] = 40;  // past the 35 held
    // Letters run on through byte 40, past the name's field, so a reader that believed the length
    // would show five too many. The expected list ends at the 35th letter, an "i" from the second
    // round of the alphabet.
    for (int k = 1; k <= 40; ++k) records[2][std::size_t(k)] = uint8_t('a' + (k - 1) % 26);
    // As a signed byte this is -112. The name must come out empty while the user's level and flags
    // are still listed.
    records[3][0] = 0x90;  // negative: no name
    return records;
}

// The same board is listed twice, once for a UTF-8 terminal and once in plain ASCII. Control bytes
// appear as the code page's glyphs in the first and as blanks or a similar character in the
// second, so a name cannot break a line or add a column.
TEST(BatchRun, ListShowsNamesAsTheScreenShowsThemNeverAControlByte)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(hostile_board()));
    const BatchResult utf8 = batch({"--all", "--list"}, true);
    EXPECT_EQ(utf8.status, BATCH_DONE) << utf8.err;
    EXPECT_EQ(utf8.out,
              "1\tA\xE2\x98\xBA\xE2\x97\x8B\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x90 "
              "\xE2\x8C\x82Z\t10\tX-------\t--------\t-"
              "-------\t-------X\n"
              "2\t\xC3\xBC\xE2\x94\x82\xE2\x94\x80\xE2\x96\x88\xC3\x9F\xC2\xA0\t-7\tXXXXXXXX\tXXXX----\t----"
              "XXXX\t-------"
              "-\n"
              "3\tabcdefghijklmnopqrstuvwxyzabcdefghi\t32000\t--------\t--------\t--------\t--------\n"
              "4\t\t0\tX-X-X-X-\t-X-X-X-X\tX-------\t-X------\n"
              "5\tPlain Name\t1\t--------\t--------\t--------\t--------\n");
    EXPECT_EQ(utf8.err, "ufedit: 5 of 5 users selected\n");
    const BatchResult ascii = batch({"--all", "--list"}, false);
    EXPECT_EQ(ascii.status, BATCH_DONE);
    EXPECT_EQ(ascii.out,
              "1\tA    <  Z\t10\tX-------\t--------\t--------\t-------X\n"
              "2\tu|-+  \t-7\tXXXXXXXX\tXXXX----\t----XXXX\t--------\n"
              "3\tabcdefghijklmnopqrstuvwxyzabcdefghi\t32000\t--------\t--------\t--------\t--------\n"
              "4\t\t0\tX-X-X-X-\t-X-X-X-X\tX-------\t-X------\n"
              "5\tPlain Name\t1\t--------\t--------\t--------\t--------\n");
    for (const std::string* out : {&utf8.out, &ascii.out}) {
        int tabs = 0, lines = 0;
        for (char ch : *out) {
            tabs += ch == '\t';
            lines += ch == '\n';
            // The cast matters: where char is signed, the UTF-8 bytes from 0x80 up would be
            // negative and pass for control bytes.
            EXPECT_FALSE(uint8_t(ch) < 0x20 && ch != '\t' && ch != '\n') << "control byte " << int(ch);
        }
        // Six tabs separate number, name, level and four flag groups. The 0x09 in the first user's
        // name would raise the count if it came through.
        EXPECT_EQ(tabs, 6 * lines) << "seven fields a line";
    }
}

TEST(BatchRun, ListAloneWorksOnABoardThatMayOnlyBeRead)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    // Takes the write permission from everyone, the owner included, so the list can succeed just
    // by opening the file for reading.
    ASSERT_EQ(chmod("USERS.BBS", 0444), 0);
    const BatchResult r = batch({"--level", "20-", "--list"});
    EXPECT_EQ(r.status, BATCH_DONE) << r.err;
    EXPECT_EQ(r.out,
              "3\tUser 2\t20\tX-------\t-------X\t--------\t--------\n"
              "4\tUser 3\t21\t--------\t--------\t--------\t--------\n"
              "7\tUser 6\t32000\t--X-----\t--------\t--------\t--------\n");
    ASSERT_FALSE(file_ops(FileOpKind::stream_fd).empty());
    EXPECT_EQ(file_ops(FileOpKind::stream_fd)[0].mode, "rb");
    EXPECT_EQ(file_op_count(FileOpKind::lock), 0) << "a list takes no lock and no part in the share";
    // A change on it asks for writing, which only a user who may write gets.
    if (geteuid() != 0) {
        const BatchResult change = batch({"--all", "--set", "A1"});
        EXPECT_EQ(change.status, BATCH_FILE_ERROR);
        EXPECT_EQ(change.err, "ufedit: error 101: cannot open USERS.BBS in " + dir.path +
                                  " for reading and writing: Permission denied\n");
    }
}

struct FileErrorCase {
    const char* name;
    std::vector<std::string> args;
    Bytes users;      // empty: no USERS.BBS
    Bytes flags;      // empty: no FLAGS.BBS
    const char* err;  // "@": the folder
};

void PrintTo(const FileErrorCase& c, std::ostream* os) { *os << c.name; }

// Makes a file of a chosen size where the content does not matter, for the cases that turn on
// length.
Bytes bytes_of(std::size_t count, uint8_t value = 0) { return Bytes(count, value); }

class BatchFileErrors : public testing::TestWithParam<FileErrorCase> {};

TEST_P(BatchFileErrors, ExitThreeExplainedAsTheEditorExplainsThem)
{
    const FileErrorCase& c = GetParam();
    BoardDir dir;
    if (!c.users.empty()) write_file("USERS.BBS", c.users);
    if (!c.flags.empty()) write_file("FLAGS.BBS", c.flags);
    const BatchResult r = batch(c.args);
    std::string err = c.err;
    // The folder is made anew for each test, so its path is not known when the table is written
    // and takes the place of the marker here.
    for (std::size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, dir.path);
    EXPECT_EQ(r.status, BATCH_FILE_ERROR);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, "");
    // The failed run must leave the user file as it was given.
    EXPECT_EQ(read_file("USERS.BBS"), c.users);
}

// The sizes decide the last two cases. 100 bytes are less than one record of 158. The names file
// needs 32 names of 31 bytes, 992 in all; 500 bytes hold 16 whole names (496) and a rest of 4,
// hence "16 of 32".
const FileErrorCase FILE_ERROR_CASES[] = {
    {"no_users_bbs",
     {"--all", "--set", "A1"},
     {},
     {},
     "ufedit: error 101: cannot open USERS.BBS in @ for reading and writing: No such file or directory\n"},
    {"no_users_bbs_to_list",
     {"--all", "--list"},
     {},
     {},
     "ufedit: error 101: cannot open USERS.BBS in @ for reading: No such file or directory\n"},
    {"no_whole_record",
     {"--all", "--list"},
     bytes_of(100, 7),
     {},
     "ufedit: error 104: USERS.BBS in @ holds no whole user record: it has 100 bytes, and a record takes "
     "158\n"},
    {"short_flags_bbs",
     {"--flag", "Door Games", "--list"},
     join_records(records_of(BOARD, 40)),
     bytes_of(500),
     "ufedit: error 106: FLAGS.BBS in @ holds fewer than 32 flag names: 16 of 32 names read: the file is "
     "shorter "
     "than 992 bytes\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, BatchFileErrors, testing::ValuesIn(FILE_ERROR_CASES),
                         [](const testing::TestParamInfo<FileErrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(BatchRun, FailedWriteIsErrorOneHundredEight)
{
    BoardDir dir;
    const Bytes board = join_records(records_of(BOARD, 40));
    write_file("USERS.BBS", board);
    // The first write is the journal's: nothing is written, the file stays as it was.
    fail_file_op(FileOpKind::pwrite, 1, ENOSPC);
    // Level 3 differs from every level on the board, so all eight users need writing and the run
    // is sure to reach the journal.
    BatchResult r = batch({"--all", "--security", "3"});
    EXPECT_EQ(r.status, BATCH_FILE_ERROR);
    EXPECT_EQ(r.err, "ufedit: USERS.BBS not written: USERS.BBS.journal: disk full\n");
    EXPECT_EQ(read_file("USERS.BBS"), board);
    // The one before the last is the records' (the last empties the journal): a failed write of
    // USERS.BBS itself. The writes of a whole run are counted on a copy first.
    reset_file_io();
    ASSERT_EQ(batch({"--all", "--security", "3"}).status, BATCH_DONE);
    const int writes = file_op_count(FileOpKind::pwrite);
    // Guards the arithmetic below: with fewer writes, the one before the last might not be the
    // records'.
    ASSERT_GE(writes, 3);
    // The counting run left every user at level 3. Without the old bytes the next run would find
    // nothing to change and never reach the write that is to fail.
    write_file("USERS.BBS", board);
    reset_file_io();
    fail_file_op(FileOpKind::pwrite, writes - 1, EIO);
    r = batch({"--all", "--security", "3"});
    EXPECT_EQ(r.status, BATCH_FILE_ERROR);
    // Only the start is compared, since the system's text for the error follows and is looked for
    // on the next line.
    EXPECT_EQ(r.err.rfind("ufedit: error 108: cannot write USERS.BBS in " + dir.path, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
}

// Between the load and the write, another program puts a new user in record 2 and changes other
// bytes and flags of record 0; and the next run finds record 2's user again.
const char* other_writer_path = nullptr;

// Hooked in before file operations, it plays the other program at the first pread it sees.
// Clearing the path makes it act once; if a step fails, the path stays set, and the test's
// assertion then shows that the scene was not set up.
void other_program_writes(FileOpKind kind)
{
    if (kind != FileOpKind::pread || other_writer_path == nullptr) return;
    const int fd = open(other_writer_path, O_RDWR);
    if (fd < 0) return;
    const Bytes newcomer = make_record("Someone Else", 12, 0x00, 0, 0, 0, 99);
    const uint8_t spare[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    const uint8_t b_flags = 0x3C;
    bool done = pwrite(fd, newcomer.data(), R, 2 * R) == ssize_t(R);
    // Bytes 140 to 143 lie in record 0 but outside the flags and the level, so the run under test
    // has no reason to touch them.
    done = done && pwrite(fd, spare, 4, 0 * R + 140) == 4;
    done = done && pwrite(fd, &b_flags, 1, 0 * R + FLAG_BYTES_OFFSET + 1) == 1;
    close(fd);
    if (done) other_writer_path = nullptr;
}

TEST(BatchRun, AnotherUserThereNowIsStatusFourTheRestWritten)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    const std::string path = dir.path + "/USERS.BBS";
    Bytes expected = read_file("USERS.BBS");
    // Sets the hook off. The pointer refers to the local string's buffer, so that string must live
    // until the run is over.
    other_writer_path = path.c_str();
    file_io_log.before_op = other_program_writes;
    const BatchResult r = batch({"--level", "10-20", "--set", "A3", "--security", "25"});
    // Removed before the file is read back, so that later operations go through without the other
    // program.
    file_io_log.before_op = nullptr;
    ASSERT_EQ(other_writer_path, nullptr) << "the other program wrote";
    EXPECT_EQ(r.status, BATCH_NOT_ALL_WRITTEN);
    // Users 0 to 2 are selected and changed in memory, but record 2 now belongs to someone else,
    // so two are written and one is reported with its reason.
    EXPECT_EQ(r.err,
              "ufedit: 3 of 8 users selected, 3 changed, 2 written, 1 not written:\n"
              "ufedit:   another user there now: 1\n");
    // The other program's bytes and flags kept beside the run's own; its new user left alone.
    const Bytes newcomer = make_record("Someone Else", 12, 0x00, 0, 0, 0, 99);
    std::copy(newcomer.begin(), newcomer.end(), expected.begin() + 2 * R);
    for (std::size_t k = 140; k < 144; ++k) expected[k] = 0xA5;
    // Record 0 shows both writers side by side: 0x04 and level 25 come from this run, 0x3C in the
    // second flag byte from the other program. Writing back the whole loaded record would have
    // lost the latter.
    expected = with_fields(expected, {{0, 0x04, 0x3C, 0, 0, 25}, {1, 0x04, 0, 0, 0, 25}});
    EXPECT_EQ(read_file("USERS.BBS"), expected);
}

// Rule 5: a write that fails on USERS.BBS half way takes out what it put in and says "not
// written"; the operator's retry then adds +5 once, not twice.
TEST(BatchRun, RetryAfterAFailedWriteAddsOnce)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    // The journal's entries, its head, then the records (one write: the users lie side by side).
    fail_file_op(FileOpKind::pwrite, 3, EIO);
    BatchResult r = batch({"--all", "--security", "+5"});
    EXPECT_EQ(r.status, BATCH_FILE_ERROR);
    EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
    // Clears the planned failure, so that the retry meets a working disk.
    reset_file_io();
    r = batch({"--all", "--security", "+5"});
    EXPECT_EQ(r.status, BATCH_DONE) << r.err;
    // User 6 is at 32000 already and cannot rise, so eight are selected and seven change.
    EXPECT_EQ(r.err, "ufedit: 8 of 8 users selected, 7 changed, written\n");
    const Bytes now = read_file("USERS.BBS");
    // User 0 began at 10 and user 1 at 15, so a single +5 gives 15 and 20, and a second one would
    // show as 20 and 25. Both fit in the level's low byte, so that byte is enough to compare.
    EXPECT_EQ(now[0 * R + SECURITY_OFFSET], 15) << "the first +5 was finished, then another added";
    EXPECT_EQ(now[1 * R + SECURITY_OFFSET], 20);
}

// Rule 9: a short write of USERS.BBS says so, not the text of an error nothing set.
TEST(BatchRun, ShortWriteOfUsersBbsSaysSo)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    // The third write is the records' one again, after the journal's entries and its head. This
    // time it comes back short and not with an error.
    shorten_file_op(FileOpKind::pwrite, 3, 7);
    const BatchResult r = batch({"--all", "--security", "7"});
    EXPECT_EQ(r.status, BATCH_FILE_ERROR);
    EXPECT_NE(r.err.find("a short write"), std::string::npos) << r.err;
    // "No such file" is the text of ENOENT, which could be left in errno by an earlier call that
    // has nothing to do with this write.
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

// Rule 9: a list that cannot be written after a complete write is said, but the run is no
// fatal error: a retry would change the users again.
TEST(BatchRun, ListToAFullDeviceAfterAWriteIsNoFatalError)
{
    // On Linux this device accepts an open, but writes to it fail with ENOSPC. Since stdio buffers
    // its output, the failure may show no earlier than a flush.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    std::FILE* err = std::tmpfile();
    // Called directly, because the batch helper supplies an output stream of its own.
    const int status = run_batch({"--level", "10-20", "--security", "+5", "--list"}, true, full, err);
    const std::string said = read_back(err);
    std::fclose(err);
    std::fclose(full);
    EXPECT_EQ(status, BATCH_DONE) << said;
    EXPECT_NE(said.find("cannot write the list"), std::string::npos) << said;
    EXPECT_NE(said.find("the changes were written"), std::string::npos) << said;
    // User 0 went from 10 to 15, so the changes reached the file although the list did not.
    EXPECT_EQ(read_file("USERS.BBS")[0 * R + SECURITY_OFFSET], 15);
}

// Rule 3: a run that finds a hot journal while the board holds one of its records' locks keeps
// that entry in the journal and says so on a line of its own; its summary and status speak of
// its own selection.
TEST(BatchRun, ReplaysLeftoversAreNotTheRunsOwn)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records(records_of(BOARD, 40)));
    const Bytes records = read_file("USERS.BBS");
    {
        // The journal is tied to one particular file by device and inode, so these are taken from
        // the real USERS.BBS. With other values the entry would belong to a different file.
        const int fd = open("USERS.BBS", O_RDONLY);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        close(fd);
        FioFileState users_file;
        users_file.device = st.st_dev;
        users_file.inode = st.st_ino;
        users_file.owner = st.st_uid;
        users_file.group = st.st_gid;
        // Keeps the permission bits and drops the file type that st_mode also carries.
        users_file.mode = st.st_mode & 07777;
        JournalFile journal = open_journal_file(true, users_file);
        ASSERT_EQ(journal.trust, JournalTrust::trusted);
        // One entry for user 5 that raises the level from -3 to 555. The name hash comes from the
        // record itself so that the entry fits the user there, and old and new flags are equal,
        // which leaves the level as the one difference.
        JournalEntry e;
        e.index = 5;
        e.name_hash = name_hash(records.data() + 5 * R);
        e.touch.level = 1;
        std::memcpy(e.old_flags, records.data() + 5 * R + FLAG_BYTES_OFFSET, 4);
        std::memcpy(e.new_flags, e.old_flags, 4);
        e.old_level = -3;
        e.new_level = 555;
        // Leaves the journal filled while USERS.BBS is still old, the state of a Write Users that
        // stopped before its records were written.
        ASSERT_TRUE(write_journal(journal, users_file.device, users_file.inode, &e, 1));
        close_journal_file(journal);
    }
    const int lock = open("USERS.BBS", O_RDWR);
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    held.l_start = 5 * long(R);
    held.l_len = long(R);
    // A lock of this kind belongs to the open file description, so it stands against the run's own
    // descriptors although they are in the same process. Ordinary fcntl locks are held per
    // process: they would not conflict here, and closing any descriptor of the file would drop
    // them.
    ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &held), 0);
    const BatchResult r = batch({"--name", "User 1", "--security", "77"});
    // Closing the one descriptor that refers to this open file also gives up its lock.
    close(lock);
    EXPECT_EQ(r.status, BATCH_DONE) << r.err;
    // The three lines on the replay come first. The summary after them counts just user 1, and the
    // status is the normal one although an entry was left over.
    EXPECT_EQ(r.err,
              "ufedit: an unfinished Write Users was redone first\n"
              "ufedit: USERS.BBS.journal keeps 1 user for the next write:\n"
              "ufedit:   locked elsewhere: 1\n"
              "ufedit: 1 of 8 users selected, 1 changed, written\n");
    EXPECT_EQ(read_file("USERS.BBS")[1 * R + SECURITY_OFFSET], 77);
    // The lock gone, the next run writes the journal's user.
    const BatchResult next = batch({"--name", "User 1", "--list"});
    EXPECT_EQ(next.status, BATCH_DONE) << next.err;
    // User 2 is at level 20 already, so this run has no change of its own to make.
    const BatchResult again = batch({"--name", "User 2", "--security", "20"});
    EXPECT_EQ(again.status, BATCH_DONE) << again.err;
    const Bytes now = read_file("USERS.BBS");
    // Puts the two bytes together, low byte first: 0x2B and 0x02 give 0x022B, which is 555. That
    // level was in no command, so it can come only from the journal.
    EXPECT_EQ(int16_t(uint16_t(now[5 * R + SECURITY_OFFSET] | (now[5 * R + SECURITY_OFFSET + 1] << 8))), 555);
}

}  // namespace
