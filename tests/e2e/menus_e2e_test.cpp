// The menu bar, the pull-downs, writing both files and quitting, as a user drives them.
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

struct Scheme {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool mono;
};
// The case by its name in test listings, not as bytes.
void PrintTo(const Scheme& c, std::ostream* os) { *os << c.name; }

class E2eMenus : public ::testing::TestWithParam<Scheme> {
protected:
    TempDir dir;
    PtyTerminal t;

    void SetUp() override
    {
        ASSERT_TRUE(make_board(dir.path, 30));
        ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, GetParam().env));
        ASSERT_TRUE(wait_started(t));
        ASSERT_TRUE(wait_text(t, 19, 45, "  FLAGS.BBS Updated"));
    }

    // A pull-down item shows the bar: blue background, or normal video in the monochrome scheme.
    // The cell left of the item is the pull-down's border, in the menu's own attribute.
    bool highlighted(const Frame& f, int row, int col) const
    {
        const Cell& c = cell(f, row, col + 1);
        const Cell& border = cell(f, row, col - 1);
        bool in_menu = border.ch == U'│' && (GetParam().mono ? border.reverse : border.bg == 7);
        return in_menu && (GetParam().mono ? !c.reverse : c.bg == 4);
    }

    testing::AssertionResult wait_highlight(int row, int col, const char* what)
    {
        return wait_until(
            t, [&](const Frame& f) { return highlighted(f, row, col); }, what);
    }

    testing::AssertionResult wait_bar(int item)
    {
        return wait_until(
            t, [item](const Frame& f) { return menu_bar_highlight(f) == item; }, "the bar item");
    }

    // Mark/Edit pull-down: window at (9, 12), items from screen row 10, column 13.
    static int mark_edit_row(int table_row) { return 10 + table_row; }
};

TEST_P(E2eMenus, EveryPullDownOpensAndEscWalksBack)
{
    ASSERT_TRUE(wait_bar(0));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 10, 13, " Mark All Users       "));
    ASSERT_TRUE(wait_highlight(10, 13, "the bar on Mark All Users"));
    ASSERT_TRUE(wait_text(t, 19, 45, "  <Esc>  -  Previous Menu"));
    EXPECT_TRUE(wait_text(t, 20, 13, " Update Flags         "));

    // Up from the first item wraps to " Main Menu ".
    ASSERT_TRUE(press(t, Key::Up));
    ASSERT_TRUE(wait_highlight(mark_edit_row(11), 13, "the bar on Main Menu"));
    ASSERT_TRUE(press(t, Key::Down, 2));  // wraps to Mark All Users, then Mark Selected Users
    ASSERT_TRUE(wait_highlight(mark_edit_row(1), 13, "the bar on Mark Selected Users"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 11, 11, " User Flag Set   "));
    EXPECT_TRUE(wait_text(t, 16, 11, " Mark Menu       "));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 11, 11, 5) != " User"; }, "sub-menu closed"));
    ASSERT_TRUE(wait_highlight(mark_edit_row(1), 13, "the bar back on Mark Selected Users"));

    // Space moves on like Down: to " Set/Reset Sel. Flags " (table row 6).
    ASSERT_TRUE(send(t, "    "));
    ASSERT_TRUE(wait_highlight(mark_edit_row(6), 13, "the bar on Set/Reset Sel. Flags"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 11, 11, " A Flags     "));
    EXPECT_TRUE(wait_text(t, 19, 11, " Mark Menu   "));
    // Its leave item closes it; Esc then leaves Mark/Edit and clears the Messages window.
    ASSERT_TRUE(press(t, Key::Up));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 11, 11, 8) != " A Flags"; }, "sub-menu closed"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 10, 13, 5) != " Mark"; }, "pull-down closed"));
    ASSERT_TRUE(wait_quiet(t));
    for (int row = 18; row <= 22; ++row) EXPECT_EQ(text_at(t, row, 45, 34), std::string(34, ' ')) << row;
    // Opened again, it starts on its first item.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_highlight(10, 13, "a new pull-down starts on its first item"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST_P(E2eMenus, EscOnTheBarBringsItBackOnTheFirstItem)
{
    ASSERT_TRUE(press(t, Key::Right, 2));
    ASSERT_TRUE(wait_bar(2));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_bar(0));
    EXPECT_EQ(text_at(t, 24, 64, 6), " Quit ");
    ASSERT_TRUE(press(t, Key::Left));  // wraps to Quit
    ASSERT_TRUE(wait_bar(3));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST_P(E2eMenus, WriteUsersWithoutChangesWritesNothing)
{
    std::string before = read_file(dir.file("USERS.BBS"));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 20, 45, "  USERS.BBS Updated"));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before);
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST_P(E2eMenus, WriteUsersAfterAChangeWritesTheFlagsAndClearsTheMarks)
{
    std::string before = read_file(dir.file("USERS.BBS"));
    // Mark All Users, Set/Reset All Flags (every choice 'S'), Update Flags.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_highlight(10, 13, "Mark/Edit open"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 3, 3, "*"));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 19, 40, "S"));
    ASSERT_TRUE(press(t, Key::Down, 4));  // from Set/Reset All Flags to Update Flags
    ASSERT_TRUE(wait_highlight(mark_edit_row(10), 13, "the bar on Update Flags"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 4, 39, "XXXXXXXX  XXXXXXXX  XXXXXXXX  XXXXXXXX"));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 19, 45, "  USERS.BBS Updated"));
    ASSERT_TRUE(wait_quiet(t));
    // Marks and changes are cleared; the previous-mark dot stays for Mark Previous.
    for (int row = 3; row <= 15; ++row) EXPECT_EQ(text_at(t, row, 3, 1), "∙") << "row " << row;

    std::string after = read_file(dir.file("USERS.BBS"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        size_t offset = i % 158;
        if (offset >= 120 && offset <= 123) EXPECT_EQ(uint8_t(after[i]), 0xFF) << "flag byte at " << i;
        else ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    // Written: Quit asks nothing.
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST_P(E2eMenus, WriteFlagsWritesAllNames)
{
    ASSERT_TRUE(press(t, Key::Right, 2));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 20, 45, "  FLAGS.BBS Updated"));
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), std::string(992, '\0'));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

