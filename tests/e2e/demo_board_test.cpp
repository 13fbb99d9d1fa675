// The demo-board generator: boards that the editor can be tried out on.
#include <cstdint>
#include <set>
#include <string>

#include "e2e/session.hpp"

namespace e2e {
namespace {

// Checks the demo-board generator by what it writes and by how the editor shows it. The board
// helper makes USERS.BBS in a temporary folder and returns its bytes, which the tests compare
// between seeds or take apart record by record. Flag names come from running the generator binary
// directly; the editor is then started on the same folder and must show those names and leave the
// file unchanged. The last test feeds the generator bad arguments.
constexpr size_t RECORD = 158;

// Returns an empty string when the board cannot be made, so callers check the size before they
// look at the content.
std::string board(const TempDir& dir, int count, unsigned seed)
{
    std::string path = dir.file("USERS.BBS");
    if (!make_board(dir.path, count, seed)) return {};
    return read_file(path);
}

TEST(E2eDemoBoard, SameSeedGivesTheSameBoardAndAnotherSeedAnother)
{
    TempDir a, b, c;
    std::string first = board(a, 50, 7);
    ASSERT_EQ(first.size(), 50 * RECORD);
    EXPECT_EQ(board(b, 50, 7), first);
    std::string other = board(c, 50, 8);
    // Without this check a failed second board, being empty, would pass as different from the
    // first.
    ASSERT_EQ(other.size(), 50 * RECORD);
    EXPECT_NE(other, first);
}

TEST(E2eDemoBoard, RecordsHoldWhatTheEditorReads)
{
    TempDir dir;
    std::string data = board(dir, 300, 1);
    ASSERT_EQ(data.size(), 300 * RECORD);
    std::set<int> levels;
    std::set<uint32_t> flag_sets;
    int long_names = 0;
    for (size_t i = 0; i < 300; ++i) {
        const auto* rec = reinterpret_cast<const unsigned char*>(data.data() + i * RECORD);
        int length = rec[0];
        ASSERT_GE(length, 1) << "record " << i;
        ASSERT_LE(length, 35) << "record " << i;
        for (int k = 1; k <= length; ++k)
            ASSERT_TRUE(rec[k] >= 32 && rec[k] < 127) << "record " << i << " name byte " << k;
        // The name field is bytes 1 to 35 after the length byte; a name of 10 must leave bytes 11
        // to 35 zero.
        for (int k = length + 1; k <= 35; ++k) ASSERT_EQ(rec[k], 0) << "record " << i << " after the name";
        if (length > 27) ++long_names;
        // Low byte first: 32000 is 0x7D00, stored as 00 7D. The cast to int16_t turns a set top
        // bit into a negative level, which the range check below then catches.
        levels.insert(int16_t(uint16_t(rec[132] | (rec[133] << 8))));
        flag_sets.insert(uint32_t(rec[120]) | uint32_t(rec[121]) << 8 | uint32_t(rec[122]) << 16 |
                         uint32_t(rec[123]) << 24);
        // Bytes 36 to 119, between the name field and the flag bytes at 120.
        std::string opaque(reinterpret_cast<const char*>(rec) + 36, 84);
        EXPECT_NE(opaque, std::string(84, '\0')) << "record " << i << " carries other data";
    }
    EXPECT_GT(long_names, 0) << "some names are longer than the 27 the list shows";
    for (int level : {0, 5, 10, 20, 50, 100, 255, 1000, 32000}) EXPECT_EQ(levels.count(level), 1u) << level;
    for (int level : levels) EXPECT_TRUE(level >= 0 && level <= 32000) << level;
    EXPECT_GT(flag_sets.size(), 20u) << "flags vary from user to user";
}

// The flag names of the demo board: 32 slots of 31 bytes, each a name of printable characters
// ended by zeros, most of them in use; the editor shows them as they are.
TEST(E2eDemoBoard, FlagNamesFileHoldsRealisticNames)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    PipedRun run;
    ASSERT_TRUE(run_piped({DEMO_BOARD_BINARY, "--flag-names", dir.file("FLAGS.BBS")}, dir.path, run));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string data = read_file(dir.file("FLAGS.BBS"));
    ASSERT_EQ(data.size(), 32u * 31u);
    std::set<std::string> names;
    for (size_t slot = 0; slot < 32; ++slot) {
        // Reads up to the first zero byte. A slot filled without a zero would run on into the next
        // one and come out longer than 30, which the next check refuses.
        std::string name(data.c_str() + slot * 31);
        ASSERT_LE(name.size(), 30u) << "slot " << slot;
        for (char ch : name) ASSERT_TRUE(ch >= 32 && ch < 127) << "slot " << slot;
        EXPECT_EQ(data.substr(slot * 31 + name.size(), 31 - name.size()), std::string(31 - name.size(), '\0'))
            << "slot " << slot << " ends in zeros";
        // The set keeps a repeated name once, so the count below is of distinct names.
        if (!name.empty()) names.insert(name);
    }
    EXPECT_GE(names.size(), 24u) << "most flags have a name, each its own";

    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_text(t, 19, 4, "A1   " + std::string(data.c_str())));
    // A4 is slot 3, three rows below A1, and its name starts at byte 93. Five columns of label and
    // ten of name are read, so the match needs a name of exactly ten characters.
    EXPECT_EQ(text_at(frame(t), 22, 4, 5 + 10), "A4   " + std::string(data.c_str() + 3 * 31));
    EXPECT_FALSE(contains(frame(t), "FLAGS.BBS Updated")) << "the file is used as it is";
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), data);
}

TEST(E2eDemoBoard, RefusesBadArguments)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {{{}},
                          {{"x"}},
                          {{"x", "-1"}},
                          {{"x", "12abc"}},
                          {{"x", "5", "seed"}},
                          {{"x", "5", "1", "2"}},
                          {{"--flag-names"}},
                          {{"--flag-names", "x", "y"}}};
    for (const auto& c : cases) {
        std::vector<std::string> argv = {DEMO_BOARD_BINARY};
        // "x" becomes an output path inside the temporary folder, so the check at the end can tell
        // whether a refused run still created the file.
        for (const auto& a : c.args) argv.push_back(a == "x" ? dir.file("OUT.BBS") : a);
        PipedRun run;
        ASSERT_TRUE(run_piped(argv, dir.path, run));
        EXPECT_EQ(run.exit_code, 2) << argv.size() - 1 << " arguments";
        EXPECT_NE(run.err.find("usage"), std::string::npos);
        EXPECT_FALSE(file_exists(dir.file("OUT.BBS")));
    }
}

}  // namespace
}  // namespace e2e
