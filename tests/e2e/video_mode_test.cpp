// The unusable-mode path: without a terminal the program can work in, it says
// so on standard output and stops before anything is opened or drawn.
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// Runs the real program as a child process, on pipes or on a pseudo-terminal, where its terminal
// is one it must refuse. Each test makes a small board in a temporary folder, starts the program
// there, waits for it to end and compares the exit code and the exact text it wrote. Where
// FLAGS.BBS is looked for as well, its absence shows that the program stopped before it touched
// the board's files.
const std::string MESSAGE = "FATAL ERROR - Invalid vidoe mode";
const std::string WHY = "ufedit: needs a terminal that can address the cursor, 80x25 or larger: ";

TEST(E2eVideoMode, StdoutNotATerminal)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 3));
    PipedRun run;
    ASSERT_TRUE(run_piped({UFEDIT_BINARY}, dir.path, run));
    EXPECT_EQ(run.out, MESSAGE) << "exactly the line, with no line break";
    EXPECT_EQ(run.exit_code, 1) << "stderr: " << run.err;
    EXPECT_EQ(run.err, WHY + "standard input is not a terminal\n")
        << "on its own stream no line break comes first";
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS"))) << "nothing is opened before the mode is checked";
}

TEST(E2eVideoMode, OnlyStdoutNotATerminal)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 3));
    PtyTerminal t;
    SpawnOptions o;
    // The shell takes the argument after the script as $0, and exec puts the program in the
    // shell's place, so the exit code is the program's own. Only standard output is redirected;
    // standard input and standard error stay on the terminal.
    o.argv = {"/bin/sh", "-c", "exec \"$0\" >/dev/null", UFEDIT_BINARY};
    o.cwd = dir.path;
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 1);
    // The \r comes from the terminal's output processing; the piped run above sees a bare \n.
    EXPECT_EQ(t.raw, WHY + "standard output is not a terminal\r\n") << "standard error alone on the terminal";
}

// With the output on a terminal, the line reaches the terminal, then on a line of its own what
// is missing; no window is ever drawn.
TEST(E2eVideoMode, TerminalThatCannotBeUsed)
{
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        // Handed to the child as TERM. The unset case still names one, which env -u takes away
        // again before the program starts.
        std::string term;
        std::string why;
    };
    const Case cases[] = {
        {"standard input not a terminal",
         {"/bin/sh", "-c", "exec \"$0\" </dev/null", UFEDIT_BINARY},
         "xterm-256color",
         "standard input is not a terminal"},
        {"a terminal without cursor addressing",
         {UFEDIT_BINARY},
         "dumb",
         "TERM=dumb: a terminal that cannot address the cursor"},
        {"TERM unset", {"/usr/bin/env", "-u", "TERM", UFEDIT_BINARY}, "xterm-256color", "TERM is not set"},
        {"TERM unknown", {UFEDIT_BINARY}, "vt-nonesuch", "TERM=vt-nonesuch is not in the terminal database"},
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
        EXPECT_EQ(t.raw, MESSAGE + "\r\n" + WHY + c.why + "\r\n") << "no window is ever drawn";
        EXPECT_FALSE(t.last_alt_frame.has_value());
        EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));
    }
}

// A terminal description of its own that lacks cursor addressing (dumb is known by its name).
TEST(E2eVideoMode, TerminalDescriptionWithoutCursorAddressing)
{
    TempDir terminfo;
    std::FILE* f = std::fopen(terminfo.file("nocup.src").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // 80 columns by 25 lines meet the size the message asks for, so only the missing cursor
    // addressing is left to refuse. The doubled backslashes put \r and \n into the file as two
    // characters each, for tic to read.
    std::fputs("nocup|a printing terminal,\n\tcols#80, lines#25, bel=^G, cr=\\r, cud1=\\n,\n", f);
    std::fclose(f);
    PipedRun compiled;
    ASSERT_TRUE(run_piped({"tic", "-o", terminfo.path, terminfo.file("nocup.src")}, terminfo.path, compiled));
    // Without a compiled entry the program would stop over an unknown terminal instead, and the
    // check below would be about the wrong reason.
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;

    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 3));
    PtyTerminal t;
    SpawnOptions o;
    o.argv = {UFEDIT_BINARY};
    o.cwd = dir.path;
    o.term = "nocup";
    o.env = {{"TERMINFO", terminfo.path}};
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_EQ(t.raw, MESSAGE + "\r\n" + WHY + "TERM=nocup: the terminal cannot address the cursor\r\n");
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));
}

}  // namespace
}  // namespace e2e