TEST_P(E2eMenus, QuitWithUnwrittenDataAsksAndOnlyYNOrEscAnswer)
{
    std::string before = read_file(dir.file("USERS.BBS"));
    // Mark All Users and Update Flags with no choice made: records changed in memory, nothing else.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 3, 3, "*"));
    ASSERT_TRUE(press(t, Key::Up, 2));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(esc_to_bar(t));
    ASSERT_TRUE(press(t, Key::Left));
    ASSERT_TRUE(wait_bar(3));
    ASSERT_TRUE(press(t, Key::Enter));
    // The box: window at (9, 14), interior from screen row 10, column 15.
    ASSERT_TRUE(wait_text(t, 11, 17, "Data has been modified.  Quitting now without"));
    EXPECT_TRUE(wait_text(t, 12, 17, "Writing will abort your modifications."));
    EXPECT_TRUE(wait_text(t, 13, 17, "Quit Now (Y/N)?"));
    Frame box = frame(t);
    if (GetParam().mono) {
        EXPECT_TRUE(cell(box, 11, 17).reverse);
        EXPECT_TRUE(cell(box, 11, 17).bold);
    } else {
        EXPECT_EQ(cell(box, 11, 17).fg, 1);
        EXPECT_EQ(cell(box, 11, 17).bg, 7);
    }
    // Enter and other keys leave it waiting.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(type(t, "q1 "));
    ASSERT_TRUE(wait_quiet(t, milliseconds(200)));
    EXPECT_TRUE(running(t));
    EXPECT_EQ(text_at(t, 13, 17, 15), "Quit Now (Y/N)?");
    // n returns to the bar on " Quit ": seen, it shows that every key before it was read, and
    // none of them ended the program.
    ASSERT_TRUE(type(t, "n"));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 13, 17, 4) != "Quit"; }, "the box closed"));
    ASSERT_TRUE(wait_bar(3));
    EXPECT_TRUE(running(t));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before) << "a key in the box wrote USERS.BBS";
    // Esc is No: the box closes, the bar stays on " Quit ", nothing changes.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 13, 17, "Quit Now (Y/N)?"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, 13, 17, 4) != "Quit"; }, "the box closed by Esc"));
    ASSERT_TRUE(wait_bar(3));
    EXPECT_TRUE(running(t));
    EXPECT_EQ(text_at(t, 0, 46, 33), "30 users  30 marked  30 unwritten") << dump(t);
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 13, 17, "Quit Now (Y/N)?"));
    ASSERT_TRUE(type(t, "y"));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before) << "quitting writes nothing";
}

TEST_P(E2eMenus, NoCursorInTheMenusAfterAnEditor)
{
    // The user editor shows the cursor in the level field.
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return f.cursor_visible; }, "the editor's cursor"));
    EXPECT_EQ(frame(t).cursor_row, 3);
    EXPECT_EQ(frame(t).cursor_col, 33);
    // Back in the sub-menu the cursor is gone.
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_text(t, 19, 45, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_FALSE(frame(t).cursor_visible) << dump(t);
    // A bar move seen on the screen: the frame is the sub-menu's own, and still without the cursor.
    ASSERT_TRUE(press(t, Key::Up));
    ASSERT_TRUE(wait_until(
        t, [this](const Frame& f) { return highlighted(f, 13, 11); }, "the bar on Security Level"));
    EXPECT_FALSE(frame(t).cursor_visible) << dump(t);
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(t.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, E2eMenus,
                         ::testing::Values(Scheme{"colour", {}, false},
                                           Scheme{"mono", {{"NO_COLOR", "1"}}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
