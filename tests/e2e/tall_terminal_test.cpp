// A terminal taller than 25 rows with the real program: the user list shows more users, what
// lies below it keeps to the bottom, and a resize during an edit writes what the same keys write
// at 80x25.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr size_t RECORD = 158;
constexpr int USERS = 300;
constexpr int USER_ROW0 = 3, NAME_COL = 4, LEVEL_COL = 33;

std::string name_of(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "User %03d", i);
    return name;
}

std::string board_bytes()
{
    std::string out;
    for (int i = 0; i < USERS; ++i) {
        std::string r(RECORD, '\0');
        for (size_t k = 0; k < RECORD; ++k) r[k] = char((unsigned(i) * 131 + k * 29 + 7) & 0xFF);
        const std::string name = name_of(i);
        r[0] = char(name.size());
        for (size_t k = 0; k < name.size(); ++k) r[1 + k] = name[k];
        r[120] = char(i);
        r[121] = char(255 - i);
        r[122] = r[123] = 0;
        r[132] = char(i % 100);
        r[133] = 0;
        out += r;
    }
    return out;
}

testing::AssertionResult start_board(PtyTerminal& t, const TempDir& dir, int rows)
{
    std::FILE* f = std::fopen(dir.file("USERS.BBS").c_str(), "wb");
    if (!f) return testing::AssertionFailure() << "USERS.BBS cannot be written";
    const std::string bytes = board_bytes();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) return testing::AssertionFailure() << "USERS.BBS not written whole";
    if (auto r = start_ufedit(t, dir.path, rows, 80); !r) return r;
    if (auto r = wait_started(t); !r) return r;
    return wait_quiet(t);
}

// The users the list shows from its first row, as many as it shows.
std::vector<std::string> names_shown(const Frame& f, int count)
{
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) out.push_back(text_at(f, USER_ROW0 + k, NAME_COL, 8));
    return out;
}

std::vector<std::string> names_from(int first, int count)
{
    std::vector<std::string> out;
    for (int i = first; i < first + count; ++i) out.push_back(name_of(i));
    return out;
}

testing::AssertionResult cursor_at(PtyTerminal& t, int row, int col)
{
    return wait_until(
        t, [&](const Frame& f) { return f.cursor_visible && f.cursor_row == row && f.cursor_col == col; },
        "the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

// 80x40: the user list shows 28 users, Flag Names, Messages and the menu bar keep their shapes on
// the last rows, and PgDn and PgUp move 28 users.
TEST(E2eTallTerminal, FortyRowsShow28UsersAndPgDnMoves28)
{
    TempDir dir;
    PtyTerminal t;
    ASSERT_TRUE(start_board(t, dir, 40));
    Frame f = frame(t);
    EXPECT_EQ(names_shown(f, 28), names_from(0, 28)) << dump(f);
    EXPECT_EQ(text_at(f, 31, 0, 1), "╚") << "the user list ends on row 31\n" << dump(f);
    EXPECT_EQ(text_at(f, 32, 17, 10), "Flag Names") << dump(f);
    EXPECT_EQ(text_at(f, 32, 58, 8), "Messages") << dump(f);
    EXPECT_EQ(text_at(f, 34, 4, 2), "A1") << dump(f);
    EXPECT_EQ(text_at(f, 39, 9, 11), " Mark/Edit ") << dump(f);
    EXPECT_EQ(text_at(f, 39, 64, 6), " Quit ") << dump(f);
    EXPECT_EQ(menu_bar_highlight(f), 0) << "the bar on Mark/Edit, on row 39\n" << dump(f);
    {
        // The title row and the rows from the Flag Names down are the 80x25 screen's, cell for cell.
        TempDir dir25;
        PtyTerminal t25;
        ASSERT_TRUE(start_board(t25, dir25, 25));
        const Frame f25 = frame(t25);
        for (int r : {0, 17, 18, 19, 20, 21, 22, 23, 24}) {
            const int r40 = r == 0 ? 0 : r + 15;
            EXPECT_EQ(row_text(f, r40), row_text(f25, r)) << "row " << r;
            for (int c = 0; c < 80; ++c)
                EXPECT_TRUE(same_look(cell(f, r40, c), cell(f25, r, c))) << "row " << r << ", column " << c;
        }
        ASSERT_TRUE(quit_program(t25));
    }

    // The pull-downs keep their place over the menu bar: Mark/Edit from row 24.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 25, 13, " Mark All Users       "));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));

    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(press(t, Key::Down, 2));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 2, LEVEL_COL));
    ASSERT_TRUE(press(t, Key::PgDn));
    ASSERT_TRUE(wait_text(t, USER_ROW0, NAME_COL, name_of(28)));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 2, LEVEL_COL)) << "the cursor on user 30, 28 below user 2";
    EXPECT_EQ(names_shown(frame(t), 28), names_from(28, 28)) << dump(t);
    ASSERT_TRUE(press(t, Key::PgDn, 10));
    ASSERT_TRUE(wait_text(t, USER_ROW0, NAME_COL, name_of(USERS - 28)));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 27, LEVEL_COL)) << "the last user on the last row";
    ASSERT_TRUE(press(t, Key::PgUp));
    ASSERT_TRUE(wait_text(t, USER_ROW0, NAME_COL, name_of(USERS - 56)));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 27, LEVEL_COL));

    ASSERT_TRUE(press(t, Key::F1));
    ASSERT_TRUE(wait_contains(t, "28 users up, down"));
    for (int k = 0; k < 4; ++k) {  // the help, the editor, Mark Selected Users, Mark/Edit
        ASSERT_TRUE(wait_quiet(t));
        ASSERT_TRUE(press(t, Key::Esc));
    }
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

