// Start-up and the end of a run, with the real program in a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// A text expected at a zero-based screen position; col is where its first character stands, a
// leading blank included.
struct Placed {
    int row, col;
    const char* text;
};

// What create_windows puts on screen, wherever start-up stops.
const Placed FIXED_TEXTS[] = {
    {0, 3, "Halvorne User Flag Editor"},
    {1, 35, "User Flags"},
    {17, 17, "Flag Names"},
    {17, 58, "Messages"},
    {2, 4, "User"},
    {2, 33, "Sec."},
    {2, 40, "Flag A"},
    {2, 50, "Flag B"},
    {2, 60, "Flag C"},
    {2, 70, "Flag D"},
    {18, 3, "Flag"},
    {18, 9, "Name"},
    {18, 39, "S/R"},
};

// The menu bar. ncurses blanks the bottom row of the alternate screen just
// before it leaves it, so the bar is looked for in running frames and in the
// frame printed on the normal screen.
const Placed MENU_BAR_TEXTS[] = {
    {24, 9, " Mark/Edit "},
    {24, 26, " Write Users "},
    {24, 45, " Write Flags "},
    {24, 64, " Quit "},
};

// The array is taken by reference so that N is deduced. The length is counted in code points, not
// bytes, because text_at takes a number of cells. EXPECT_EQ lets one run report every misplaced
// text.
template <size_t N>
void expect_texts(const Frame& f, const Placed (&texts)[N])
{
    for (const auto& p : texts)
        EXPECT_EQ(text_at(f, p.row, p.col, int(to_u32(p.text).size())), p.text)
            << "at row " << p.row << ", column " << p.col << "\n"
            << dump(f);
}

// Runs in an empty folder, where the program has to end by itself without a key. The frame is then
// checked twice: as it stood on the alternate screen, and as it can be read on the normal screen
// afterwards.
TEST(E2eStartUp, WithoutUsersFileStopsWithError101AndLeavesTheFrameReadable)
{
    TempDir dir;
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 3);

    // The last full-screen frame, as it stood when the program left the alternate screen.
    ASSERT_TRUE(t.last_alt_frame.has_value()) << "the program never left an alternate screen\n" << dump(t);
    const Frame& last = *t.last_alt_frame;
    expect_texts(last, FIXED_TEXTS);
    EXPECT_EQ(text_at(last, 19, 45, 12), "  Error #101") << dump(last);
    EXPECT_EQ(text_at(last, 18, 45, 34), std::string(34, ' ')) << "the line starts with a new line\n"
                                                               << dump(last);
    // Rows 3 to 15 lie under the column headings of row 2; columns 1 to 78 leave out the outermost
    // column on either side.
    for (int row = 3; row <= 15; ++row)
        EXPECT_EQ(text_at(last, row, 1, 78), std::string(78, ' '))
            << "no user rows without a user file, row " << row << "\n"
            << dump(last);

    // Searched in the raw bytes, so it is found wherever the text landed on the screen; the checks
    // below look for it on the normal screen.
    EXPECT_NE(t.raw.find("Abnormal program termination"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("FLAGS.BBS"))) << "FLAGS.BBS is neither created nor opened";

    // Back on the normal screen the frame stays readable, row under row, at
    // its columns; rows that scrolled off the top are in the scrollback.
    Frame after = frame(t);
    EXPECT_FALSE(after.alt_screen);
    EXPECT_TRUE(after.cursor_visible);
    EXPECT_FALSE(application_cursor_keys(t)) << "the keypad mode is given back";
    EXPECT_FALSE(bracketed_paste(t)) << "and bracketed paste";
    EXPECT_TRUE(contains(after, "Error #101")) << dump(after);
    EXPECT_TRUE(contains(after, "Abnormal program termination")) << dump(after);
    // Scrollback and screen are joined because the frame may have partly scrolled off, leaving its
    // upper rows in one and its lower rows in the other.
    std::vector<std::u32string> lines = transcript(t);
    const std::u32string title = U"Halvorne User Flag Editor";
    // Becomes the index of the line with the title at column 3, its place in FIXED_TEXTS; every
    // frame row is then counted from there.
    size_t top = 0;
    while (top < lines.size() && lines[top].substr(3, title.size()) != title) ++top;
    // The frame has rows 0 to 24, so line top + 24 must exist. This also fails when the title was
    // not found, as top then equals lines.size(), and it keeps the indexing in the lambda below
    // within range.
    ASSERT_LT(top + 24, lines.size()) << "the whole frame on the normal screen\n" << dump(after);
    // A line shorter than col gives false, where substr would throw and end the test without a
    // useful message.
    auto at = [&](int row, int col, const char* text) {
        std::u32string want = to_u32(text);
        const std::u32string& line = lines[top + size_t(row)];
        return line.size() >= size_t(col) ? line.substr(size_t(col), want.size()) == want : false;
    };
    std::vector<Placed> all(std::begin(FIXED_TEXTS), std::end(FIXED_TEXTS));
    all.insert(all.end(), std::begin(MENU_BAR_TEXTS), std::end(MENU_BAR_TEXTS));
    for (const auto& p : all)
        EXPECT_TRUE(at(p.row, p.col, p.text)) << "\"" << p.text << "\" at row " << p.row << ", column "
                                              << p.col << " of the frame on the normal screen\n"
                                              << dump(after);
    // Column 47 is 45 plus the two blanks that begin "  Error #101" in the check of the last
    // frame.
    EXPECT_TRUE(at(19, 47, "Error #101")) << dump(after);
}

