// Undo and redo typed as a user types them, and the changes a hang-up keeps for the next start,
// with the real program in a terminal; the board's files are read back byte for byte.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

// Runs the real editor in a pseudo terminal, types at it, and checks both what the screen shows
// and what stands in USERS.BBS. A test makes a board and reads its file first as the reference;
// the wait helpers compare the list with the expected flags, and the file is read back afterwards.
// The helpers return an AssertionResult and stop at their first failing step, so the caller's
// ASSERT_TRUE reports that step. Waits stand between the steps because the program runs at its own
// pace in another process. In the hang-up tests the first run has a block of its own, so its
// terminal is gone before the next start.
constexpr int RECORD = 158;
// Few enough that the whole board stays in view, on rows 3 to 8, so row USER_ROW0 + i always
// belongs to user i.
constexpr int USERS = 6;
constexpr int USER_ROW0 = 3, FLAG_A_COL = 39, FLAG_C_COL = 59;

// The lowest bit comes first, at the left: 0x05 has bits 0 and 2 set and gives "X-X-----".
std::string bits_text(unsigned char b)
{
    std::string text;
    for (int k = 0; k < 8; ++k) text += (b >> k) & 1 ? 'X' : '-';
    return text;
}

bool write_bytes(const std::string& path, const std::string& bytes)
{
    // "r+b" writes over an existing file from its start: it fails if the file is missing and does
    // not shorten it, so `bytes` has to be as long as the file for a full replacement.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write; it
    // also reports an error in the buffered bytes.
    return std::fclose(f) == 0 && ok;
}

testing::AssertionResult started(PtyTerminal& t, const TempDir& dir)
{
    if (auto r = start_ufedit(t, dir.path); !r) return r;
    if (auto r = wait_started(t); !r) return r;
    // Start-up may still be drawing when the first text is there; keys are typed only once the
    // output has settled.
    return wait_quiet(t);
}

// Each user's flag group `col` as the list shows it, from the bytes at `offset` of `board`.
testing::AssertionResult wait_group(PtyTerminal& t, const std::string& board, int offset, int col,
                                    const char* what)
{
    return wait_until(
        t,
        [&](const Frame& f) {
            // User i's byte lies at i * 158 + offset, so user 1's A flags are at 158 + 120 = 278.
            // One row that differs makes the whole frame count as not ready yet.
            for (int i = 0; i < USERS; ++i)
                if (text_at(f, USER_ROW0 + i, col, 8) != bits_text(board[size_t(i * RECORD + offset)]))
                    return false;
            return true;
        },
        what);
}

testing::AssertionResult wait_all_a_set(PtyTerminal& t)
{
    return wait_until(
        t,
        [](const Frame& f) {
            for (int i = 0; i < USERS; ++i)
                if (text_at(f, USER_ROW0 + i, FLAG_A_COL, 8) != "XXXXXXXX") return false;
            return true;
        },
        "every user's A flags set");
}

// From the menu bar: Mark/Edit, Mark All Users, Set/Reset Sel. Flags, A Flags, back with Esc to
// the Mark/Edit pull-down, Update Flags; the pull-down stays open.
testing::AssertionResult mark_all_a_flags_update(PtyTerminal& t)
{
    // The numbers of Down presses follow the pull-down's order: five from Mark All Users to
    // Set/Reset Sel. Flags, then three more to Update Flags. An item added between them changes
    // these counts.
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, 10, 13, " Mark All Users       "); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, USER_ROW0, 3, "*"); !r) return r;
    if (auto r = press(t, Key::Down, 5); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, 11, 11, " A Flags     "); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    // Waits for the sign that the A Flags choice was taken; an Esc sent earlier could close the
    // menu before the flags were chosen.
    if (auto r = wait_text(t, 19, 40, "S"); !r) return r;
    if (auto r = press(t, Key::Esc); !r) return r;
    if (auto r = wait_quiet(t); !r) return r;
    if (auto r = press(t, Key::Down, 3); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_all_a_set(t);
}

