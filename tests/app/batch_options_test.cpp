// The batch command line: every option, the level forms, labels and names, and each usage error
// with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/batch_options.hpp"

namespace {

// What was read, in one line: each part only when given.
std::string describe(const BatchOptions& o)
{
    std::string d;
    // Puts one space between parts and none before the first. The calls below fix the order of the
    // parts, so an expected text follows that order and not the command line's: "--all /bbs" reads
    // "dir=/bbs all".
    auto part = [&d](const std::string& text) { d += (d.empty() ? "" : " ") + text; };
    // A word already tied to a flag shows as its label, one with a negative flag as "?" and the
    // word itself. That lets a case tell a label read by the parser from a name still to be looked
    // up: "C1,Paid Subscriber" gives "C1,?Paid Subscriber".
    auto flags_of = [](const std::vector<FlagWord>& words) {
        std::string text;
        for (const FlagWord& w : words)
            text +=
                (text.empty() ? "" : ",") + (w.flag >= 0 ? std::string(flag_labels[w.flag]) : "?" + w.word);
        return text;
    };
    if (!o.dir.empty()) part("dir=" + o.dir);
    if (o.all) part("all");
    if (!o.flag_set.empty()) part("flag=" + flags_of(o.flag_set));
    if (!o.flag_clear.empty()) part("no-flag=" + flags_of(o.flag_clear));
    // Both ends are printed, so an open range shows the limit put in for the missing end: "32000-"
    // gives 32000..32767 and "-5" gives -32768..5. These limits lie outside the 0 to 32000 that
    // may be typed, so that levels stored outside it are selected too.
    for (const LevelRange& r : o.levels)
        part("level=" + std::to_string(r.low) + ".." + std::to_string(r.high));
    for (const std::string& n : o.names) part("name=[" + n + "]");
    if (!o.set.empty()) part("set=" + flags_of(o.set));
    if (!o.reset.empty()) part("reset=" + flags_of(o.reset));
    // to_string writes a minus but no plus, so the plus is added for a raise. The word "relative"
    // marks a change by an amount: "+5" reads "+5 relative", while "25" sets the level itself and
    // reads "25".
    if (o.security_given)
        part(std::string("security=") + (o.security.relative && o.security.number >= 0 ? "+" : "") +
             std::to_string(o.security.number) + (o.security.relative ? " relative" : ""));
    if (o.list) part("list");
    if (o.dry_run) part("dry-run");
    if (o.read_only) part("read-only");
    return d;
}

// One command line and what must come of it. Exactly one of `read` and `error` is set; the test
// looks at `error` to choose what it compares.
struct ParseCase {
    const char* name;
    // The words after the program's name, already split as a shell would pass them.
    std::vector<std::string> args;
    const char* read;   // describe() of the options read; null for a usage error
    const char* error;  // the usage error's line; null when none
};

// googletest finds this by the argument's type and prints the case's name in a failure; without it
// the struct would be shown as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Each name becomes part of a test's name, so it has to be unique and made of letters, digits and
// underscores. Values that begin with a dash are still values when their option wants one, as in
// "--security -5". Names given in UTF-8 are expected back as code page 437 bytes, so C3 BC becomes
// the single byte 81. Where a command line holds two errors, the one met first is expected.
const ParseCase PARSE_CASES[] = {
    // Every option, with its value as the next word and after '='.
    {"all", {"--all"}, "all", nullptr},
    {"folder_before", {"/bbs", "--all"}, "dir=/bbs all", nullptr},
    {"folder_after", {"--all", "/bbs"}, "dir=/bbs all", nullptr},
    {"folder_after_double_dash", {"--all", "--", "--list"}, "dir=--list all", nullptr},
    {"flag_label", {"--flag", "A1"}, "flag=A1", nullptr},
    {"flag_label_lower_case", {"--flag=d8"}, "flag=D8", nullptr},
    {"flag_label_trailing_blanks", {"--flag", "c4  "}, "flag=C4", nullptr},
    {"flag_by_name_left_for_flags_bbs", {"--flag", "Door Games "}, "flag=?Door Games", nullptr},
    {"no_flag", {"--no-flag", "b2", "--no-flag=B3"}, "no-flag=B2,B3", nullptr},
    {"not_a_label_is_a_name", {"--flag", "E1"}, "flag=?E1", nullptr},
    {"label_of_nine_is_a_name", {"--flag", "A9"}, "flag=?A9", nullptr},
    {"level_exact", {"--level", "10"}, "level=10..10", nullptr},
    {"level_range", {"--level", "10-20"}, "level=10..20", nullptr},
    {"level_at_least", {"--level=32000-"}, "level=32000..32767", nullptr},
    {"level_at_most", {"--level", "-5"}, "level=-32768..5", nullptr},
    {"level_zero", {"--level", "0"}, "level=0..0", nullptr},
    {"levels_repeated", {"--level", "10-", "--level", "-20"}, "level=10..32767 level=-32768..20", nullptr},
    {"name", {"--name", "smith"}, "name=[smith]", nullptr},
    {"name_after_equals_keeps_equals", {"--name=a=b"}, "name=[a=b]", nullptr},
    {"name_in_utf8_as_cp437", {"--name", "M\xC3\xBCller"}, "name=[M\x81ller]", nullptr},
    {"name_glyph_of_a_control_byte", {"--name", "\xE2\x98\xBA\xE2\x94\x82"}, "name=[\x01\xB3]", nullptr},
    {"set_list", {"--all", "--set", "A1,b2,D8"}, "all set=A1,B2,D8", nullptr},
    {"reset_list", {"--all", "--reset=C1,Paid Subscriber"}, "all reset=C1,?Paid Subscriber", nullptr},
    {"security_absolute", {"--all", "--security", "25"}, "all security=25", nullptr},
    {"security_raise", {"--all", "--security=+5"}, "all security=+5 relative", nullptr},
    {"security_lower_as_next_word", {"--all", "--security", "-5"}, "all security=-5 relative", nullptr},
    {"security_lower_after_equals", {"--all", "--security=-5"}, "all security=-5 relative", nullptr},
    {"security_top", {"--all", "--security", "32000"}, "all security=32000", nullptr},
    {"list_and_dry_run", {"--all", "--list", "--dry-run"}, "all list dry-run", nullptr},
    {"read_only_list",
     {"-r", "/bbs", "--level", "10", "--list"},
     "dir=/bbs level=10..10 list read-only",
     nullptr},
    {"read_only_long_dry_run",
     {"--all", "--set", "A1", "--dry-run", "--read-only"},
     "all set=A1 dry-run read-only",
     nullptr},
    {"the_example",
     {"--level", "10-20", "--set", "A3", "--security", "25"},
     "level=10..20 set=A3 security=25",
     nullptr},
    {"every_condition",
     {"--all", "--flag", "A1", "--no-flag", "A2", "--level", "5-", "--name", "x"},
     "all flag=A1 no-flag=A2 level=5..32767 name=[x]",
     nullptr},

    // Usage errors, each with its line.
    {"unknown_option", {"--all", "--frob"}, nullptr, "unknown option '--frob'"},
    {"two_folders", {"a", "--all", "b"}, nullptr, "one folder at most: 'a' and 'b'"},
    {"empty_folder", {"", "--all"}, nullptr, "an empty folder name"},
    {"value_missing", {"--all", "--set"}, nullptr, "--set needs a value"},
    {"value_given_to_all", {"--all=yes"}, nullptr, "--all takes no value"},
    {"value_given_to_list", {"--all", "--list=1"}, nullptr, "--list takes no value"},
    {"empty_flag", {"--flag", ""}, nullptr, "--flag: an empty flag"},
    {"blank_flag", {"--no-flag", "   "}, nullptr, "--no-flag: an empty flag"},
    {"empty_flag_in_list", {"--all", "--set", "A1,,A2"}, nullptr, "--set: an empty flag"},
    {"list_ending_in_comma", {"--all", "--reset", "A1,"}, nullptr, "--reset: an empty flag"},
    {"empty_name", {"--name="}, nullptr, "--name: an empty text"},
    {"name_outside_cp437",
     {"--name", "\xE2\x82\xAC"},
     nullptr,
     "--name: '\xE2\x82\xAC' has a character that code page 437 lacks"},
    {"name_overlong_utf8",
     {"--name", "\xE0\x80\x81"},
     nullptr,
     "--name: '\xE0\x80\x81' has a character that code page 437 lacks"},
    {"name_broken_utf8",
     {"--name", "\xC3"},
     nullptr,
     "--name: '\xC3' has a character that code page 437 lacks"},
    {"empty_level", {"--level", ""}, nullptr, "--level: an empty level"},
    {"level_dash_alone", {"--level", "-"}, nullptr, "--level: '-' is not N, N-M, N- or -M"},
    {"level_word", {"--level", "ten"}, nullptr, "--level: 'ten' is not N, N-M, N- or -M"},
    {"level_signed", {"--level", "+10"}, nullptr, "--level: '+10' is not N, N-M, N- or -M"},
    {"level_two_dashes", {"--level", "1-2-3"}, nullptr, "--level: '1-2-3' is not N, N-M, N- or -M"},
    {"level_too_high", {"--level", "32001"}, nullptr, "--level: 32001 is outside 0 to 32000"},
    {"level_far_too_high",
     {"--level", "10-99999999999"},
     nullptr,
     "--level: 99999999999 is outside 0 to 32000"},
    {"level_range_reversed",
     {"--level", "20-10"},
     nullptr,
     "--level: '20-10' holds no level (20 is above 10)"},
    {"security_word", {"--all", "--security", "high"}, nullptr, "--security: 'high' is not N, +N or -N"},
    {"security_sign_alone", {"--all", "--security", "+"}, nullptr, "--security: '+' is not N, +N or -N"},
    {"security_trailing_junk",
     {"--all", "--security", "25x"},
     nullptr,
     "--security: '25x' is not N, +N or -N"},
    {"security_too_high",
     {"--all", "--security", "+32001"},
     nullptr,
     "--security: +32001 is outside 0 to 32000"},
    {"security_empty", {"--all", "--security="}, nullptr, "--security: '' is not N, +N or -N"},
    {"security_twice",
     {"--all", "--security", "5", "--security", "+1"},
     nullptr,
     "--security: given twice; give one change of the level"},
    {"change_without_selection",
     {"--set", "A1"},
     nullptr,
     "a change needs a selection: --all, --flag, --no-flag, --level or --name"},
    {"list_without_selection",
     {"--list"},
     nullptr,
     "nothing selected: give a selection: --all, --flag, --no-flag, --level or --name"},
    {"dry_run_of_a_change_without_selection",
     {"--dry-run", "--security", "5"},
     nullptr,
     "a change needs a selection: --all, --flag, --no-flag, --level or --name"},
    {"read_only_change_to_write",
     {"-r", "--all", "--set", "A1"},
     nullptr,
     "-r: a read-only run writes nothing; give --dry-run to see the change"},
    {"first_error_is_told", {"--level", "x", "--frob"}, nullptr, "--level: 'x' is not N, N-M, N- or -M"},
};

// Adds nothing to the base class; it gives the suite its name and its parameter type.
class BatchParse : public testing::TestWithParam<ParseCase> {};

// Runs once for each row of PARSE_CASES.
TEST_P(BatchParse, ReadsTheOptionsOrSaysWhatIsWrong)
{
    const ParseCase& c = GetParam();
    // Holds for the rows with usage errors as well: one batch option before any "--" is enough to
    // ask for a batch run, whatever is wrong with the rest. So a mistyped batch line gets its
    // error message instead of being taken for something else.
    EXPECT_TRUE(batch_requested(c.args));
    // The true says that the words are UTF-8; WithoutUtf8TheNameIsTakenByteForByte covers the
    // other setting.
    const BatchOptions o = parse_batch_options(c.args, true);
    if (c.error != nullptr) {
        // After an error only the action and the message are compared; what the other fields hold
        // by then is left open.
        EXPECT_EQ(o.action, BatchOptions::USAGE_ERROR);
        EXPECT_EQ(o.error, c.error);
    } else {
        // The parser's own message is added to a failure, since it tells why a row meant to be
        // read was refused.
        EXPECT_EQ(o.action, BatchOptions::RUN) << o.error;
        EXPECT_EQ(describe(o), c.read);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BatchParse, testing::ValuesIn(PARSE_CASES),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             // Replaces the running number that googletest would use, so a single
                             // row can be picked with a filter by its name.
                             return std::string(info.param.name);
                         });

// batch_requested looks for the batch options alone. No words, a folder, --help or an unknown
// option do not ask for a batch run, even though parse_batch_options has an answer for some of
// them.
TEST(BatchParse, AskedForOnlyByItsOwnOptionsBeforeDoubleDash)
{
    EXPECT_FALSE(batch_requested({}));
    EXPECT_FALSE(batch_requested({"/bbs"}));
    EXPECT_FALSE(batch_requested({"--help"}));
    EXPECT_FALSE(batch_requested({"--frob"}));
    EXPECT_FALSE(batch_requested({"--", "--all"})) << "a folder named --all";
    // The whole option name has to match: beginning with "--all" is not enough.
    EXPECT_FALSE(batch_requested({"--alls"}));
    EXPECT_TRUE(batch_requested({"/bbs", "--list"}));
    // The value after '=' is no part of the name that is compared.
    EXPECT_TRUE(batch_requested({"--level=5"}));
    EXPECT_TRUE(batch_requested({"--dry-run"}));
}

// Help and version take effect wherever they stand among options that are in order.
TEST(BatchParse, HelpAndVersionWinOverTheRest)
{
    EXPECT_EQ(parse_batch_options({"--all", "--set", "A1", "--help"}, true).action, BatchOptions::HELP);
    EXPECT_EQ(parse_batch_options({"-h", "--list"}, true).action, BatchOptions::HELP);
    EXPECT_EQ(parse_batch_options({"--version", "--all"}, true).action, BatchOptions::VERSION);
    // Reading goes on after --help, so a wrong value behind it is still reported and help does not
    // hide it.
    EXPECT_EQ(parse_batch_options({"--help", "--level", "x"}, true).action, BatchOptions::USAGE_ERROR);
}

// With UTF-8 off nothing is converted, so nothing can be refused either. The 81 stays as it is,
// and the E2 at the end, which would be a broken sequence in UTF-8, is kept too.
TEST(BatchParse, WithoutUtf8TheNameIsTakenByteForByte)
{
    const BatchOptions o = parse_batch_options({"--name", "M\x81ller\xE2"}, false);
    ASSERT_EQ(o.action, BatchOptions::RUN);
    // An ASSERT, because names[0] below may only be read when there is an element.
    ASSERT_EQ(o.names.size(), 1u);
    EXPECT_EQ(o.names[0], "M\x81ller\xE2");
}

// FLAGS.BBS as the flags_file would load it: the names given, the rest empty.
struct FlagNames {
    // Starts as all zeros, so a flag that is not given has an empty name.
    char names[FLAG_COUNT][FLAG_NAME_SIZE] = {};
    // Takes pairs of a flag's index and its name. The index counts from 0 through the groups of
    // eight: 3 is A4, 7 is A8 and 24 is D1.
    FlagNames(std::initializer_list<std::pair<int, const char*>> given)
    {
        // strncpy fills the rest of the slot with zeros but adds no ending zero to a text as long
        // as the slot, so a given name has to be shorter than FLAG_NAME_SIZE.
        for (const auto& [i, name] : given) std::strncpy(names[i], name, FLAG_NAME_SIZE);
    }
};

// As ParseCase, but for the second step: `args` must parse without an error, and `read` or `error`
// tells what looking up the names makes of them.
struct ResolveCase {
    const char* name;
    std::vector<std::string> args;
    const char* read;   // describe() after resolving; null when an error
    const char* error;  // the error's line
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

// The expected labels follow from the names that the test puts in its FlagNames. Case and trailing
// blanks do not count in a comparison, while a leading blank or a missing part does.
const ResolveCase RESOLVE_CASES[] = {
    {"whole_name", {"--flag", "Door Games"}, "flag=A4", nullptr},
    {"either_case", {"--flag", "dOOR gAMES"}, "flag=A4", nullptr},
    {"trailing_blanks_on_both", {"--no-flag", "Co-Sysop   "}, "no-flag=A8", nullptr},
    {"name_of_thirty_characters", {"--flag", "Abcdefghijklmnopqrstuvwxyz1234"}, "flag=D1", nullptr},
    {"names_and_labels_in_one_list",
     {"--all", "--set", "Door Games,b1,co-sysop"},
     "all set=A4,B1,A8",
     nullptr},
    {"label_wins_over_a_name_that_looks_like_one", {"--flag", "c3"}, "flag=C3", nullptr},
    {"part_of_a_name_is_not_it",
     {"--flag", "Door"},
     nullptr,
     "--flag: no flag A1 to D8 or flag name 'Door' in FLAGS.BBS"},
    {"leading_blank_counts",
     {"--flag", " Door Games"},
     nullptr,
     "--flag: no flag A1 to D8 or flag name ' Door Games' in FLAGS.BBS"},
    {"a_name_two_flags_have",
     {"--all", "--reset", "Twin"},
     nullptr,
     "--reset: 'Twin' names more than one flag (B2, C3)"},
};

class BatchResolve : public testing::TestWithParam<ResolveCase> {};

// Runs the two steps in their order: the parser ties labels to flags, then resolve_flag_names
// looks up the words that are left.
TEST_P(BatchResolve, FindsFlagsByTheirNamesInFlagsBbs)
{
    const ResolveCase& c = GetParam();
    // Indexes 9 and 18, B2 and C3, hold the same name once case and the trailing blank are
    // ignored, which makes "Twin" ambiguous. Index 20 is C5 but is named "C3", so "--flag c3"
    // would come out as C5 if names were tried before labels.
    const FlagNames file{{3, "Door Games"}, {7, "Co-Sysop  "}, {9, "Twin"},
                         {18, "twin "},     {20, "C3"},        {24, "Abcdefghijklmnopqrstuvwxyz1234"}};
    BatchOptions o = parse_batch_options(c.args, true);
    // Stops here when parsing failed, since the lookup below would have no valid options to work
    // on.
    ASSERT_EQ(o.action, BatchOptions::RUN) << o.error;
    // Every row holds at least one word that is no label, except the one named here, whose "c3"
    // the parser has already tied to a flag.
    EXPECT_TRUE(needs_flag_names(o) || std::string(c.name) == "label_wins_over_a_name_that_looks_like_one");
    std::string error;
    // Changes `o` in place: the flag found is stored with its word, which is why describe() then
    // shows labels without "?".
    const bool resolved = resolve_flag_names(o, file.names, error);
    if (c.error != nullptr) {
        EXPECT_FALSE(resolved);
        EXPECT_EQ(error, c.error);
    } else {
        EXPECT_TRUE(resolved) << error;
        EXPECT_EQ(describe(o), c.read);
        // A successful lookup leaves no open name behind, so asking again says that the file is
        // not needed.
        EXPECT_FALSE(needs_flag_names(o));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BatchResolve, testing::ValuesIn(RESOLVE_CASES),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                             return std::string(info.param.name);
                         });

// A null table stands for a board without FLAGS.BBS. The message then says that the file does not
// exist, where the rows above end in "in FLAGS.BBS".
TEST(BatchResolve, WithoutFlagsBbsNoFlagHasAName)
{
    BatchOptions o = parse_batch_options({"--flag", "Door Games"}, true);
    std::string error;
    EXPECT_FALSE(resolve_flag_names(o, nullptr, error));
    EXPECT_EQ(error, "--flag: no flag A1 to D8 or flag name 'Door Games' (there is no FLAGS.BBS)");
    // Labels get their flags from the parser alone, which lets a caller leave the file unopened
    // when no other words were given.
    BatchOptions labels = parse_batch_options({"--flag", "A1", "--set", "b2"}, true);
    EXPECT_FALSE(needs_flag_names(labels)) << "labels alone read no FLAGS.BBS";
}

}  // namespace
