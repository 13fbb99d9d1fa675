// The command line: what each set of arguments prints and ends with, before anything touches the
// terminal or a board file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "data/disk/files.hpp"
#include "kit/process.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

// Reads a stream back from its start after the program has written to it. The rewind is also what
// C asks for between writing and reading on one stream. The byte is held in an int so that EOF
// stays distinct from a byte of 0xFF.
std::string read_back(std::FILE* f)
{
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    return text;
}

struct Outcome {
    std::string out, err;
    int status = 0;
};

// Parses the arguments and carries them out with two temporary files in place of standard output
// and standard error. The arguments leave out the program's name, so an empty list is a bare
// start. What the line changes in the process, its working folder and file_mode, stays changed
// afterwards; callers that care must put it back.
Outcome apply(const std::vector<std::string>& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outcome o;
    o.status = apply_command_line(parse_command_line(args), out, err);
    o.out = read_back(out);
    o.err = read_back(err);
    std::fclose(out);
    std::fclose(err);
    return o;
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    int status;             // -1: the editor starts
    const char* out_start;  // what standard output starts with ("" : nothing at all)
    const char* err;        // standard error exactly
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

// Compared with the whole of standard error, so each space and the last newline count.
const char USAGE[] =
    "usage: ufedit [-r] [DIR] | ufedit -h | ufedit --help | ufedit --version\n"
    "       ufedit [DIR] SELECTION... [CHANGE...] [--list] [--dry-run]\n"
    "  SELECTION: --all | --flag F | --no-flag F | --level N|N-M|N-|-M | --name TEXT\n"
    "  CHANGE:    --set F[,F...] | --reset F[,F...] | --security N|+N|-N\n";

// Two rows fix an order of precedence: help with a folder that is not there still ends with 0,
// while help beside a bad option ends with 2. The USERS.BBS row relies on the file the test writes
// into the current folder, where the name leads to a file and not to a folder.
const ArgsCase ARGS_CASES[] = {
    {"no_arguments", {}, -1, "", ""},
    {"short_help", {"-h"}, 0, "ufedit - the Halvorne User Flag Editor\n", ""},
    {"long_help", {"--help"}, 0, "ufedit - the Halvorne User Flag Editor\n", ""},
    {"help_wins_over_a_folder", {"somewhere", "--help"}, 0, "ufedit - the Halvorne User Flag Editor\n", ""},
    {"version", {"--version"}, 0, "ufedit 1.0.0\n", ""},
    {"unknown_long_option", {"--helpme"}, 2, "", USAGE},
    {"unknown_short_option", {"-x"}, 2, "", USAGE},
    {"single_dash_V", {"-V"}, 2, "", USAGE},
    {"bad_option_beside_help", {"-h", "-q"}, 2, "", USAGE},
    {"two_folders", {"a", "b"}, 2, "", USAGE},
    {"empty_folder_name", {""}, 2, "", USAGE},
    {"folder_that_is_not_there",
     {"/nonexistent/board"},
     2,
     "",
     "ufedit: /nonexistent/board: No such file or directory\n"},
    {"folder_after_double_dash_is_a_folder", {"--", "-h"}, 2, "", "ufedit: -h: No such file or directory\n"},
    {"a_file_as_folder", {"USERS.BBS"}, 2, "", "ufedit: USERS.BBS: Not a directory\n"},
};

class CommandLineArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineArgs, PrintsAndEndsAsAskedWithoutTouchingTerminalOrBoard)
{
    const ArgsCase& c = GetParam();
    BoardDir dir;
    write_file("USERS.BBS", join_records({make_record("Ann Arbor", 10, 0x01)}));
    Bytes before = read_file("USERS.BBS");
    // Cleared first, so that the terminal checks at the end speak of this run alone.
    scripted = {};
    Outcome o = apply(c.args);
    EXPECT_EQ(o.status, c.status);
    // An empty out_start needs a case of its own, because each text starts with the empty string
    // and the prefix test below would pass whatever was printed. That test, rfind from position 0,
    // looks at the start of the text only.
    if (*c.out_start == '\0') EXPECT_EQ(o.out, "");
    else EXPECT_EQ(o.out.rfind(c.out_start, 0), 0u) << o.out;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(working_folder(), dir.path) << "the folder changes only for ufedit DIR";
    EXPECT_EQ(read_file("USERS.BBS"), before);
    EXPECT_FALSE(file_exists("FLAGS.BBS"));
    EXPECT_FALSE(scripted.open) << "the terminal is not touched";
    EXPECT_EQ(scripted.presents, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineArgs, testing::ValuesIn(ARGS_CASES),
                         [](const testing::TestParamInfo<ArgsCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(CommandLine, FolderArgumentWorksAsIfStartedThere)
{
    BoardDir dir;
    ASSERT_EQ(mkdir("board", 0755), 0);
    // A relative name, a full path, and a path with a leading dot and a trailing slash must all
    // end in the same folder.
    for (const std::string& arg : {std::string("board"), dir.path + "/board", std::string("./board/")}) {
        // The round before left the process inside board, where the relative names would lead
        // nowhere.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        Outcome o = apply({arg});
        EXPECT_EQ(o.status, -1) << arg;
        EXPECT_EQ(o.out + o.err, "") << arg;
        EXPECT_EQ(working_folder(), dir.path + "/board") << arg;
    }
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // Only parsed, not carried out: after the double dash the word is kept as the folder, and the
    // working folder stays as it is.
    CommandLine line = parse_command_line({"--", "board"});
    EXPECT_EQ(line.action, CommandLine::RUN);
    EXPECT_EQ(line.dir, "board");
}

// -r and --read-only, anywhere among the options, with or without a folder; after -- a folder.
TEST(CommandLine, ReadOnlyOption)
{
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
        bool read_only;
        const char* dir;
    } cases[] = {
        {{}, CommandLine::RUN, false, ""},
        {{"-r"}, CommandLine::RUN, true, ""},
        {{"--read-only"}, CommandLine::RUN, true, ""},
        {{"-r", "board"}, CommandLine::RUN, true, "board"},
        {{"board", "--read-only"}, CommandLine::RUN, true, "board"},
        {{"-r", "-r"}, CommandLine::RUN, true, ""},
        {{"--", "-r"}, CommandLine::RUN, false, "-r"},
        {{"-r", "--help"}, CommandLine::HELP, false, ""},
        {{"--read"}, CommandLine::USAGE_ERROR, false, ""},
        {{"-ro"}, CommandLine::USAGE_ERROR, false, ""},
    };
    // The rows show that the option may be repeated, but neither shortened to --read nor run
    // together with another letter as in -ro.
    for (const Case& c : cases) {
        std::string what;
        // Labels a failure with the arguments in brackets, such as [-r][board]; a row without
        // arguments has an empty label.
        for (const std::string& a : c.args) what += "[" + a + "]";
        SCOPED_TRACE(what);
        const CommandLine line = parse_command_line(c.args);
        EXPECT_EQ(line.action, c.action);
        // The mode and folder given in the help and usage error rows are fillers; they are
        // compared only when the editor would run.
        if (c.action != CommandLine::RUN) continue;
        EXPECT_EQ(line.read_only, c.read_only);
        EXPECT_EQ(line.dir, c.dir);
    }
    // Carrying the line out takes the mode for the run.
    BoardDir dir;
    EXPECT_EQ(apply({"-r"}).status, -1);
    EXPECT_TRUE(file_mode.read_only);
    // The run without the option comes second on purpose: it shows that the mode is set to false
    // again, not merely left alone, since file_mode outlives a single call.
    EXPECT_EQ(apply({}).status, -1);
    EXPECT_FALSE(file_mode.read_only);
}

TEST(CommandLine, HelpNamesFilesKeysAndStatuses)
{
    std::string help = help_text();
    // The blanks inside some parts matter: "F1 " does not match F10, and "  0  " looks for the
    // number standing alone as in a table of statuses.
    for (const char* part : {"usage: ufedit [-r] [DIR]",
                             "USERS.BBS",
                             "FLAGS.BBS",
                             "Ctrl+L",
                             "Ctrl+Z",
                             "/ or F3 ",
                             "find a user by name",
                             "-r, --read-only",
                             "F1 ",
                             "Tab",
                             "Esc",
                             "Exit status:",
                             "  0  ",
                             "  1  ",
                             "  2  ",
                             "  3  ",
                             "  4  ",
                             "--level N|N-M|N-|-M",
                             "--dry-run",
                             "ufedit(1)"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // Walks the text from newline to newline. For "ab\ncd\n" it measures 2 from positions 0 to 2,
    // then 2 from 3 to 5, and stops when no newline is left. The length is in bytes and leaves out
    // the newline; text after the last newline would not be measured.
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << "a line fits a terminal of 80: " << help.substr(start, end - start);
}

}  // namespace