// Esc to the bar, then Quit from " Mark/Edit ", which must end the run without a question.
testing::AssertionResult quit_without_question(PtyTerminal& t)
{
    if (auto r = wait_quiet(t); !r) return r;
    // The caller has already closed any pull-down with Esc. Three Rights reach Quit only from the
    // first item, so another starting place is reported here instead of choosing some other
    // command.
    if (menu_bar_highlight(frame(t)) != 0)
        return testing::AssertionFailure() << "the bar is not on Mark/Edit";
    if (auto r = press(t, Key::Right, 3); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    // If a question came up, the program would wait for its answer and this wait would fail.
    return wait_exit(t);
}

// Nothing is written in this run. The last undo brings the users back to what was loaded, which is
// why Quit has nothing to ask about and the file must equal its first reading.
TEST(E2eUndo, UpdateFlagsUndoneRedoneUndoneThenQuitAsksNothing)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, USERS));
    const std::string before = read_file(dir.file("USERS.BBS"));
    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));
    ASSERT_TRUE(mark_all_a_flags_update(t));

    // Ctrl-U is typed with the pull-down still open, so the test also covers undo from inside a
    // menu.
    ASSERT_TRUE(send(t, ctrl('u')));
    ASSERT_TRUE(wait_group(t, before, 120, FLAG_A_COL, "the old A flags"));
    ASSERT_TRUE(wait_contains(t, "Undone: Update Flags"));
    ASSERT_TRUE(send(t, ctrl('r')));
    ASSERT_TRUE(wait_all_a_set(t));
    ASSERT_TRUE(wait_contains(t, "Redone: Update Flags"));
    ASSERT_TRUE(send(t, ctrl('u')));
    // Judged by the list alone, since the message of the first undo may still be on the screen.
    ASSERT_TRUE(wait_group(t, before, 120, FLAG_A_COL, "the old A flags again"));

    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(quit_without_question(t));
    EXPECT_EQ(t.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before);
}

// An undo reaches back past a write: the users then differ from the file again, and a second write
// must restore the old bytes.
TEST(E2eUndo, WriteUsersUndoWriteUsersGivesTheFileBack)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, USERS));
    const std::string before = read_file(dir.file("USERS.BBS"));
    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));
    ASSERT_TRUE(mark_all_a_flags_update(t));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));

    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    ASSERT_TRUE(wait_quiet(t));
    // Proves that the first write did change the file; without it the final comparison could pass
    // with nothing ever written.
    ASSERT_NE(read_file(dir.file("USERS.BBS")), before) << "Update Flags written";

    ASSERT_TRUE(send(t, ctrl('u')));
    ASSERT_TRUE(wait_contains(t, "Undone: Update Flags"));
    ASSERT_TRUE(wait_group(t, before, 120, FLAG_A_COL, "the old A flags"));
    // Looks at the second user because the first already had every flag set, so Update Flags and
    // its undo changed nothing there.
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, USER_ROW0 + 1, 3, 1) == "→"; },
        "the undone change unwritten"));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Enter));  // the bar stayed on Write Users
    // "USERS.BBS Updated" may still be showing from the first write, so the second is recognised
    // by the arrow leaving the row.
    ASSERT_TRUE(wait_until(
        t, [](const Frame& f) { return text_at(f, USER_ROW0 + 1, 3, 1) != "→"; },
        "the changed mark gone by the write"));
    ASSERT_TRUE(wait_quiet(t));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before) << "byte for byte as before the session";

    ASSERT_TRUE(press(t, Key::Right, 2));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
}

// The second user (the first is the sysop, every flag set) gets every A flag set in the editor.
constexpr int EDITED = 1;
// Starts with the list cursor on user 0, so `user` Downs reach that user. End goes to the first A
// flag, and the eight x's fill the group. The editor is left open, so a hang-up that follows meets
// it in the middle of editing.
testing::AssertionResult edit_a_user(PtyTerminal& t, int user = EDITED)
{
    if (auto r = open_user_editor(t); !r) return r;
    if (auto r = press(t, Key::Down, user); !r) return r;
    if (auto r = press(t, Key::End); !r) return r;
    if (auto r = type(t, "xxxxxxxx"); !r) return r;
    if (auto r = wait_text(t, USER_ROW0 + user, FLAG_A_COL, "XXXXXXXX"); !r) return r;
    return wait_quiet(t);
}

