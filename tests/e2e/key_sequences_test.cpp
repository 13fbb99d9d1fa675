// The keys of every common terminal, whatever TERM's description lists, and pasted text, in the real
// program: a sequence is one key or none and never typed characters; a paste goes only into text
// entries.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr size_t RECORD = 158;
constexpr int USER_ROW0 = 3, USER_ROWS = 13, LEVEL_COL = 33, FLAG_A_COL = 39;
constexpr int FLAG_ROW0 = 19, FLAG_LABEL_COL = 4, NAME_COL = 9, NAME_WIDTH = 30;
constexpr int FIND_FIELD_ROW = 14, FIND_FIELD_COL = 13;

// The sequences every terminal agrees on, with modifiers, and a few no key has. None of them
// changes a user or a flag name; Del, which deletes, is left out.
const char* const SEQUENCES[] = {
    "\033[1~",  "\033[7~",  "\033[H",       "\033OH",       "\033[4~",   "\033[8~",     "\033[F",
    "\033OF",   "\033[2~",  "\033[5~",      "\033[6~",      "\033[A",    "\033[B",      "\033[C",
    "\033[D",   "\033OA",   "\033OB",       "\033OC",       "\033OD",    "\033[11~",    "\033[12~",
    "\033[13~", "\033[14~", "\033[15~",     "\033[17~",     "\033[18~",  "\033[19~",    "\033[20~",
    "\033[21~", "\033[23~", "\033[24~",     "\033OP",       "\033OQ",    "\033OR",      "\033OS",
    "\033[[A",  "\033[[E",  "\033[1;5C",    "\033[5;5~",    "\033[1;2A", "\033[1;5H",   "\033[15;2~",
    "\033[I",   "\033[O",   "\033[<0;5;5M", "\033[<0;5;5m", "\033[99~",  "\033[1;2;3~", "\033[?1;2c",
};

bool write_whole(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string record(const std::string& name, int16_t level, unsigned seed)
{
    std::string r(RECORD, '\0');
    for (size_t i = 0; i < RECORD; ++i) r[i] = char((seed * 131 + i * 29 + 7) & 0xFF);
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    for (size_t i = 120; i < 124; ++i) r[i] = 0;
    r[132] = char(uint16_t(level) & 0xFF);
    r[133] = char(uint16_t(level) >> 8);
    return r;
}

testing::AssertionResult cursor_at(PtyTerminal& t, int row, int col)
{
    return wait_until(
        t, [&](const Frame& f) { return f.cursor_row == row && f.cursor_col == col; },
        "the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

std::vector<std::string> user_rows(const Frame& f)
{
    std::vector<std::string> rows;
    for (int r = USER_ROW0; r < USER_ROW0 + USER_ROWS; ++r) rows.push_back(text_at(f, r, 1, 78));
    return rows;
}

// Each flag row on screen shows the name FLAGS.BBS holds for its label, whichever rows the view shows.
testing::AssertionResult names_as_in(const Frame& f, const std::string& flags_file)
{
    for (int r = FLAG_ROW0; r < FLAG_ROW0 + 4; ++r) {
        const std::string label = text_at(f, r, FLAG_LABEL_COL, 2);
        if (label.size() != 2 || label[0] < 'A' || label[0] > 'D' || label[1] < '1' || label[1] > '8')
            continue;
        const size_t slot = size_t(label[0] - 'A') * 8 + size_t(label[1] - '1');
        std::string name = flags_file.substr(slot * 31, 31);
        name = name.substr(0, name.find('\0'));
        name.resize(NAME_WIDTH, ' ');
        if (text_at(f, r, NAME_COL, NAME_WIDTH) != name)
            return testing::AssertionFailure() << label << " shows \"" << text_at(f, r, NAME_COL, NAME_WIDTH)
                                               << "\", the file holds \"" << name << "\"\n"
                                               << dump(f);
    }
    return testing::AssertionSuccess();
}

// F3 in the user editor opens Find User: closed again with Esc.
testing::AssertionResult close_find_prompt(PtyTerminal& t)
{
    if (!contains(t, " Find User ")) return testing::AssertionSuccess();
    if (auto r = press(t, Key::Esc); !r) return r;
    return wait_until(
        t, [](const Frame& f) { return !contains(f, " Find User "); }, "the prompt closed");
}

// F1 opens the help of the place: closed again by any key, which does nothing else.
testing::AssertionResult close_key_help(PtyTerminal& t)
{
    if (!contains(t, " Keys of the ")) return testing::AssertionSuccess();
    if (auto r = press(t, Key::Esc); !r) return r;
    return wait_until(
        t, [](const Frame& f) { return !contains(f, " Keys of the "); }, "the help closed");
}

// From the start: Mark/Edit, Set/Reset Sel. Flags, Manual.
testing::AssertionResult open_flag_editor(PtyTerminal& t)
{
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = press(t, Key::Down, 5); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, 11, 12, "A Flags"); !r) return r;
    if (auto r = press(t, Key::Down, 6); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_text(t, 18, 45, "     Set/Reset/Edit Flags");
}

// From an editor back to the bar, where Quit must end the run at once.
testing::AssertionResult leave_and_quit(PtyTerminal& t)
{
    for (int i = 0; i < 3; ++i) {
        if (auto r = press(t, Key::Esc); !r) return r;
        if (auto r = wait_quiet(t); !r) return r;
    }
    return quit_program(t);
}

class E2eKeySequences : public testing::TestWithParam<const char*> {
protected:
    TempDir dir;
    PtyTerminal t;
    std::string users_before, flags_before;
    testing::AssertionResult start(int users = 10)
    {
        if (auto r = make_board(dir.path, users); !r) return r;
        users_before = read_file(dir.file("USERS.BBS"));
        if (auto r = start_ufedit(t, dir.path, 25, 80, {{"TERM", GetParam()}}); !r) return r;
        if (auto r = wait_started(t); !r) return r;
        flags_before = read_file(dir.file("FLAGS.BBS"));
        return wait_quiet(t);
    }
    void expect_files_as_before()
    {
        EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
        EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), flags_before);
    }
};

