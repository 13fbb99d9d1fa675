// The real program's command line, run with pipes and no terminal at all.
#include <string>
#include <vector>

#include "e2e/session.hpp"

namespace e2e {
namespace {

// One row is one run of the program: standard output is only searched for a piece of text, while
// standard error must match to the last byte.
struct RunCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the board's folder
    int status;
    const char* out_has;  // "" : standard output stays empty
    const char* err;      // standard error exactly; "@" the board's folder
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase;
// a failing row is then printed by its name.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// A macro and not a constant, so that the compiler can join it to the literal before it in a row.
#define USAGE_TEXT                                                                      \
    "usage: ufedit [-r] [DIR] | ufedit -h | ufedit --help | ufedit --version\n"         \
    "       ufedit [DIR] SELECTION... [CHANGE...] [--list] [--dry-run]\n"               \
    "  SELECTION: --all | --flag F | --no-flag F | --level N|N-M|N-|-M | --name TEXT\n" \
    "  CHANGE:    --set F[,F...] | --reset F[,F...] | --security N|+N|-N\n"

// Rows with status 0 answer on standard output alone, rows with status 2 on standard error alone.
// Wrong arguments bring the usage text after the message; a folder that cannot be used does not.
const RunCase RUN_CASES[] = {
    {"help", {"--help"}, 0, "Exit status:", ""},
    {"short_help", {"-h"}, 0, "USERS.BBS", ""},
    {"version", {"--version"}, 0, "ufedit 1.0.0\n", ""},
    {"unknown_option", {"--frobnicate"}, 2, "", "ufedit: unknown option '--frobnicate'\n" USAGE_TEXT},
    {"bogus", {"--bogus"}, 2, "", "ufedit: unknown option '--bogus'\n" USAGE_TEXT},
    {"option_after_folder", {".", "-x"}, 2, "", "ufedit: unknown option '-x'\n" USAGE_TEXT},
    {"list_misspelt", {"--lsit"}, 2, "", "ufedit: unknown option '--lsit'\n" USAGE_TEXT},
    {"batch_misspelt", {"--all", "--lsit"}, 2, "", "ufedit: unknown option '--lsit'\n" USAGE_TEXT},
    {"two_folders", {"@", "@"}, 2, "", "ufedit: one folder at most: '@' and '@'\n" USAGE_TEXT},
    {"empty_folder", {""}, 2, "", "ufedit: an empty folder name\n" USAGE_TEXT},
    {"folder_not_there", {"@/nowhere"}, 2, "", "ufedit: @/nowhere: No such file or directory\n"},
    {"a_file_for_a_folder", {"@/USERS.BBS"}, 2, "", "ufedit: @/USERS.BBS: Not a directory\n"},
};

// Replaces each '@', so "@/nowhere" with folder /tmp/b gives "/tmp/b/nowhere". The search starts
// again at the front every time, so the folder must hold no '@' itself.
std::string with_folder(std::string text, const std::string& folder)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
    return text;
}

class E2eCommandLine : public testing::TestWithParam<RunCase> {};

TEST_P(E2eCommandLine, AnswersWithoutATerminalAndTouchesNoFile)
{
    const RunCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 3));
    std::string users = read_file(dir.file("USERS.BBS"));
    std::vector<std::string> argv = {UFEDIT_BINARY};
    for (const auto& a : c.args) argv.push_back(with_folder(a, dir.path));
    PipedRun run;
    ASSERT_TRUE(run_piped(argv, dir.path, run));
    EXPECT_EQ(run.exit_code, c.status) << run.err;
    // An empty text is found in any string, so a row expecting silence needs its own comparison.
    if (*c.out_has == '\0') EXPECT_EQ(run.out, "");
    else EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no terminal sequence";
    // rfind with position 0 matches only at the very start of the output.
    EXPECT_NE(run.out.rfind("FATAL ERROR", 0), 0u) << "no terminal was looked for";
    EXPECT_EQ(run.err, with_folder(c.err, dir.path));
    // The full-screen start makes this file, as the next test shows, so its absence means the
    // editor never opened the board.
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users);
}

// The row's name becomes part of the test's name: keep it unique, with letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, E2eCommandLine, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

// ufedit DIR works on the board in DIR as if started there.
TEST(E2eCommandLineFolder, WorksOnTheBoardInTheFolderGiven)
{
    TempDir dir, elsewhere;
    ASSERT_TRUE(make_board(dir.path, 20));
    PtyTerminal t;
    SpawnOptions o;
    o.argv = {UFEDIT_BINARY, dir.path};
    // Started away from the board, so a run that ignored its argument would leave FLAGS.BBS here.
    o.cwd = elsewhere.path;
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_contains(t, "System Operator"));
    // Waiting for this message puts the file's creation before the quit and the checks below.
    ASSERT_TRUE(wait_text(t, 19, 47, "FLAGS.BBS Updated"));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_TRUE(file_exists(dir.file("FLAGS.BBS")));
    EXPECT_FALSE(file_exists(elsewhere.file("FLAGS.BBS")));
}

}  // namespace
}  // namespace e2e