// The terminal hung up (SIGHUP), SIGTERM, or the input ended with no SIGHUP reaching the
// program (a shell in front of it, the session's leader, ignores it).
enum class Ending { HangUp, Terminate, EndOfInput };

class E2eHangUpKeeps : public testing::TestWithParam<Ending> {};

// The first run ends with an edit it never wrote. The board's file then changes in another byte of
// the same record, and the second run must bring back only the edited byte, write it, and remove
// the kept file.
TEST_P(E2eHangUpKeeps, TheChangesComeBackAtTheNextStartAndAreWrittenThen)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, USERS));
    const std::string before = read_file(dir.file("USERS.BBS"));
    ASSERT_NE(before[EDITED * RECORD + 120], char(0xFF)) << "the edit changes the user";
    {
        PtyTerminal t;
        if (GetParam() == Ending::EndOfInput) {
            SpawnOptions o;
            // "$0" is the argument after the command string, here the editor. The shell is the
            // process in t.pid, and `exit $?` hands on the editor's status.
            o.argv = {"/bin/sh", "-c", "trap '' HUP; \"$0\"; exit $?", UFEDIT_BINARY};
            o.cwd = dir.path;
            ASSERT_TRUE(spawn(t, o));
            ASSERT_TRUE(wait_started(t));
            ASSERT_TRUE(wait_quiet(t));
        } else {
            ASSERT_TRUE(started(t, dir));
        }
        ASSERT_TRUE(edit_a_user(t));
        if (GetParam() == Ending::Terminate) ASSERT_EQ(::kill(t.pid, SIGTERM), 0);
        else hang_up(t);
        testing::AssertionResult ended = wait_exit(t, milliseconds(5000));
        // The negative pid addresses the whole process group, so a shell and the editor under it
        // are both ended and neither outlives the failed test.
        if (!ended) ::kill(-t.pid, SIGKILL);
        ASSERT_TRUE(ended);
        // A shell reports a child ended by a signal as 128 plus its number, so SIGHUP, which is 1,
        // gives 129: the editor ends by that signal even when it only saw its input end.
        if (GetParam() == Ending::EndOfInput) EXPECT_EQ(t.exit_code, 128 + SIGHUP) << "the shell's status";
        else EXPECT_EQ(t.term_signal, GetParam() == Ending::HangUp ? SIGHUP : SIGTERM);
    }
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before) << "USERS.BBS untouched";
    const std::vector<std::string> kept = kept_files(dir.path);
    ASSERT_EQ(kept.size(), 1u) << "a file of the run's own made";
    const std::string& unwritten = kept[0];
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the file would fail the next
    // check.
    ASSERT_EQ(::lstat(unwritten.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The board changes another byte of the changed user: its C flags.
    std::string board = before;
    // Exclusive or with a value other than zero changes the byte whatever it held: 0x00 becomes
    // 0x5A, 0xFF becomes 0xA5.
    board[EDITED * RECORD + 122] = char(board[EDITED * RECORD + 122] ^ 0x5A);
    ASSERT_TRUE(write_bytes(dir.file("USERS.BBS"), board));

    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));
    ASSERT_TRUE(wait_contains(t, "Unwritten changes restored"));
    ASSERT_TRUE(wait_contains(t, "1 user "));
    EXPECT_EQ(text_at(t, USER_ROW0 + EDITED, FLAG_A_COL, 8), "XXXXXXXX") << dump(t);
    EXPECT_EQ(text_at(t, USER_ROW0 + EDITED, FLAG_C_COL, 8), bits_text(board[EDITED * RECORD + 122]))
        << "the board's byte\n"
        << dump(t);
    EXPECT_TRUE(file_exists(unwritten)) << "kept until written";

    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    ASSERT_TRUE(wait_quiet(t));
    // Both changes must be there: the restored edit at 158 + 120 = 278 and the board's own at 280.
    // Writing back the whole old record would lose the second.
    std::string want = board;
    want[EDITED * RECORD + 120] = char(0xFF);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want) << "the restored change written, the board's byte kept";
    EXPECT_FALSE(file_exists(unwritten)) << "gone once written";
    ASSERT_TRUE(press(t, Key::Right, 2));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
}