// Root's run on a board of the board's account: the FLAGS.BBS it makes is the account's, with
// the mode of USERS.BBS, so the board can go on using it.
TEST(E2eStartUp, ACreatedFlagsFileHasTheOwnerGroupAndModeOfUsersBbs)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    constexpr unsigned BOARD_ACCOUNT = 65534;
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 5));
    ASSERT_EQ(::chown(dir.file("USERS.BBS").c_str(), BOARD_ACCOUNT, BOARD_ACCOUNT), 0);
    ASSERT_EQ(::chmod(dir.file("USERS.BBS").c_str(), 0660), 0);
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    // The message is awaited before the file is looked at, so stat does not run ahead of its
    // creation.
    ASSERT_TRUE(wait_text(t, 19, 47, "FLAGS.BBS Updated"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("FLAGS.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, BOARD_ACCOUNT);
    EXPECT_EQ(st.st_gid, BOARD_ACCOUNT);
    // The mask drops the file type bits of st_mode and keeps the permission, set-ID and sticky
    // bits, so an extra special bit would fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), std::string(992, '\0'));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST(E2eStartUp, OnABoardCreatesFlagsFileAndQuitsCleanly)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    std::string users_before = read_file(dir.file("USERS.BBS"));
    // 20 users of 158 bytes each make 3160 bytes. Checking this first shows that the board is
    // whole before its contents serve as the reference for the comparison after quitting.
    ASSERT_EQ(users_before.size(), 20u * 158u);

    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_text(t, 19, 47, "FLAGS.BBS Updated"));
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), std::string(992, '\0'));
    // The message can appear before the rest of the screen is drawn, so the frame is taken only
    // after a quiet spell.
    ASSERT_TRUE(wait_quiet(t));
    Frame f = frame(t);
    EXPECT_TRUE(f.alt_screen);
    expect_texts(f, FIXED_TEXTS);
    expect_texts(f, MENU_BAR_TEXTS);
    EXPECT_EQ(text_at(f, 18, 45, 34), std::string(34, ' ')) << dump(f);
    EXPECT_TRUE(contains(f, "System Operator")) << "the first user is listed\n" << dump(f);
    // Shows that the program is still up after start-up, so the exit checked below is the one
    // quit_program brought about.
    EXPECT_TRUE(running(t));

    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    Frame after = frame(t);
    EXPECT_FALSE(after.alt_screen);
    EXPECT_TRUE(after.cursor_visible);
    EXPECT_FALSE(application_cursor_keys(t));
    EXPECT_FALSE(contains(after, "User Flags")) << "the screen from before the start is back\n"
                                                << dump(after);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before) << "quitting writes nothing";
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), std::string(992, '\0'));
}

TEST(E2eStartUp, SecondRunOpensTheFlagsFileWithoutCreatingIt)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 5));
    std::string names(992, '\0');
    names.replace(0, 5, "Sysop");
    // The file is treated as 32 names of 31 bytes, 992 in all. The last name, index 31, starts at
    // 31 * 31 = 961. Both replacements overwrite as many bytes as they insert, so the size stays
    // 992.
    names.replace(31 * 31, 8, "Last one");
    {
        std::FILE* out = std::fopen(dir.file("FLAGS.BBS").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(names.data(), 1, names.size(), out), names.size());
        // Closing flushes the buffered bytes, so the whole file is on disk before the program
        // starts.
        ASSERT_EQ(std::fclose(out), 0);
    }

    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    // Waits for the window title, not for "FLAGS.BBS Updated" as the other tests do, because that
    // line must not appear here.
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    Frame f = frame(t);
    // These rows include row 19, where the other tests find the line about the created file.
    for (int row = 18; row <= 22; ++row)
        EXPECT_EQ(text_at(f, row, 45, 34), std::string(34, ' '))
            << "Messages stays empty, row " << row << "\n"
            << dump(f);
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    // Both names are still in place, so neither opening the file nor quitting changed it.
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), names);
}

}  // namespace
}  // namespace e2e
