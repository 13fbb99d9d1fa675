// The keys operators bring from other terminals and programs, in the real program under each
// common TERM: Backspace sent as Ctrl+H, rxvt's Home and End, Alt with a sequence as rxvt and
// PuTTY send it, F10 and Esc at the quit question, the title after a flag-name edit, and a paste
// whose end never comes, ended by the keys the screen names.
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int USER_ROW0 = 3, LEVEL_COL = 33, FLAG_A_COL = 39;
constexpr int FLAG_ROW0 = 19, NAME_COL = 9;
constexpr int FIND_ROW = 14, FIND_COL = 13;
constexpr int MESSAGE_COL = 45;
constexpr const char* CTRL_H = "\x08";
constexpr const char* DEL = "\x7f";

testing::AssertionResult cursor_at(PtyTerminal& t, int row, int col)
{
    return wait_until(
        t, [&](const Frame& f) { return f.cursor_row == row && f.cursor_col == col; },
        "the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

// Waits until the screen has answered the last keys and returns it.
Frame settled(PtyTerminal& t)
{
    EXPECT_TRUE(wait_quiet(t));
    return frame(t);
}

// From the bar: Mark/Edit, Set/Reset Sel. Flags, Manual: the flag-name editor on A1.
testing::AssertionResult open_flag_editor(PtyTerminal& t)
{
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = press(t, Key::Down, 5); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, 11, 12, "A Flags"); !r) return r;
    if (auto r = press(t, Key::Down, 6); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, 18, MESSAGE_COL, "     Set/Reset/Edit Flags"); !r) return r;
    return cursor_at(t, FLAG_ROW0, NAME_COL);
}

class E2eOperatorKeys : public testing::TestWithParam<const char*> {
protected:
    TempDir dir;
    PtyTerminal t;
    std::string users_before;
    void SetUp() override
    {
        ASSERT_TRUE(make_board(dir.path, 20));
        users_before = read_file(dir.file("USERS.BBS"));
        ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, {{"TERM", GetParam()}}));
        ASSERT_TRUE(wait_started(t));
        ASSERT_TRUE(wait_quiet(t));
    }
};

// The three entries after "12" (the level field), "xyz" (Find User) and "QR" (a flag name) are
// typed and then `erase` is sent in each: their texts before and after it.
struct Erased {
    std::vector<std::string> before, after;
};
testing::AssertionResult erase_in_every_entry(const std::string& folder, const char* term, const char* erase,
                                              Erased& out)
{
    PtyTerminal t;
    if (auto r = start_ufedit(t, folder, 25, 80, {{"TERM", term}}); !r) return r;
    if (auto r = wait_started(t); !r) return r;
    if (auto r = open_user_editor(t); !r) return r;
    if (auto r = cursor_at(t, USER_ROW0, LEVEL_COL); !r) return r;
    auto typed_then_erased = [&](const std::string& text, int row, int col, int width) {
        const std::string was = text_at(t, row, col, width);
        if (auto r = type(t, text); !r) return r;
        if (auto r = wait_until(
                t, [&](const Frame& f) { return text_at(f, row, col, width) != was; }, "the text typed");
            !r)
            return r;
        out.before.push_back(text_at(settled(t), row, col, width));
        if (auto r = send(t, erase); !r) return r;
        if (auto r = wait_until(
                t, [&](const Frame& f) { return text_at(f, row, col, width) != out.before.back(); },
                "the erase shown");
            !r)
            return r;
        const Frame f = settled(t);
        out.after.push_back(text_at(f, row, col, width) + " cursor " + std::to_string(f.cursor_col));
        return testing::AssertionSuccess();
    };
    if (auto r = typed_then_erased("12", USER_ROW0, LEVEL_COL, 5); !r) return r;
    if (auto r = send(t, "/"); !r) return r;
    if (auto r = wait_contains(t, " Find User "); !r) return r;
    if (auto r = typed_then_erased("xyz", FIND_ROW, FIND_COL, 10); !r) return r;
    if (auto r = press(t, Key::Esc); !r) return r;
    if (auto r = wait_until(
            t, [](const Frame& f) { return !contains(f, " Find User "); }, "Find User closed");
        !r)
        return r;
    if (auto r = press(t, Key::Esc); !r) return r;
    if (auto r = wait_text(t, 19, MESSAGE_COL, "  <Esc>  -  Previous Menu"); !r) return r;
    if (auto r = press(t, Key::Esc); !r) return r;
    if (auto r = wait_quiet(t); !r) return r;
    if (auto r = esc_to_bar(t); !r) return r;
    if (auto r = open_flag_editor(t); !r) return r;
    return typed_then_erased("QR", FLAG_ROW0, NAME_COL, 30);
}

