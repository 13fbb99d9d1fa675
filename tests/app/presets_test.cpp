// Presets: their file's lines read with the batch mode's own parser (a bad line named with its
// file and number, the others still good), the operator's file before the system's, and
// --preset in a batch run giving the same bytes as the changes written out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/batch_options.hpp"
#include "app/batch_run.hpp"
#include "app/presets.hpp"
#include "support/board_fixture.hpp"
#include "support/scenario.hpp"

namespace {

std::string read_back(std::FILE* f)
{
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    return text;
}

struct BatchResult {
    int status = -1;
    std::string out, err;
};

BatchResult batch(const std::vector<std::string>& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    BatchResult r;
    r.status = run_batch(args, true, out, err);
    r.out = read_back(out);
    r.err = read_back(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// XDG_CONFIG_HOME pointed at a folder of the test's own for as long as it lives.
struct ConfigHome {
    std::string path;
    std::string previous;
    bool had = false;
    explicit ConfigHome(const std::string& folder) : path(folder + "/config")
    {
        if (const char* p = std::getenv("XDG_CONFIG_HOME")) {
            had = true;
            previous = p;
        }
        ::mkdir(path.c_str(), 0700);
        ::mkdir((path + "/ufedit").c_str(), 0700);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (had) setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::string file() const { return path + "/ufedit/presets"; }
};

const char PRESETS[] =
    "# name       changes, as the batch mode writes them\n"
    "validated    --set A1,A2 --reset D8 --security 20\n"
    "\n"
    "twit         --reset A1,A2,A3 --security=5\n"
    "bad*name     --set A1\n"
    "listing      --list\n"
    "selecting    --all --set A1\n"
    "twice        --security 5 --security 6\n"
    "nothing\n"
    "quoted       --set \"Full Access\",A3\n"
    "open         --set 'A1\n"
    "validated    --set B1\n";

TEST(Presets, EachLineIsReadWithTheBatchParserAndABadOneIsNamed)
{
    PresetList list;
    parse_presets(PRESETS, "/cfg/presets", true, list);
    std::vector<std::string> names;
    for (const Preset& p : list.presets) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"validated", "twit", "quoted"}));
    ASSERT_NE(find_preset(list, "validated"), nullptr);
    EXPECT_EQ(find_preset(list, "validated")->changes, "--set A1,A2 --reset D8 --security 20");
    EXPECT_EQ(find_preset(list, "quoted")->words, (std::vector<std::string>{"--set", "Full Access,A3"}));
    const std::vector<std::string> want = {
        "/cfg/presets:5: 'bad*name' is no preset name (letters, digits, - and _)",
        "/cfg/presets:6: listing: '--list' is no change: a preset holds --set, --reset and --security",
        "/cfg/presets:7: selecting: '--all' is no change: a preset holds --set, --reset and --security",
        "/cfg/presets:8: twice: --security: given twice; give one change of the level",
        "/cfg/presets:9: nothing: no change",
        "/cfg/presets:11: a quote is not closed",
    };
    EXPECT_EQ(list.problems, want);
}

// The same users changed by --preset and by its words written out: the same bytes; a bad line
// of the file is named on standard error and the run goes on.
TEST(Presets, APresetInABatchRunGivesTheBytesOfItsChanges)
{
    BoardDir dir;
    ConfigHome config(dir.path);
    ASSERT_TRUE(write_file_bytes(config.file(), Bytes(PRESETS, PRESETS + sizeof PRESETS - 1)));
    const std::vector<Bytes> board = records_of({{10, 0x00}, {15, 0x04}, {20, 0x01, 0x80, 0, 0x80}}, 1);
    write_file("USERS.BBS", join_records(board));
    write_file("FLAGS.BBS", flags_file_bytes({}));
    const BatchResult by_preset = batch({"--name", "User 2", "--preset", "validated"});
    EXPECT_EQ(by_preset.status, BATCH_DONE) << by_preset.err;
    EXPECT_NE(by_preset.err.find(config.file() + ":5: 'bad*name' is no preset name"), std::string::npos)
        << by_preset.err;
    const Bytes after_preset = read_file("USERS.BBS");

    write_file("USERS.BBS", join_records(board));
    const BatchResult by_words =
        batch({"--name", "User 2", "--set", "A1,A2", "--reset", "D8", "--security", "20"});
    EXPECT_EQ(by_words.status, BATCH_DONE) << by_words.err;
    EXPECT_EQ(read_file("USERS.BBS"), after_preset);
    EXPECT_NE(after_preset, join_records(board));

    const BatchResult unknown = batch({"--all", "--preset", "nobody"});
    EXPECT_EQ(unknown.status, BATCH_USAGE_ERROR);
    EXPECT_NE(unknown.err.find("--preset: no preset 'nobody'"), std::string::npos) << unknown.err;
    const BatchResult two_levels = batch({"--all", "--security", "7", "--preset", "twit"});
    EXPECT_EQ(two_levels.status, BATCH_USAGE_ERROR);
    EXPECT_NE(two_levels.err.find("--security given twice"), std::string::npos) << two_levels.err;
}

}  // namespace