TEST_P(E2eKeySequences, NoneChangesAUser)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));
    const std::vector<std::string> rows = user_rows(frame(t));
    for (const char* s : SEQUENCES) {
        SCOPED_TRACE(std::string("ESC") + (s + 1));
        ASSERT_TRUE(send(t, s));
        ASSERT_TRUE(wait_quiet(t));
        ASSERT_TRUE(close_find_prompt(t));
        ASSERT_TRUE(close_key_help(t));
        Frame f = frame(t);
        EXPECT_EQ(user_rows(f), rows) << dump(f);
    }
    ASSERT_TRUE(leave_and_quit(t)) << "Quit asks nothing: nothing is unwritten";
    EXPECT_EQ(t.exit_code, 0);
    expect_files_as_before();
}

TEST_P(E2eKeySequences, NoneChangesAFlagName)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_flag_editor(t));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0, NAME_COL));
    for (const char* s : SEQUENCES) {
        SCOPED_TRACE(std::string("ESC") + (s + 1));
        ASSERT_TRUE(send(t, s));
        ASSERT_TRUE(wait_quiet(t));
        ASSERT_TRUE(close_key_help(t));
        EXPECT_TRUE(names_as_in(frame(t), flags_before));
    }
    ASSERT_TRUE(leave_and_quit(t)) << "Quit asks nothing: nothing is unwritten";
    EXPECT_EQ(t.exit_code, 0);
    expect_files_as_before();
}

