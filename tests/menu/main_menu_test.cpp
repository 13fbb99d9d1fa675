// The main loop on a started board: the bar and its pull-downs, the help texts while they are
// in use, Write Users and Write Flags with their file bytes, and Quit with its confirmation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/process.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "menu_fixture.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/title_counts.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/scenario.hpp"

namespace {

using namespace menutest;

const uint16_t DOWN = KEY_WORD_DOWN, UP = KEY_WORD_UP, ENTER = KEY_WORD_ENTER, ESC = KEY_WORD_ESC,
               LEFT = KEY_WORD_LEFT, RIGHT = KEY_WORD_RIGHT;

std::vector<Bytes> three_users()
{
    return {make_record("Ann Arbor", 10, 0x01, 0x00, 0x00, 0x00, 11),
            make_record("Bob Brown", 20, 0x80, 0x01, 0x00, 0x00, 12),
            make_record("Cy Cole", 30, 0xFF, 0x00, 0x10, 0x00, 13)};
}

std::vector<std::string> thirty_two_names()
{
    std::vector<std::string> out;
    for (int i = 0; i < 32; ++i) out.push_back("flag " + std::to_string(i));
    return out;
}

// The menus as main_menu runs them, to read them off the screen.
struct Shown {
    const char* name;
    menu_table MenuTables::*table;
    MenuWindow window;
};
const Shown BAR = {"menu bar", &MenuTables::main_menu_table, MENU_BAR_WINDOW};
const Shown MARK_EDIT = {"Mark/Edit", &MenuTables::mark_edit_table, MARK_EDIT_WINDOW};
const Shown MARK_SELECTED = {"Mark Selected Users", &MenuTables::mark_selected_table, MARK_SELECTED_WINDOW};
const Shown SET_RESET = {"Set/Reset", &MenuTables::set_reset_table, SET_RESET_WINDOW};

class MainMenu : public testing::TestWithParam<Scheme> {
protected:
    BoardDir dir;
    ExpectedScreen at_start;  // the screen right after start-up
    Bytes users_file, flags_file;

