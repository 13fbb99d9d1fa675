// Finding a user by name in the real program on a board of 5,000 users: the prompt, the list
// scrolled to the user found, a flag set there, and the one record Write Users changes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr size_t RECORD = 158;
constexpr int BOARD_USERS = 5000;
constexpr int USER_ROW0 = 3, NAME_COL = 4, LEVEL_COL = 33, FLAG_A_COL = 39;
constexpr int LAST_ROW = USER_ROW0 + 12;
constexpr int FIRST = 4987, SECOND = 4995;                                 // the two users named Quartermaine
constexpr const char* SECOND_NAME = "Ada QUARTERMAINE-Featherstonehaugh";  // 34 characters, 27 shown

std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

std::string held_name(const std::string& file, int i)
{
    const size_t at = size_t(i) * RECORD;
    const int length = std::clamp(int(int8_t(file[at])), 0, 35);
    return file.substr(at + 1, size_t(length));
}

void set_name(std::string& file, int i, const std::string& name)
{
    const size_t at = size_t(i) * RECORD;
    file[at] = char(name.size());
    file.replace(at + 1, name.size(), name);
}

bool write_whole(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

testing::AssertionResult cursor_at(PtyTerminal& t, int row, int col)
{
    return wait_until(
        t, [&](const Frame& f) { return f.cursor_row == row && f.cursor_col == col; },
        "the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

TEST(E2eFindUser, FindNearTheEndSetAFlagWriteOnlyThatUser)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, BOARD_USERS, 5));
    std::string board = read_file(dir.file("USERS.BBS"));
    ASSERT_EQ(board.size(), size_t(BOARD_USERS) * RECORD);
    for (int i = 0; i < BOARD_USERS; ++i)
        ASSERT_EQ(lower(held_name(board, i)).find("quartermaine"), std::string::npos) << "user " << i;
    set_name(board, FIRST, "Zebulon Quartermaine");
    set_name(board, SECOND, SECOND_NAME);
    board[size_t(SECOND) * RECORD + 120] = 0;  // flag group A all clear
    ASSERT_TRUE(write_whole(dir.file("USERS.BBS"), board));

    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));

    // "/" opens the prompt; the first match from the top comes up on the list's last row.
    ASSERT_TRUE(send(t, "/"));
    ASSERT_TRUE(wait_text(t, 13, 25, " Find User "));
    ASSERT_TRUE(cursor_at(t, 14, 13));
    ASSERT_TRUE(type(t, "quarterMAINE"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, LAST_ROW, NAME_COL, "Zebulon Quartermaine "));
    ASSERT_TRUE(cursor_at(t, LAST_ROW, LEVEL_COL));
    {
        Frame f = frame(t);
        const std::string top_name = held_name(board, FIRST - 12).substr(0, 27);
        EXPECT_EQ(text_at(f, USER_ROW0, NAME_COL, int(top_name.size())), top_name)
            << "the view ends with the user found\n"
            << dump(f);
        EXPECT_FALSE(contains(f, "Find User")) << "the prompt is closed\n" << dump(f);
        // The highlighted bar stands out from the gap beside the name, which keeps the list's look.
        std::vector<int> highlighted;
        for (int r = 0; r <= 12; ++r) {
            const Cell &name = cell(f, USER_ROW0 + r, NAME_COL), &gap = cell(f, USER_ROW0 + r, 32);
            if (name.bg != gap.bg || name.reverse != gap.reverse) highlighted.push_back(r);
        }
        EXPECT_EQ(highlighted, std::vector<int>{12}) << dump(f);
    }

    // F3 and Enter on the empty field: the next match, also near the end.
    ASSERT_TRUE(press(t, Key::F3));
    ASSERT_TRUE(wait_text(t, 13, 25, " Find User "));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, LAST_ROW, NAME_COL, std::string(SECOND_NAME).substr(0, 27)));
    ASSERT_TRUE(cursor_at(t, LAST_ROW, LEVEL_COL));

    // End to A1, x sets it.
    ASSERT_TRUE(press(t, Key::End));
    ASSERT_TRUE(cursor_at(t, LAST_ROW, FLAG_A_COL));
    ASSERT_TRUE(send(t, "x"));
    ASSERT_TRUE(wait_text(t, LAST_ROW, FLAG_A_COL, "X-------"));

    // Back to the menu bar, Write Users, Quit.
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, 19, 45, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);

    std::string expected = board;
    expected[size_t(SECOND) * RECORD + 120] = 0x01;
    const std::string after = read_file(dir.file("USERS.BBS"));
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], expected[i]) << "user " << i / RECORD << ", byte " << i % RECORD;
}

}  // namespace
}  // namespace e2e