// End sent as VT220 keys send it, then x: A1 of the user under the cursor, as the End the terminal's
// description lists does on the next user; Write Users stores exactly these two bits.
TEST_P(E2eKeySequences, EndThenXSetsA1AsTheListedEndDoes)
{
    const std::string board =
        record("Alice Smith", 25, 1) + record("Bob Jones", 32000, 2) + record("Carol", 10, 3);
    ASSERT_TRUE(write_whole(dir.file("USERS.BBS"), board));
    ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, {{"TERM", GetParam()}}));
    ASSERT_TRUE(wait_text(t, USER_ROW0, 4, "Alice Smith"));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));

    ASSERT_TRUE(send(t, "\033[4~"));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, FLAG_A_COL));
    ASSERT_TRUE(send(t, "x"));
    ASSERT_TRUE(wait_text(t, USER_ROW0, FLAG_A_COL, "X-------"));
    EXPECT_EQ(text_at(t, USER_ROW0, LEVEL_COL, 5), "25   ") << dump(t);

    // Back to the level field of the next user, then the End key of the description.
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 18, 45, "     Mark/Edit User Flags"));
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 1, LEVEL_COL));
    ASSERT_TRUE(press(t, Key::End));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 1, FLAG_A_COL));
    ASSERT_TRUE(send(t, "x"));
    ASSERT_TRUE(wait_text(t, USER_ROW0 + 1, FLAG_A_COL, "X-------"));
    EXPECT_EQ(text_at(t, USER_ROW0 + 1, LEVEL_COL, 5), "32000") << dump(t);

    // Mark Selected Users, Mark/Edit, the bar; Write Users.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(press(t, Key::Esc));
        ASSERT_TRUE(wait_quiet(t));
    }
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    ASSERT_TRUE(quit_program(t));
    std::string expected = board;
    expected[120] = 0x01;
    expected[RECORD + 120] = 0x01;
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), expected);
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eKeySequences, testing::Values("xterm-256color", "vt100"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(E2ePaste, IntoTheUserListChangesNothingWithOneBeep)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 10));
    const std::string users_before = read_file(dir.file("USERS.BBS"));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_TRUE(bracketed_paste(t)) << "the program asks for pastes in brackets";
    EXPECT_TRUE(application_cursor_keys(t)) << "and for the keypad's own sequences";
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));
    const std::vector<std::string> rows = user_rows(frame(t));
    // On the level field, then on A1.
    for (bool on_flags : {false, true}) {
        if (on_flags) {
            ASSERT_TRUE(press(t, Key::End));
            ASSERT_TRUE(cursor_at(t, USER_ROW0, FLAG_A_COL));
        }
        const int bells = t.bells;
        ASSERT_TRUE(paste(t, "x-x 123"));
        ASSERT_TRUE(wait_quiet(t));
        Frame f = frame(t);
        EXPECT_EQ(user_rows(f), rows) << dump(f);
        EXPECT_EQ(t.bells, bells + 1) << "one beep for the whole paste";
        EXPECT_EQ(f.cursor_row, USER_ROW0);
        EXPECT_EQ(f.cursor_col, on_flags ? FLAG_A_COL : LEVEL_COL);
    }
    const std::string flags_before = read_file(dir.file("FLAGS.BBS"));
    ASSERT_TRUE(leave_and_quit(t)) << "Quit asks nothing: nothing is unwritten";
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), flags_before);
    EXPECT_FALSE(bracketed_paste(t)) << "bracketed paste is given back with the terminal";
    EXPECT_FALSE(application_cursor_keys(t));
}

TEST(E2ePaste, IntoFindUserFindsAsTypedTextDoes)
{
    TempDir dir;
    const std::string board = record("Alice Smith", 10, 1) + record("Carol", 20, 2) +
                              record("Bob x-x 123 Jones", 30, 3) + record("Dave", 40, 4) +
                              record("Eve x-x 123", 50, 5);
    ASSERT_TRUE(write_whole(dir.file("USERS.BBS"), board));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_text(t, USER_ROW0, 4, "Alice Smith"));
    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));

    // Typed: from Alice the search lands on Bob.
    ASSERT_TRUE(send(t, "/"));
    ASSERT_TRUE(wait_contains(t, " Find User "));
    ASSERT_TRUE(type(t, "x-x 123"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 2, LEVEL_COL));
    // Pasted, from Carol: the same search lands on Bob again.
    ASSERT_TRUE(press(t, Key::Up));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 1, LEVEL_COL));
    ASSERT_TRUE(send(t, "/"));
    ASSERT_TRUE(wait_contains(t, " Find User "));
    const int bells = t.bells;
    ASSERT_TRUE(paste(t, "x-x 123"));
    ASSERT_TRUE(wait_text(t, FIND_FIELD_ROW, FIND_FIELD_COL, "x-x 123_"));
    ASSERT_TRUE(cursor_at(t, FIND_FIELD_ROW, FIND_FIELD_COL + 7));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return !contains(f, " Find User "); }, "the prompt closed"));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 2, LEVEL_COL));
    EXPECT_EQ(t.bells, bells) << "a paste the field takes whole gives no beep";
    ASSERT_TRUE(leave_and_quit(t)) << "Quit asks nothing: nothing is unwritten";
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), board);
}

// A paste whose end marker reaches the program in two pieces, the second after a network pause
// longer than the Esc delay, still ends: the keys typed after it act again.
TEST(E2ePaste, WhoseEndComesSplitStillEnds)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 10));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(send(t, "\033[200~x-x 123\033[20"));
    std::this_thread::sleep_for(milliseconds(200));
    ASSERT_TRUE(send(t, "1~"));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Enter));
    EXPECT_TRUE(wait_contains(t, "Mark All Users")) << "Enter opens Mark/Edit: the paste is over";
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_TRUE(quit_program(t));
}

}  // namespace
}  // namespace e2e