// The names become part of the test names, where gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, E2eHangUpKeeps,
                         testing::Values(Ending::HangUp, Ending::Terminate, Ending::EndOfInput),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return info.param == Ending::HangUp      ? "HangUp"
                                    : info.param == Ending::Terminate ? "Terminate"
                                                                      : "EndOfInput";
                         });

// Two editors on one board, both hung up: each keeps its own file, and the next start restores
// both, one undo step each; once written, both files go.
TEST(E2eHangUpKeeps, TwoEditorsBothHungUpTheNextStartRestoresBoth)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, USERS));
    const std::string before = read_file(dir.file("USERS.BBS"));
    // A user whose A flags were already full would be left unchanged by the edit, and no unwritten
    // change would be there to keep.
    for (int user : {1, 3}) ASSERT_NE(before[user * RECORD + 120], char(0xFF));
    {
        PtyTerminal a, b;
        ASSERT_TRUE(started(a, dir));
        ASSERT_TRUE(started(b, dir));
        ASSERT_TRUE(edit_a_user(a, 1));
        ASSERT_TRUE(edit_a_user(b, 3));
        // B first: B was started holding A's side of A's terminal too.
        hang_up(b);
        ASSERT_TRUE(wait_exit(b, milliseconds(5000)));
        hang_up(a);
        ASSERT_TRUE(wait_exit(a, milliseconds(5000)));
        EXPECT_EQ(a.term_signal, SIGHUP);
        EXPECT_EQ(b.term_signal, SIGHUP);
    }
    EXPECT_EQ(kept_files(dir.path).size(), 2u) << "a file of each run's own";
    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));
    ASSERT_TRUE(wait_contains(t, "Unwritten changes restored"));
    EXPECT_EQ(text_at(t, USER_ROW0 + 1, FLAG_A_COL, 8), "XXXXXXXX") << dump(t);
    EXPECT_EQ(text_at(t, USER_ROW0 + 3, FLAG_A_COL, 8), "XXXXXXXX") << dump(t);
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    ASSERT_TRUE(wait_quiet(t));
    std::string want = before;
    // The edits lie in different records, at bytes 278 and 594, so neither restored file covers
    // the other's change.
    want[1 * RECORD + 120] = want[3 * RECORD + 120] = char(0xFF);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want);
    EXPECT_TRUE(kept_files(dir.path).empty()) << "both gone once written";
    ASSERT_TRUE(press(t, Key::Right, 2));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);
}

// A file of unwritten changes that another user could have written is not used.
TEST(E2eHangUpKeeps, AnUntrustedFileIsLeftAlone)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, USERS));
    const std::string before = read_file(dir.file("USERS.BBS"));
    {
        PtyTerminal t;
        ASSERT_TRUE(started(t, dir));
        ASSERT_TRUE(edit_a_user(t));
        hang_up(t);
        ASSERT_TRUE(wait_exit(t, milliseconds(5000)));
    }
    ASSERT_EQ(kept_files(dir.path).size(), 1u);
    const std::string unwritten = kept_files(dir.path)[0];
    // 0666 lets group and others write.
    ASSERT_EQ(::chmod(unwritten.c_str(), 0666), 0);
    const std::string kept = read_file(unwritten);
    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));
    ASSERT_TRUE(wait_contains(t, "Kept file not trusted"));
    // The list shows the board's own A flags, not the edit from the kept file.
    EXPECT_EQ(text_at(t, USER_ROW0 + EDITED, FLAG_A_COL, 8), bits_text(before[EDITED * RECORD + 120]))
        << dump(t);
    ASSERT_TRUE(quit_program(t));
    EXPECT_EQ(read_file(unwritten), kept) << "left as it was";
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before);
}

}  // namespace
}  // namespace e2e