    void SetUp() override
    {
        users_file = join_records(three_users());
        flags_file = flag_slots(thirty_two_names());
        flags_file.insert(flags_file.end(), 8, 0xAB);  // bytes past the names, never touched
        write_file("USERS.BBS", users_file);
        write_file("FLAGS.BBS", flags_file);
        ASSERT_EQ(run_start_up(GetParam().video_mode), -1);
        at_start.take_screen();
        reset_file_io();
    }
    const Scheme& s() const { return GetParam(); }
    // Start-up again on the files as they were, for the next case of a table.
    void restart()
    {
        write_file("USERS.BBS", users_file);
        write_file("FLAGS.BBS", flags_file);
        ASSERT_EQ(run_start_up(GetParam().video_mode), -1);
        reset_file_io();
    }
    int lit(const Shown& m) const { return lit_item(menus.*m.table, m.window, s().menu, s().menu_bar); }
    bool is_open(const Shown& m) const
    {
        const menu_table& t = menus.*m.table;
        return t.open == 1 && wn_info(t.handle).open;
    }
    // The start-up screen with the bar on item `bar_item` of the menu bar.
    ExpectedScreen start_screen_with_bar_on(int bar_item) const
    {
        ExpectedScreen e = at_start;
        const menu_item& item = menus.main_menu_table.items[bar_item];
        e.attr(24, item.column, int(std::strlen(item.text)), s().menu_bar);
        return e;
    }
    bool messages_blank() const { return message_rows() == padded({}); }
};

TEST_P(MainMenu, EscOnTheBarReopensItOnMarkEdit)
{
    menu_table& bar = menus.main_menu_table;
    ASSERT_TRUE(waits_after({RIGHT, RIGHT}, main_menu));
    EXPECT_EQ(lit(BAR), 2);
    ASSERT_TRUE(waits_after({ESC}, main_menu));
    EXPECT_EQ(lit(BAR), 0);
    EXPECT_EQ(bar.open, 1);
    EXPECT_EQ(bar.current, -1);
    EXPECT_NE(bar.handle, 0);
    // The new bar window has the values of the first.
    WindowInfo w = wn_info(bar.handle);
    EXPECT_TRUE(w.open);
    EXPECT_FALSE(w.bordered);
    EXPECT_EQ(w.row, 24);
    EXPECT_EQ(w.col, 0);
    EXPECT_EQ(w.width, 80);
    EXPECT_EQ(w.height, 1);
    EXPECT_EQ(w.attr, s().menu);
    EXPECT_EQ(w.border_attr, s().menu_bar_border);
    EXPECT_TRUE(screen_is(start_screen_with_bar_on(0)));
    EXPECT_EQ(wn_open_count(), 5);
}

TEST_P(MainMenu, PullDownsOpenAndLeave)
{
    struct Case {
        const char* what;
        Keys keys;
        const Shown* front;  // the menu waiting for a key
        int lit;             // its highlighted item
        const Shown* under;  // the pull-down under it, when there is one
        int under_lit;
    } cases[] = {
        {"Mark/Edit opens", {ENTER}, &MARK_EDIT, 0, nullptr, 0},
        {"Mark Selected Users opens over it", {ENTER, DOWN, ENTER}, &MARK_SELECTED, 0, &MARK_EDIT, 1},
        {"Set/Reset opens over it", keys({{ENTER}, repeat(DOWN, 5), {ENTER}}), &SET_RESET, 0, &MARK_EDIT, 5},
        {"Mark Menu leaves Mark Selected Users", {ENTER, DOWN, ENTER, UP, ENTER}, &MARK_EDIT, 1, nullptr, 0},
        {"Esc leaves Mark Selected Users", {ENTER, DOWN, ENTER, ESC}, &MARK_EDIT, 1, nullptr, 0},
        {"Mark Menu leaves Set/Reset", keys({{ENTER}, repeat(DOWN, 5), {ENTER, UP, ENTER}}), &MARK_EDIT, 5,
         nullptr, 0},
        {"Esc leaves Set/Reset", keys({{ENTER}, repeat(DOWN, 5), {ENTER, ESC}}), &MARK_EDIT, 5, nullptr, 0},
        {"sub-menu again after Mark Menu",
         {ENTER, DOWN, ENTER, UP, ENTER, ENTER},
         &MARK_SELECTED,
         0,
         &MARK_EDIT,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ASSERT_TRUE(waits_after(c.keys, main_menu));
        EXPECT_TRUE(is_open(*c.front));
        EXPECT_EQ(wn_front(), (menus.*c.front->table).handle);
        EXPECT_EQ(lit(*c.front), c.lit);
        if (c.under) {
            EXPECT_TRUE(is_open(*c.under));
        }
        for (const Shown* m : {&MARK_SELECTED, &SET_RESET}) {
            if (m != c.front && m != c.under) {
                EXPECT_FALSE(is_open(*m)) << m->name;
            }
        }
        // The bar stays on " Mark/Edit " and the menu help is shown.
        EXPECT_EQ(lit(BAR), 0);
        EXPECT_EQ(message_rows(), padded({"", "  <Esc>  -  Previous Menu", "  F1 Help"}));
    }
}

TEST_P(MainMenu, LeavingMarkEditClearsTheMessagesAndRestoresTheScreen)
{
    struct Case {
        const char* what;
        Keys keys;
    } cases[] = {
        {"Esc", {ENTER, ESC}},
        {"Main Menu", {ENTER, UP, ENTER}},
        {"Esc from a sub-menu, then Esc", {ENTER, DOWN, ENTER, ESC, ESC}},
        {"Mark Menu, then Main Menu",
         keys({{ENTER}, repeat(DOWN, 5), {ENTER, UP, ENTER}, repeat(DOWN, 4), {ENTER}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        show_message("something before");
        ASSERT_TRUE(waits_after(c.keys, main_menu));
        EXPECT_FALSE(is_open(MARK_EDIT));
        EXPECT_TRUE(messages_blank());
        EXPECT_TRUE(screen_is(start_screen_with_bar_on(0)));
        EXPECT_EQ(wn_open_count(), 5);
    }
}

// After a command the pull-down stays open on it; a new opening starts on the first item.
TEST_P(MainMenu, PullDownComesBackOnTheCommandChosen)
{
    struct Case {
        const char* what;
        Keys keys;
        int lit;
    } cases[] = {
        {"after Clear Marks", keys({{ENTER}, repeat(DOWN, 3), {ENTER}}), 3},
        {"after Mark Previous", keys({{ENTER}, repeat(DOWN, 2), {ENTER}}), 2},
        {"after Clear Marks and Esc, opened again", keys({{ENTER}, repeat(DOWN, 3), {ENTER, ESC, ENTER}}), 0},
        {"after Clear Marks and Main Menu, opened again",
         keys({{ENTER}, repeat(DOWN, 3), {ENTER}, repeat(DOWN, 6), {ENTER, ENTER}}), 0},
        {"after Clear Sets/Resets", keys({{ENTER}, repeat(DOWN, 6), {ENTER}}), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ASSERT_TRUE(waits_after(c.keys, main_menu));
        EXPECT_TRUE(is_open(MARK_EDIT));
        EXPECT_EQ(wn_front(), menus.mark_edit_table.handle);
        EXPECT_EQ(lit(MARK_EDIT), c.lit);
    }
}

TEST_P(MainMenu, HelpTextsWhileCommandsRun)
{
    const std::vector<std::string> menu_help = padded({"", "  <Esc>  -  Previous Menu", "  F1 Help"});
    struct Case {
        const char* what;
        Keys to_command;  // keys that leave the program waiting inside the command
        std::vector<std::string> during;
        Keys out;  // the key that ends the command
        const Shown* back;
        int lit;
    } cases[] = {
        {"Update Security",
         keys({{ENTER}, repeat(DOWN, 7), {ENTER}}),
         {"     Update User Security", "", "  #####  -  Change Security", "  +####  -  Increment Security",
          "  -####  -  Decrement Security"},
         {ESC},
         &MARK_EDIT,
         7},
        {"Manual user editing",
         keys({{ENTER, DOWN, ENTER}, repeat(DOWN, 3), {ENTER}}),
         {"     Mark/Edit User Flags", "", "  <Tab>  -  Toggle User Mark", "  <Esc>  -  Return to Menu",
          "  F1 Help"},
         {ESC},
         &MARK_SELECTED,
         3},
        {"Manual flag-name editing",
         keys({{ENTER}, repeat(DOWN, 5), {ENTER}, repeat(DOWN, 6), {ENTER}}),
         {"     Set/Reset/Edit Flags", "", "  <Tab>  -  Toggle Flag", "  <^Y>   -  Delete Flag Name",
          "  <Esc>  -  Return to Menu"},
         {ESC},
         &SET_RESET,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ASSERT_TRUE(waits_after(c.to_command, main_menu));
        EXPECT_EQ(message_rows(), padded(c.during));
        // Back in the menu loop: the menu help again, and the menu on the item chosen.
        restart();
        ASSERT_TRUE(waits_after(keys({c.to_command, c.out}), main_menu));
        EXPECT_EQ(message_rows(), menu_help);
        EXPECT_EQ(lit(*c.back), c.lit);
        EXPECT_EQ(wn_front(), (menus.*c.back->table).handle);
    }
}

// A set/reset command of the sub-menu redraws the flag list under the pull-downs; the Mark/Edit
// pull-down comes back whole over it, and the sub-menu in front of both.
TEST_P(MainMenu, SubMenuCommandsLeaveBothPullDownsWhole)
{
    struct Case {
        const char* what;
        int downs;
        const char* a_flags;  // the S/R column of A1 to A4 after it
    } cases[] = {
        {"A Flags", 0, "SSSS"},
        {"D Flags", 3, "    "},
        {"Set Flags", 4, "    "},
        {"ReSet Flags", 5, "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ASSERT_TRUE(waits_after(keys({{ENTER}, repeat(DOWN, 5), {ENTER}, repeat(DOWN, c.downs), {ENTER}}),
                                main_menu));
        EXPECT_EQ(wn_front(), menus.set_reset_table.handle);
        EXPECT_EQ(lit(SET_RESET), c.downs);
        // What shows of the Mark/Edit pull-down below the sub-menu lies over the flag list.
        EXPECT_EQ(text_at(21, 13, 22), " Main Menu            ");
        EXPECT_TRUE(attr_run(21, 13, 22, s().menu));
        EXPECT_EQ(screen.cells[22][12].ch, 192);
        EXPECT_EQ(screen.cells[22][35].ch, 217);
        EXPECT_EQ(screen.cells[19][35].ch, 179) << "the Mark/Edit pull-down's right border";
        EXPECT_EQ(screen.cells[19][24].ch, 179) << "the sub-menu's right border";
        std::string sr;
        for (int k = 0; k < 4; ++k) sr += char(screen.cells[FLAG_ROW0 + k][SR_COLUMN].ch);
        EXPECT_EQ(sr, c.a_flags);
    }
}

TEST_P(MainMenu, QuitWithNothingUnwrittenEndsAtOnce)
{
    // Set/reset choices are not unwritten data.
    Keys list = keys({{ENTER}, repeat(DOWN, 4), {ENTER, ESC, LEFT, ENTER}});
    EXPECT_EQ(run_main_menu(list), 0);
    EXPECT_EQ(scripted.next_key, list.size());
    EXPECT_NE(flags.set_reset[0], ' ');
    EXPECT_EQ(flags.flags_dirty, 0);
    EXPECT_EQ(users.users_dirty, 0);
}

// The confirmation box as it waits for Y or N, cell by cell.
ExpectedScreen with_quit_box(ExpectedScreen e, const Scheme& s)
{
    e.box(9, 14, 15, 65, SINGLE, s.confirm, s.confirm);
    e.text(11, 17, "Data has been modified.  Quitting now without", s.confirm);
    e.text(12, 17, "Writing will abort your modifications.", s.confirm);
    e.text(13, 17, "Quit Now (Y/N)?", s.confirm);
    return e;
}

TEST_P(MainMenu, QuitWithUnwrittenDataAsks)
{
    const uint16_t alt_y = key_word(SCAN_Y, 0), ctrl_y = key_word(SCAN_Y, 0x19);
    enum Outcome { QUITS, BACK_ON_BAR, WAITS_IN_BOX };
    struct Case {
        const char* what;
        bool users_dirty, flags_dirty;
        Keys answer;
        Outcome outcome;
    } cases[] = {
        {"y, users unwritten", true, false, {letter('y')}, QUITS},
        {"Y, flag names unwritten", false, true, {letter('Y')}, QUITS},
        {"y, both unwritten", true, true, {letter('y')}, QUITS},
        {"n", true, false, {letter('n')}, BACK_ON_BAR},
        {"N", false, true, {letter('N')}, BACK_ON_BAR},
        {"Esc, Enter and others ignored",
         true,
         false,
         {ESC, ENTER, SPACE_KEY, letter('x'), letter('1'), alt_y, ctrl_y, KEY_WORD_TAB, DOWN},
         WAITS_IN_BOX},
        {"ignored keys, then y", false, true, {ESC, ENTER, alt_y, letter('q'), letter('y')}, QUITS},
        {"ignored keys, then n", true, true, {ESC, letter('m'), letter('n')}, BACK_ON_BAR},
        {"a pasted y answers nothing", true, false, pasted("yY"), WAITS_IN_BOX},
        {"a pasted n neither", false, true, pasted("n"), WAITS_IN_BOX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        users.users_dirty = c.users_dirty;
        flags.flags_dirty = c.flags_dirty;
        Keys list = keys({{LEFT, ENTER}, c.answer});
        if (c.outcome == QUITS) {
            EXPECT_EQ(run_main_menu(list), 0);
            EXPECT_EQ(scripted.next_key, list.size());
        } else {
            ASSERT_TRUE(waits_after(list, main_menu));
        }
        if (c.outcome == WAITS_IN_BOX) {
            EXPECT_TRUE(screen_is(with_quit_box(start_screen_with_bar_on(3), s())));
        } else {
            // The box closed: the screen is back as it was, the bar on " Quit ".
            EXPECT_TRUE(screen_is(start_screen_with_bar_on(3)));
            EXPECT_EQ(wn_open_count(), 5);
        }
    }
}

TEST_P(MainMenu, WriteUsersWritesTheDueRecordsAndRedraws)
{
    // In memory: user 1 changed and not marked, user 2 marked, user 0 only marked before.
    set_flag_byte(1, 2, 0x5A);
    set_security_level(1, 777);
    fixture_marks()[0] = MARK_PREVIOUS;
    fixture_marks()[1] = MARK_CHANGED;
    fixture_marks()[2] = MARK_ON | MARK_PREVIOUS;
    users.users_dirty = 1;
    refresh_user_list();
    ASSERT_EQ(screen.cells[USER_ROW0 + 1][MARK_COLUMN].ch, 26);
    ASSERT_EQ(screen.cells[USER_ROW0 + 2][MARK_COLUMN].ch, '*');

    ASSERT_TRUE(waits_after({RIGHT, ENTER}, main_menu));
    Bytes want = users_file;
    want[158 + 122] = 0x5A;
    want[158 + 132] = 777 & 0xFF;
    want[158 + 133] = 777 >> 8;
    EXPECT_EQ(read_file("USERS.BBS"), want);
    // The changed record written as its span from the flags to the level (bytes 120 to 133); the
    // marked one, with nothing changed, only read back.
    std::vector<long> offsets;
    for (const FileOp& op : file_ops(FileOpKind::pwrite, users.users_file)) {
        EXPECT_EQ(op.count, 14u);
        offsets.push_back(op.offset);
    }
    EXPECT_EQ(offsets, (std::vector<long>{158 + 120}));
    EXPECT_EQ(users.users_dirty, 0);
    // Redrawn without a star or an arrow; the previous marks show their dots.
    EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, 249);
    EXPECT_EQ(screen.cells[USER_ROW0 + 1][MARK_COLUMN].ch, ' ');
    EXPECT_EQ(screen.cells[USER_ROW0 + 2][MARK_COLUMN].ch, 249);
    EXPECT_EQ(text_at(USER_ROW0 + 1, LEVEL_COLUMN, 5), "777  ");
    EXPECT_EQ(text_at(USER_ROW0 + 1, FLAG_COLUMN[2], 8), "-X-XX-X-");
    // The cursor row stays highlighted, the user list being in front.
    EXPECT_EQ(screen.cells[USER_ROW0][NAME_COLUMN].attr, s().highlight);
    EXPECT_EQ(screen.cells[USER_ROW0 + 1][NAME_COLUMN].attr, s().list);
    EXPECT_EQ(message_rows(), padded({"", "  USERS.BBS Updated"}));
    EXPECT_EQ(lit(BAR), 1);
}

TEST_P(MainMenu, WriteUsersRedrawKeepsTheFlagListInFront)
{
    activate_flag_list(0);
    fixture_marks()[0] = MARK_ON;
    users.users_dirty = 1;
    ASSERT_TRUE(waits_after({RIGHT, ENTER}, main_menu));
    EXPECT_EQ(screen.cells[USER_ROW0][MARK_COLUMN].ch, ' ');
    EXPECT_TRUE(attr_run(USER_ROW0, 1, 78, s().list));
    EXPECT_EQ(screen.cells[FLAG_ROW0][FLAG_NAME_COLUMN].attr, s().highlight);
}

TEST_P(MainMenu, WriteUsersWithNothingUnwrittenWritesAndRedrawsNothing)
{
    fixture_marks()[1] = MARK_ON;
    refresh_user_list();
    refresh_title_counts();
    // A change the program does not know of: it must not be written nor shown.
    fixture_set_level(2, 999);
    ExpectedScreen before;
    before.take_screen();
    ASSERT_TRUE(waits_after({RIGHT, ENTER}, main_menu));
    EXPECT_EQ(read_file("USERS.BBS"), users_file);
    EXPECT_EQ(file_op_count(FileOpKind::write), 0);
    EXPECT_EQ(file_op_count(FileOpKind::pwrite), 0);
    EXPECT_EQ(file_op_count(FileOpKind::seek), 0);
    EXPECT_EQ(fixture_marks()[1], MARK_ON);
    EXPECT_EQ(screen.cells[USER_ROW0 + 1][MARK_COLUMN].ch, '*');
    EXPECT_EQ(text_at(USER_ROW0 + 2, LEVEL_COLUMN, 5), "30   ");
    EXPECT_EQ(message_rows(), padded({"", "  USERS.BBS Updated"}));
    // Apart from the line and the bar, the screen is as it was.
    for (int r = MESSAGE_ROW0; r < MESSAGE_ROW0 + MESSAGE_ROWS; ++r)
        for (int c = MESSAGE_COL0; c < MESSAGE_COL0 + MESSAGE_WIDTH; ++c)
            before.cells[r][c] = screen.cells[r][c];
    before.attr(24, 26, 13, s().menu_bar);
    EXPECT_TRUE(screen_is(before));
}

// Users the write could not put in the file: the lines say how many and why, fitting the
// window; they keep their marks, users_dirty stays, Quit asks.
TEST_P(MainMenu, WriteUsersWithUsersLeftUnwrittenSaysWhyAndQuitAsks)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        {"file cut to one record", {"", "  2 users not written:", "  gone from USERS.BBS"}},
        {"another user in record 2, the file cut to two",
         {"", "  2 users not written:", "  another user there now: 1", "  gone from USERS.BBS: 1"}},
        {"file replaced", {"", "  2 users not written:", "  USERS.BBS was replaced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        set_security_level(1, 11);
        set_security_level(2, 22);
        fixture_marks()[1] = MARK_CHANGED;
        fixture_marks()[2] = MARK_ON | MARK_CHANGED;
        users.users_dirty = 1;
        Bytes other = users_file;
        if (c.lines.size() == 3 && c.lines[2] == "  gone from USERS.BBS") {
            other.resize(158);
            write_file("USERS.BBS", other);
        } else if (c.lines.size() == 4) {
            other[158 + 1] ^= 0x20;  // the name of user 1 is no longer the one held
            other.resize(2 * 158);
            write_file("USERS.BBS", other);
        } else {
            write_file("USERS.NEW", other);
            ASSERT_EQ(std::rename("USERS.NEW", "USERS.BBS"), 0);
        }
        ASSERT_TRUE(waits_after({RIGHT, ENTER}, main_menu));
        EXPECT_EQ(message_rows(), padded(c.lines));
        for (const std::string& line : c.lines) EXPECT_LE(line.size(), size_t(MESSAGE_WIDTH)) << line;
        EXPECT_EQ(read_file("USERS.BBS"), other);
        EXPECT_EQ(fixture_marks()[1], MARK_CHANGED);
        EXPECT_EQ(fixture_marks()[2], MARK_ON | MARK_CHANGED);
        EXPECT_EQ(users.users_dirty, 1);
        ASSERT_TRUE(waits_after({RIGHT, RIGHT, ENTER}, main_menu));
        EXPECT_EQ(text_at(13, 17, 15), "Quit Now (Y/N)?");
    }
}

// A failure on USERS.BBS ends the run with error 108 and says what happened; the calls on the
// journal fail without it (see the write's own tests).
TEST_P(MainMenu, FailedWriteOfUsersIsError108)
{
    const std::string not_written =
        ": not written (nothing of this write is left in the file; every change is kept): Input/output "
        "error\n";
    const std::string not_synced = " to the disk" + not_written;
    struct Case {
        const char* what;
        FileOpKind kind;
        int nth;  // the calls before it are the journal's, or the read for its old values
        std::string why;
    } cases[] = {
        {"identity", FileOpKind::same_file, 1, "cannot write USERS.BBS in " + working_folder() + not_written},
        {"lock", FileOpKind::lock, 2, "cannot write USERS.BBS in " + working_folder() + not_written},
        {"pread", FileOpKind::pread, 2, "cannot write USERS.BBS in " + working_folder() + not_written},
        {"pwrite", FileOpKind::pwrite, 3, "cannot write USERS.BBS in " + working_folder() + not_written},
        {"sync", FileOpKind::sync, 2, "cannot sync USERS.BBS in " + working_folder() + not_synced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("USERS.BBS.journal");  // the last case's, kept for a next start
        remove_kept_files();               // and the changes the last case's error kept
        restart();
        mark_user(0);
        set_security_level(0, 5);
        fail_file_op(c.kind, c.nth);
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_main_menu({RIGHT, ENTER}), 3);
        // The failing call's error (the file seam gives EIO) names the cause on standard error.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ufedit: error 108: " + c.why + "Abnormal program termination\r\n");
        EXPECT_EQ(message_rows(), padded({"", "  Error #108"}));
        EXPECT_EQ(kept_files().size(), 1u) << "the unwritten level kept for the next start";
    }
}

TEST_P(MainMenu, WriteFlagsWritesAll32Names)
{
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "names changed" : "nothing changed");
        restart();
        if (changed) {
            std::memcpy(flags.flag_names[0], "first\0", 6);
            std::memcpy(flags.flag_names[31], "the last one, D8\0", 17);
            flags.flags_dirty = 1;
        }
        ASSERT_TRUE(waits_after({RIGHT, RIGHT, ENTER}, main_menu));
        Bytes want = flags_file;
        if (changed) {
            std::memcpy(want.data(), "first\0", 6);
            std::memcpy(want.data() + 31 * 31, "the last one, D8\0", 17);
        }
        EXPECT_EQ(read_file("FLAGS.BBS"), want);
        auto writes = file_ops(FileOpKind::write);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].offset, 0);
        EXPECT_EQ(writes[0].size * writes[0].count, 992u);
        EXPECT_EQ(flags.flags_dirty, 0);
        EXPECT_EQ(message_rows(), padded({"", "  FLAGS.BBS Updated"}));
        EXPECT_EQ(lit(BAR), 2);
        // Nothing unwritten: Quit ends at once.
        EXPECT_EQ(run_main_menu({RIGHT, ENTER}), 0);
    }
}

TEST_P(MainMenu, ShortWriteOfFlagsIsReportedAndKeepsThemUnwritten)
{
    struct Case {
        const char* what;
        FileOpKind kind;
        long short_count;  // -1: the call fails
    } cases[] = {
        {"20 names of 32", FileOpKind::write, 20},
        {"31 names of 32", FileOpKind::write, 31},
        {"no name", FileOpKind::write, -1},
        {"flush", FileOpKind::flush, -1},
        {"sync", FileOpKind::sync, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        std::memcpy(flags.flag_names[31], "renamed\0", 8);
        flags.flags_dirty = 1;
        if (c.short_count >= 0) shorten_file_op(c.kind, 1, size_t(c.short_count));
        else fail_file_op(c.kind, 1);
        ASSERT_TRUE(waits_after({RIGHT, RIGHT, ENTER}, main_menu));
        EXPECT_EQ(message_rows(), padded({"", "  FLAGS.BBS Not Updated"}));
        EXPECT_EQ(flags.flags_dirty, 1);
        // Quit now asks, the names being still unwritten.
        ASSERT_TRUE(waits_after({RIGHT, ENTER}, main_menu));
        EXPECT_EQ(text_at(13, 17, 15), "Quit Now (Y/N)?");
        EXPECT_EQ(lit(BAR), 3);
    }
}

// The bar cannot open again: a line says so, and the next key tries again.
TEST_P(MainMenu, BarThatCannotOpenIsReportedAndRetried)
{
    menu_table& bar = menus.main_menu_table;
    ASSERT_TRUE(waits_after({ESC}, main_menu));  // closes the bar, and opens it again
    wn_close(bar.handle);
    bar.open = 0;
    std::vector<int> fillers;
    while (int h = wn_open(NO_BORDER_PAGE, 24, 0, 1, 1, 0x07, 0x07)) fillers.push_back(h);
    ASSERT_FALSE(fillers.empty());
    ASSERT_TRUE(waits_after({letter('a')}, main_menu));
    EXPECT_EQ(message_rows(), padded({"", "  Menu bar cannot open", "  Menu bar cannot open"}));
    EXPECT_EQ(bar.open, 0);
    // Room again: the next key brings the bar back on its first item.
    for (int h : fillers) wn_close(h);
    ASSERT_TRUE(waits_after({letter('a')}, main_menu));
    EXPECT_EQ(bar.open, 1);
    EXPECT_EQ(lit(BAR), 0);
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, MainMenu, testing::ValuesIn(SCHEMES), scheme_name);

}  // namespace