// 0x08 deletes as the terminal's own erase byte (DEL) does, in the level field, Find User and a
// flag name: from the same typing each leaves the same text and cursor.
TEST_P(E2eOperatorKeys, CtrlHIsBackspaceInEveryEntry)
{
    close(t);
    Erased by_ctrl_h, by_del;
    ASSERT_TRUE(erase_in_every_entry(dir.path, GetParam(), CTRL_H, by_ctrl_h));
    ASSERT_TRUE(erase_in_every_entry(dir.path, GetParam(), DEL, by_del));
    EXPECT_EQ(by_ctrl_h.before, by_del.before);
    EXPECT_EQ(by_ctrl_h.after, by_del.after);
    ASSERT_EQ(by_ctrl_h.after.size(), 3u);
    EXPECT_EQ(by_ctrl_h.after[1], "xy________ cursor " + std::to_string(FIND_COL + 2));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
}

// rxvt's Home and End, Esc [ 7 ~ and Esc [ 8 ~: along the user's row and along a flag name.
TEST_P(E2eOperatorKeys, RxvtHomeAndEndMove)
{
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));
    ASSERT_TRUE(send(t, "\033[8~"));
    EXPECT_TRUE(cursor_at(t, USER_ROW0, FLAG_A_COL)) << "End: the start of the next field";
    ASSERT_TRUE(send(t, "\033[7~"));
    EXPECT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL)) << "Home: the start of the field before";
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, 19, MESSAGE_COL, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));

    ASSERT_TRUE(open_flag_editor(t));
    ASSERT_TRUE(type(t, "abc"));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0, NAME_COL + 3));
    ASSERT_TRUE(send(t, "\033[7~"));
    EXPECT_TRUE(cursor_at(t, FLAG_ROW0, NAME_COL)) << "Home: the start of the name";
    ASSERT_TRUE(send(t, "\033[8~"));
    const int length = int(text_at(t, FLAG_ROW0, NAME_COL, 30).find_last_not_of(' ') + 1);
    EXPECT_TRUE(cursor_at(t, FLAG_ROW0, NAME_COL + length)) << "End: after the name's last character";
}

// Alt+Down as rxvt and PuTTY send it, Esc Esc [ B, and the other Alt keys of that form: the user
// editor stays open, the cursor where it was, and the next Enter moves along the row as ever
// instead of running a menu command.
TEST_P(E2eOperatorKeys, EscBeforeASequenceIsOneAltKey)
{
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));
    const Frame before = settled(t);
    for (const char* alt :
         {"\033\033[B", "\033\033OB", "\033\033[A", "\033\033[6~", "\033\033[11~", "\033\033[D"}) {
        SCOPED_TRACE(std::string("ESC ESC") + (alt + 2));
        ASSERT_TRUE(send(t, alt));
        const Frame after = settled(t);
        EXPECT_EQ(text_at(after, 18, MESSAGE_COL, 25), "     Mark/Edit User Flags") << dump(after);
        EXPECT_EQ(after.cursor_row, USER_ROW0);
        EXPECT_EQ(after.cursor_col, LEVEL_COL);
        for (int row = 0; row < 25; ++row)
            EXPECT_EQ(row_text(after, row), row_text(before, row)) << "row " << row;
    }
    ASSERT_TRUE(press(t, Key::Enter));
    EXPECT_TRUE(cursor_at(t, USER_ROW0, FLAG_A_COL)) << "Enter in the editor: the next field";
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, 19, MESSAGE_COL, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(quit_program(t)) << "nothing was changed";
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
}

