// The numeric keypad in application mode: its own sequences move the cursor, never type.
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

TEST(E2eKeypad, ApplicationKeypadSequencesActAsTheKeysInTheirPlace)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 20));
    std::string before = read_file(dir.file("USERS.BBS"));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return f.cursor_visible && f.cursor_row == 3; }, "the editor"));

    struct Step {
        const char* bytes;
        int row, col;
    } steps[] = {
        {"\033Or", 4, 33},                     // keypad 2: Down
        {"\033Or", 5, 33}, {"\033Ox", 4, 33},  // keypad 8: Up
        {"\033Ov", 4, 34},                     // keypad 6: Right, one digit on
        {"\033Ot", 4, 33},                     // keypad 4: Left
        {"\033Oq", 4, 39},                     // keypad 1: End, the next field
        {"\033Ow", 4, 33},                     // keypad 7: Home, back to the level field
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(send(t, s.bytes));
        EXPECT_TRUE(wait_until(
            t, [&](const Frame& f) { return f.cursor_row == s.row && f.cursor_col == s.col; },
            std::string("the cursor after ") + (s.bytes + 1)));
    }
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(press(t, Key::Esc));
    // Nothing was typed, so nothing is unwritten: Quit asks nothing.
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before);
}

}  // namespace
}  // namespace e2e