// An edit at 80x25, and the same keys at 80x40 with the terminal made 30 rows, then too small for
// the screen, then 40 again on the way: the same USERS.BBS, byte for byte.
TEST(E2eTallTerminal, AResizeDuringAnEditWritesWhatTheSameKeysWriteAt25)
{
    auto session = [](int rows, bool resizing) {
        TempDir dir;
        PtyTerminal t;
        EXPECT_TRUE(start_board(t, dir, rows));
        EXPECT_TRUE(open_user_editor(t));
        EXPECT_TRUE(press(t, Key::Down, 20));
        EXPECT_TRUE(cursor_at(t, USER_ROW0 + 20 - (rows == 25 ? 8 : 0), LEVEL_COL));
        if (resizing) {
            EXPECT_TRUE(wait_quiet(t));
            resize(t, 30, 80);
            // 18 users shown from user 3: the cursor stays on user 20, on the last row.
            EXPECT_TRUE(wait_text(t, 29, 64, " Quit "));
            EXPECT_TRUE(wait_text(t, USER_ROW0, NAME_COL, name_of(3)));
            EXPECT_TRUE(cursor_at(t, USER_ROW0 + 17, LEVEL_COL));
        }
        EXPECT_TRUE(type(t, "7"));
        EXPECT_TRUE(press(t, Key::End));
        EXPECT_TRUE(type(t, "x-x"));
        EXPECT_TRUE(cursor_at(t, USER_ROW0 + (rows == 25 ? 12 : resizing ? 17 : 20), 39 + 3));
        if (resizing) {
            // Keys are taken before the terminal shrinks: a terminal too small drops what comes.
            EXPECT_TRUE(wait_quiet(t));
            resize(t, 20, 80);
            EXPECT_TRUE(wait_contains(t, "this one is 80x20"));
            resize(t, 40, 80);
            EXPECT_TRUE(wait_text(t, 39, 64, " Quit "));
            EXPECT_TRUE(wait_text(t, USER_ROW0, NAME_COL, name_of(3)));
            // In group A after the three flags typed.
            EXPECT_TRUE(cursor_at(t, USER_ROW0 + 17, 39 + 3));
        }
        EXPECT_TRUE(press(t, Key::Down, 15));
        EXPECT_TRUE(press(t, Key::Tab));
        EXPECT_TRUE(press(t, Key::Home));
        EXPECT_TRUE(type(t, "15"));
        EXPECT_TRUE(wait_quiet(t));
        if (resizing) {
            resize(t, 30, 80);
            EXPECT_TRUE(wait_text(t, 29, 64, " Quit "));
            EXPECT_TRUE(cursor_at(t, USER_ROW0 + 17, LEVEL_COL + 2)) << "on user 35, after the 15 typed";
        }
        const int bar = resizing ? 29 : rows - 1;
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(press(t, Key::Esc));
            EXPECT_TRUE(wait_quiet(t));
        }
        EXPECT_TRUE(press(t, Key::Right));
        EXPECT_TRUE(press(t, Key::Enter));
        EXPECT_TRUE(wait_contains(t, "USERS.BBS Updated"));
        EXPECT_EQ(text_at(t, bar, 26, 13), " Write Users ") << dump(t);
        EXPECT_TRUE(quit_program(t));
        EXPECT_EQ(t.exit_code, 0);
        return read_file(dir.file("USERS.BBS"));
    };
    const std::string at25 = session(25, false);
    ASSERT_EQ(at25.size(), board_bytes().size());
    EXPECT_NE(at25, board_bytes()) << "the keys changed users";
    EXPECT_EQ(session(40, true), at25);
}

}  // namespace
}  // namespace e2e