// F10 with nothing unwritten ends the run at once.
TEST_P(E2eOperatorKeys, F10WithNothingUnwrittenEnds)
{
    ASSERT_TRUE(press(t, Key::F10));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
}

// A flag name edited: the title counts it, F10 in the pull-down asks, Esc says no and leaves every
// menu as it was; Write Flags takes the count away, and F10 then ends the run.
TEST_P(E2eOperatorKeys, AFlagNameEditShowsOnTheTitleAndF10Asks)
{
    ASSERT_TRUE(open_flag_editor(t));
    ASSERT_TRUE(wait_contains(t, "20 users  0 marked  0 unwritten"));
    EXPECT_FALSE(contains(frame(t), " name"));
    ASSERT_TRUE(type(t, "Z"));
    ASSERT_TRUE(wait_contains(t, "20 users  0 marked  0 unwritten  1 name"));
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0 + 1, NAME_COL));
    ASSERT_TRUE(type(t, "Y"));
    ASSERT_TRUE(wait_contains(t, "20 users  0 marked  0 unwritten  2 names"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, 19, MESSAGE_COL, "  <Esc>  -  Previous Menu"));
    const Frame menus = settled(t);

    ASSERT_TRUE(press(t, Key::F10));
    ASSERT_TRUE(wait_text(t, 13, 17, "Quit Now (Y/N)?"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 13, 17, 4) != "Quit"; }, "the question closed"));
    const Frame back = settled(t);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(row_text(back, row), row_text(menus, row)) << "row " << row;
    EXPECT_TRUE(running(t));

    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(press(t, Key::Right, 2));
    ASSERT_TRUE(press(t, Key::Enter));  // Write Flags
    ASSERT_TRUE(wait_contains(t, "FLAGS.BBS Updated"));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return !contains(f, " name") && contains(f, "0 unwritten"); },
        "the names count gone"));
    ASSERT_TRUE(press(t, Key::F10));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")).substr(0, 1), "Z");
}

// A paste whose end never comes, in the user editor: after a second the Messages window names the
// way out, Esc twice takes it, and then the keys work again; the paste changed no user.
TEST_P(E2eOperatorKeys, AStuckPasteEndsWithTheKeysTheScreenNames)
{
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));
    const Frame before = settled(t);
    ASSERT_TRUE(send(t, "\033[200~x-x 123\r"));
    ASSERT_TRUE(wait_contains(t, "Paste open: Esc twice ends it"));
    // Keys while it is open are part of the paste: they do nothing.
    ASSERT_TRUE(press(t, Key::End));
    ASSERT_TRUE(send(t, "x"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_contains(t, "Paste ended"));
    const Frame ended = settled(t);
    for (int row = USER_ROW0; row < USER_ROW0 + 13; ++row)
        EXPECT_EQ(row_text(ended, row), row_text(before, row)) << "row " << row;
    EXPECT_EQ(ended.cursor_col, LEVEL_COL);
    EXPECT_TRUE(running(t)) << "the Escs that ended the paste did nothing else";
    // Typed keys work again.
    ASSERT_TRUE(press(t, Key::End));
    EXPECT_TRUE(cursor_at(t, USER_ROW0, FLAG_A_COL));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, 19, MESSAGE_COL, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(quit_program(t)) << "nothing is unwritten";
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eOperatorKeys,
                         testing::Values("xterm-256color", "rxvt", "screen", "linux", "vt100"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace e2e
