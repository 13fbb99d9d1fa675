// A journal that is not to be trusted, planted in the board folder before the start: the run
// says so at once, leaves the file alone, and writes without a journal, saying so too.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int FIRST_MESSAGE_ROW = 19;
constexpr int MESSAGE_COL = 45;

TEST(E2eJournal, PlantedLinkIsLeftAloneAndTheWriteSaysItHadNone)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 30, 5));
    std::FILE* names = std::fopen(dir.file("FLAGS.BBS").c_str(), "wb");
    ASSERT_NE(names, nullptr);
    const std::string zeros(992, '\0');
    ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), names), zeros.size());
    ASSERT_EQ(std::fclose(names), 0);
    // A root file the link points at, as the board's account would plant it.
    const std::string target = dir.file("root-file");
    std::FILE* root_file = std::fopen(target.c_str(), "wb");
    ASSERT_NE(root_file, nullptr);
    const std::string root_bytes(1221, 'r');
    ASSERT_EQ(std::fwrite(root_bytes.data(), 1, root_bytes.size(), root_file), root_bytes.size());
    ASSERT_EQ(std::fclose(root_file), 0);
    ASSERT_EQ(symlink(target.c_str(), dir.file("USERS.BBS.journal").c_str()), 0);
    const std::string original = read_file(dir.file("USERS.BBS"));

    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_text(t, FIRST_MESSAGE_ROW, MESSAGE_COL, "  USERS.BBS.journal left alone:")) << dump(t);
    ASSERT_TRUE(wait_text(t, FIRST_MESSAGE_ROW + 1, MESSAGE_COL, "  it is a symbolic link")) << dump(t);

    // Mark All, Set/Reset All Flags, Update Flags, Write Users.
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Enter, 2));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, "Written without a journal:")) << dump(t);
    EXPECT_TRUE(wait_contains(t, "USERS.BBS.journal left alone:")) << dump(t);
    EXPECT_TRUE(wait_contains(t, "it is a symbolic link")) << dump(t);
    EXPECT_TRUE(wait_contains(t, "USERS.BBS Updated")) << dump(t);
    EXPECT_NE(read_file(dir.file("USERS.BBS")), original);
    EXPECT_EQ(read_file(target), root_bytes) << "the journal's link was followed";
    char link_to[512] = {};
    EXPECT_GT(readlink(dir.file("USERS.BBS.journal").c_str(), link_to, sizeof link_to - 1), 0)
        << "the planted link was removed";
    ASSERT_TRUE(quit_program(t));
}

}  // namespace
}  // namespace e2e
