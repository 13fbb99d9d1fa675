// The two manual editors with the real program in a terminal: the keys as a terminal sends
// them, what the lists show, and the bytes the writes leave in USERS.BBS and FLAGS.BBS.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr size_t RECORD = 158;
constexpr size_t SLOT = 31;

// Screen places of the list fields.
constexpr int USER_ROW0 = 3, MARK_COL = 3, LEVEL_COL = 33;
constexpr int FLAG_COL[4] = {39, 49, 59, 69};
constexpr int FLAG_ROW0 = 19, NAME_COL = 9, SR_COL = 40;
constexpr int MESSAGE_ROW0 = 18, MESSAGE_COL = 45;

std::string record(const std::string& name, int16_t level, uint8_t a, uint8_t b, unsigned seed)
{
    std::string r(RECORD, '\0');
    for (size_t i = 0; i < RECORD; ++i) r[i] = char((seed * 131 + i * 29 + 7) & 0xFF);
    r[0] = char(name.size());
    for (size_t i = 0; i < name.size(); ++i) r[1 + i] = name[i];
    r[120] = char(a);
    r[121] = char(b);
    r[122] = 0;
    r[123] = 0;
    r[132] = char(uint16_t(level) & 0xFF);
    r[133] = char(uint16_t(level) >> 8);
    return r;
}

std::string slots(const std::vector<std::string>& names)
{
    std::string out(32 * SLOT, '\0');
    for (size_t i = 0; i < names.size(); ++i) out.replace(i * SLOT, names[i].size(), names[i]);
    return out;
}

