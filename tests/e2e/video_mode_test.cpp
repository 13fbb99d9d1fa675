// The unusable-mode path: without a terminal the program can work in, it says
// so on standard output and stops before anything is opened or drawn.
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

const std::string MESSAGE = "FATAL ERROR - Invalid vidoe mode";

TEST(E2eVideoMode, StdoutNotATerminal)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 3));
    PipedRun run;
    ASSERT_TRUE(run_piped({UFEDIT_BINARY}, dir.path, run));
    EXPECT_EQ(run.out, MESSAGE) << "exactly the line, with no line break";
    EXPECT_EQ(run.exit_code, 1) << "stderr: " << run.err;
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS"))) << "nothing is opened before the mode is checked";
}

// With the output on a terminal, the line reaches the terminal and nothing else does.
TEST(E2eVideoMode, TerminalThatCannotBeUsed)
{
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string term;
    };
    const Case cases[] = {
        {"standard input not a terminal", {"/bin/sh", "-c", "exec \"$0\" </dev/null", UFEDIT_BINARY},
         "xterm-256color"},
        {"a terminal without cursor addressing", {UFEDIT_BINARY}, "dumb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(make_board(dir.path, 3));
        PtyTerminal t;
        SpawnOptions o;
        o.argv = c.argv;
        o.cwd = dir.path;
        o.term = c.term;
        ASSERT_TRUE(spawn(t, o));
        ASSERT_TRUE(wait_exit(t));
        EXPECT_EQ(t.exit_code, 1);
        EXPECT_EQ(t.raw, MESSAGE) << "no window is ever drawn";
        EXPECT_FALSE(t.last_alt_frame.has_value());
        EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));
    }
}

}  // namespace
}  // namespace e2e
