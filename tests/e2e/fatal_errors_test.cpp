// Fatal errors from the board's files: after the terminal is given back, standard error says
// which error, which file in which folder, and why, before "Abnormal program termination".
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int NOBODY = 65534;

struct FileCase {
    const char* name;
    long users_size;  // -1: no USERS.BBS
    mode_t users_mode;
    long flags_size;  // -1: no FLAGS.BBS
    mode_t flags_mode;
    mode_t folder_mode;
    int code;
    const char* why;  // after "ufedit: error N: "; @ stands for the folder
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase FILE_CASES[] = {
    {"missing_users_file", -1, 0, -1, 0, 0755, 101,
     "cannot open USERS.BBS in @ for reading and writing: No such file or directory"},
    {"users_file_not_writable", 158 * 3, 0444, -1, 0, 0755, 101,
     "cannot open USERS.BBS in @ for reading and writing: Permission denied"},
    {"users_file_unreadable", 158 * 3, 0200, -1, 0, 0755, 101,
     "cannot open USERS.BBS in @ for reading and writing: Permission denied"},
    {"users_file_too_short", 100, 0666, -1, 0, 0755, 104,
     "USERS.BBS in @ holds no whole user record: it has 100 bytes, and a record takes 158"},
    {"flags_file_too_short", 158 * 3, 0666, 500, 0666, 0755, 106,
     "FLAGS.BBS in @ holds fewer than 32 flag names: 16 of 32 names read: the file is shorter than 992 "
     "bytes"},
    {"flags_file_not_creatable", 158 * 3, 0666, -1, 0, 0555, 107,
     "cannot create FLAGS.BBS in @: Permission denied"},
    {"flags_file_not_writable", 158 * 3, 0666, 992, 0444, 0755, 107,
     "FLAGS.BBS in @ cannot be opened for reading and writing (it is left as it is): Permission denied"},
};

class E2eFatalFromFiles : public testing::TestWithParam<FileCase> {};

TEST_P(E2eFatalFromFiles, ExplainsOnStandardErrorAfterTheTerminalIsGivenBack)
{
    const FileCase& c = GetParam();
    TempDir dir;
    if (c.users_size >= 0) {
        ASSERT_TRUE(make_board(dir.path, int(c.users_size / 158) + 1));
        ASSERT_EQ(::truncate(dir.file("USERS.BBS").c_str(), c.users_size), 0);
        ASSERT_EQ(::chmod(dir.file("USERS.BBS").c_str(), c.users_mode), 0);
    }
    if (c.flags_size >= 0) {
        std::FILE* f = std::fopen(dir.file("FLAGS.BBS").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string zeros(size_t(c.flags_size), '\0');
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
        ASSERT_EQ(::chmod(dir.file("FLAGS.BBS").c_str(), c.flags_mode), 0);
    }
    ASSERT_EQ(::chmod(dir.path.c_str(), c.folder_mode), 0);
    std::string flags_before = c.flags_size >= 0 ? read_file(dir.file("FLAGS.BBS")) : "";

    // Permissions hold only for a user other than root: as root, run it as nobody.
    SpawnOptions o;
    o.cwd = dir.path;
    if (::geteuid() == 0)
        o.argv = {"setpriv", "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                  "--clear-groups", UFEDIT_BINARY};
    else o.argv = {UFEDIT_BINARY};
    PtyTerminal t;
    ASSERT_TRUE(spawn(t, o));
    ASSERT_TRUE(wait_exit(t));
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(t.exit_code, 3);

    std::string why = c.why;
    why.replace(why.find('@'), 1, dir.path);
    // The terminal, given back, turns each line feed into carriage return and line feed.
    std::string expected =
        "ufedit: error " + std::to_string(c.code) + ": " + why + "\r\nAbnormal program termination\r\r\n";
    size_t at = t.raw.find(expected);
    ASSERT_NE(at, std::string::npos) << "the explanation, then the last line:\n"
                                     << expected << "\nin:\n"
                                     << t.raw;
    EXPECT_EQ(t.raw.size(), at + expected.size()) << "nothing after the last line";
    size_t left = t.raw.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(left, at) << "written after the terminal was given back";
    EXPECT_FALSE(t.alt_screen);
    // The Messages window keeps its line in the last screen, readable on the normal screen.
    std::string error_line = "Error #" + std::to_string(c.code);
    bool shown = false;
    for (const auto& row : transcript(t)) shown = shown || to_utf8(row).find(error_line) != std::string::npos;
    EXPECT_TRUE(shown) << error_line;
    if (c.flags_size >= 0) {
        EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), flags_before) << "FLAGS.BBS is left alone";
    }
    if (c.code == 101) {
        EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, E2eFatalFromFiles, testing::ValuesIn(FILE_CASES),
                         [](const testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

// USERS.BBS a symbolic link, planted in a folder that others may write, to a file of this user's
// elsewhere: the program, whoever runs it, does not follow it, and says why.
TEST(E2eFatalFromFiles, ALinkedUsersFileInAFolderOthersMayWriteIsNotFollowed)
{
    TempDir elsewhere, dir;
    ASSERT_TRUE(make_board(elsewhere.path, 3));
    const std::string target = elsewhere.file("USERS.BBS");
    const std::string before = read_file(target);
    ASSERT_EQ(::symlink(target.c_str(), dir.file("USERS.BBS").c_str()), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 01777), 0);
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_exit(t));
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(t.exit_code, 3);
    const std::string expected = "ufedit: error 101: USERS.BBS in " + dir.path +
                                 " is a symbolic link, which is not followed in a folder that other accounts "
                                 "may write: put the file itself there, or let only its owner write the "
                                 "folder\r\nAbnormal program termination\r\r\n";
    EXPECT_NE(t.raw.find(expected), std::string::npos) << t.raw;
    EXPECT_EQ(read_file(target), before);
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS")));
}

}  // namespace
}  // namespace e2e