bool write_whole(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Sends the bytes, then waits until the text stands at row, col. Every step waits for what it
// shows, so a lone Esc is never read together with the key after it.
testing::AssertionResult step(PtyTerminal& t, std::string_view bytes, int row, int col, std::string_view text)
{
    if (auto r = send(t, bytes); !r) return r;
    return wait_text(t, row, col, text);
}
testing::AssertionResult step(PtyTerminal& t, Key key, int row, int col, std::string_view text, int times = 1)
{
    if (auto r = press(t, key, times); !r) return r;
    return wait_text(t, row, col, text);
}
// A cell of a highlighted bar looks unlike a gap of the same row, which keeps the list's attribute.
bool highlighted_cell(const Cell& c, const Cell& gap) { return c.bg != gap.bg || c.reverse != gap.reverse; }

testing::AssertionResult cursor_at(PtyTerminal& t, int row, int col)
{
    return wait_until(
        t, [&](const Frame& f) { return f.cursor_row == row && f.cursor_col == col; },
        "the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

TEST(E2eEditors, EditingByHandThenWritingBothFiles)
{
    TempDir dir;
    const std::string users_before = record("Alice Smith", 10, 0x00, 0xFF, 1) +
                                     record("Bob Jones", 20, 0x00, 0x00, 2) +
                                     record("Carol", 30, 0x81, 0x00, 3);
    const std::vector<std::string> names_before = {"Sysop", "Downloads", "Chat", "", "Doors"};
    ASSERT_TRUE(write_whole(dir.file("USERS.BBS"), users_before));
    ASSERT_TRUE(write_whole(dir.file("FLAGS.BBS"), slots(names_before)));

    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path));
    ASSERT_TRUE(wait_text(t, USER_ROW0, 4, "Alice Smith"));
    ASSERT_TRUE(wait_quiet(t));

    // Mark/Edit, Mark Selected Users, Manual.
    ASSERT_TRUE(step(t, Key::Enter, 11, 14, "Mark Selected Users"));
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(step(t, Key::Enter, 11, 12, "User Flag Set"));
    ASSERT_TRUE(press(t, Key::Down, 3));
    ASSERT_TRUE(step(t, Key::Enter, MESSAGE_ROW0, MESSAGE_COL, "     Mark/Edit User Flags"));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL));

    // The level typed over 10; then Right from after the last digit onto A1.
    ASSERT_TRUE(step(t, "250", USER_ROW0, LEVEL_COL, "250 "));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, LEVEL_COL + 3));
    EXPECT_EQ(text_at(t, USER_ROW0, MARK_COL, 1), "→") << "the changed mark\n" << dump(t);
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, FLAG_COL[0]));

    // A1..A4 set with x, X, Ctrl+X and Alt+X; B1 and B2 cleared with Space and minus.
    ASSERT_TRUE(step(t, "xX", USER_ROW0, FLAG_COL[0], "XX------"));
    ASSERT_TRUE(step(t, ctrl('x'), USER_ROW0, FLAG_COL[0], "XXX-----"));
    ASSERT_TRUE(step(t, alt('x'), USER_ROW0, FLAG_COL[0], "XXXX----"));
    ASSERT_TRUE(press(t, Key::End));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, FLAG_COL[1]));
    ASSERT_TRUE(step(t, " -", USER_ROW0, FLAG_COL[1], "--XXXXXX"));
    ASSERT_TRUE(cursor_at(t, USER_ROW0, FLAG_COL[1] + 2));

    // Tab marks Alice; Bob is marked and unmarked, which leaves the dot of a previous mark.
    ASSERT_TRUE(step(t, Key::Tab, USER_ROW0, MARK_COL, "*"));
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(cursor_at(t, USER_ROW0 + 1, FLAG_COL[1] + 2));
    ASSERT_TRUE(step(t, Key::Tab, USER_ROW0 + 1, MARK_COL, "*"));
    ASSERT_TRUE(step(t, Key::Tab, USER_ROW0 + 1, MARK_COL, "∙"));
    {
        Frame f = frame(t);
        EXPECT_EQ(text_at(f, USER_ROW0 + 1, LEVEL_COL, 5), "20   ") << dump(f);
        std::vector<int> highlighted;
        for (int r = 0; r < 3; ++r)
            if (highlighted_cell(cell(f, USER_ROW0 + r, 4), cell(f, USER_ROW0 + r, 32)))
                highlighted.push_back(r);
        EXPECT_EQ(highlighted, std::vector<int>{1}) << "Bob's row is the one highlighted\n" << dump(f);
    }

    // Back to Mark/Edit; Set/Reset Sel. Flags, Manual.
    ASSERT_TRUE(step(t, Key::Esc, MESSAGE_ROW0 + 1, MESSAGE_COL, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(step(t, Key::Enter, 11, 12, "A Flags"));
    ASSERT_TRUE(press(t, Key::Down, 6));
    ASSERT_TRUE(step(t, Key::Enter, MESSAGE_ROW0, MESSAGE_COL, "     Set/Reset/Edit Flags"));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0, NAME_COL));

    // A1: "Co-" inserted before "Sysop", then Ins and "SY" over "Sy"; Tab gives S.
    ASSERT_TRUE(step(t, "Co-", FLAG_ROW0, NAME_COL, "Co-Sysop "));
    ASSERT_TRUE(press(t, Key::Ins));
    ASSERT_TRUE(step(t, "SY", FLAG_ROW0, NAME_COL, "Co-SYsop "));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0, NAME_COL + 5));
    ASSERT_TRUE(step(t, Key::Tab, FLAG_ROW0, SR_COL, "S"));
    // A2: Ctrl+Y empties "Downloads", "DL" typed; Tab twice gives R.
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(step(t, ctrl('y'), FLAG_ROW0 + 1, NAME_COL, std::string(30, ' ')));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0 + 1, NAME_COL));
    ASSERT_TRUE(step(t, "DL", FLAG_ROW0 + 1, NAME_COL, "DL "));
    ASSERT_TRUE(step(t, Key::Tab, FLAG_ROW0 + 1, SR_COL, "S"));
    ASSERT_TRUE(step(t, Key::Tab, FLAG_ROW0 + 1, SR_COL, "R"));
    // A3: Tab three times comes back to blank; y typed at Home in overwrite mode replaces the C.
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(step(t, Key::Tab, FLAG_ROW0 + 2, SR_COL, "S"));
    ASSERT_TRUE(step(t, Key::Tab, FLAG_ROW0 + 2, SR_COL, "R"));
    ASSERT_TRUE(step(t, Key::Tab, FLAG_ROW0 + 2, SR_COL, " "));
    ASSERT_TRUE(press(t, Key::Home));
    ASSERT_TRUE(cursor_at(t, FLAG_ROW0 + 2, NAME_COL));
    ASSERT_TRUE(step(t, "y", FLAG_ROW0 + 2, NAME_COL, "yhat "));
    {
        Frame f = frame(t);
        EXPECT_EQ(text_at(f, FLAG_ROW0, 4, 2), "A1") << dump(f);
        EXPECT_EQ(text_at(f, FLAG_ROW0, SR_COL, 1), "S");
        std::vector<int> highlighted;
        for (int r = 0; r < 4; ++r)
            if (highlighted_cell(cell(f, FLAG_ROW0 + r, 4), cell(f, FLAG_ROW0 + r, 6)))
                highlighted.push_back(r);
        EXPECT_EQ(highlighted, std::vector<int>{2}) << "A3's row is the one highlighted\n" << dump(f);
    }

    // Update Flags applies A1 set and A2 reset to the marked user (Alice only).
    ASSERT_TRUE(step(t, Key::Esc, MESSAGE_ROW0 + 1, MESSAGE_COL, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));
    ASSERT_TRUE(press(t, Key::Down, 3));
    ASSERT_TRUE(step(t, Key::Enter, USER_ROW0, FLAG_COL[0], "X-XX----"));
    ASSERT_TRUE(press(t, Key::Esc));
    ASSERT_TRUE(wait_quiet(t));

    // Write Users, Write Flags, Quit without a question.
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(send(t, "\r"));
    ASSERT_TRUE(wait_contains(t, "USERS.BBS Updated"));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(send(t, "\r"));
    ASSERT_TRUE(wait_contains(t, "FLAGS.BBS Updated"));
    ASSERT_TRUE(press(t, Key::Right));
    ASSERT_TRUE(send(t, "\r"));
    ASSERT_TRUE(wait_exit(t));
    EXPECT_EQ(t.exit_code, 0);

    std::string users_expected = users_before;
    users_expected[120] = char(0x0D);  // A1, A3, A4
    users_expected[121] = char(0xFC);  // B3..B8
    users_expected[132] = char(250);
    users_expected[133] = 0;
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_expected);
    std::vector<std::string> names_expected = names_before;
    names_expected[0] = "Co-SYsop";
    names_expected[1] = "DL";
    names_expected[2] = "yhat";
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), slots(names_expected));
}

}  // namespace
}  // namespace e2e
