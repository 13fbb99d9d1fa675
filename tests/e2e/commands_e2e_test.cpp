// The bulk commands typed as a user types them, with the real program in a terminal:
// the board's file is read back byte for byte after the program has ended.
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int RECORD = 158;

struct User {
    const char* name;
    int level;
    unsigned char a, b, c, d;
};

// A 158-byte record: name, flag bytes at 120..123, level at 132; every other byte varies.
std::string record(const User& u, int index)
{
    std::string r(RECORD, '\0');
    for (int i = 0; i < RECORD; ++i) r[size_t(i)] = char((i * 37 + index * 11 + 5) & 0xFF);
    std::string name = u.name;
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    r[120] = char(u.a);
    r[121] = char(u.b);
    r[122] = char(u.c);
    r[123] = char(u.d);
    r[132] = char(u.level & 0xFF);
    r[133] = char((u.level >> 8) & 0xFF);
    return r;
}

std::string board_of(const std::vector<User>& users)
{
    std::string out;
    for (size_t i = 0; i < users.size(); ++i) out += record(users[i], int(i));
    return out;
}

testing::AssertionResult write_board(const TempDir& dir, const std::string& bytes)
{
    std::FILE* f = std::fopen(dir.file("USERS.BBS").c_str(), "wb");
    if (!f) return testing::AssertionFailure() << "cannot create USERS.BBS";
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return testing::AssertionFailure() << "cannot write USERS.BBS";
    return testing::AssertionSuccess();
}

testing::AssertionResult started(PtyTerminal& t, const TempDir& dir)
{
    if (auto r = start_ufedit(t, dir.path); !r) return r;
    if (auto r = wait_started(t); !r) return r;
    return wait_quiet(t);
}

// The mark column of list row i (the first user row is screen row 3).
testing::AssertionResult wait_marks(PtyTerminal& t, const std::vector<bool>& marked, const char* glyph)
{
    return wait_until(
        t,
        [&](const Frame& f) {
            for (size_t i = 0; i < marked.size(); ++i)
                if (text_at(f, 3 + int(i), 3, 1) != (marked[i] ? glyph : " ")) return false;
            return true;
        },
        std::string("the marks ") + glyph);
}

// Esc, then the Mark/Edit pull-down gone from the screen, before any other key follows it.
testing::AssertionResult leave_pull_down(PtyTerminal& t)
{
    if (auto r = press(t, Key::Esc); !r) return r;
    return wait_until(
        t, [](const Frame& f) { return text_at(f, 10, 13, 22) != " Mark All Users       "; },
        "the Mark/Edit pull-down to close", milliseconds(5000));
}

testing::AssertionResult write_users_and_quit(PtyTerminal& t)
{
    if (auto r = press(t, Key::Right); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    if (auto r = wait_text(t, 19, 47, "USERS.BBS Updated"); !r) return r;
    // Nothing is left unwritten, so Quit asks nothing.
    if (auto r = press(t, Key::Right, 2); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_exit(t);
}

TEST(E2eBulkCommands, MarkByA1SetBFlagsUpdateFlagsWriteUsers)
{
    const std::vector<User> users = {
        {"Ann Arbor", 10, 0x01, 0x00, 0x11, 0x22}, {"Bob Brown", 20, 0xFE, 0x0F, 0x33, 0x44},
        {"Cy Cole", 30, 0x03, 0x5A, 0x55, 0x66},   {"Di Dean", 40, 0x00, 0xFF, 0x77, 0x88},
        {"Ed Eng", 50, 0x81, 0xFF, 0x99, 0xAA},    {"Flo Fay", 60, 0x40, 0x81, 0xBB, 0xCC},
    };
    const std::vector<bool> a1 = {true, false, true, false, true, false};
    TempDir dir;
    const std::string before = board_of(users);
    ASSERT_TRUE(write_board(dir, before));
    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));

    // Mark/Edit, Mark Selected Users, User Flag Set.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 10, 13, " Mark All Users       "));
    ASSERT_TRUE(wait_text(t, 19, 45, "  <Esc>  -  Previous Menu"));
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 11, 11, " User Flag Set   "));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 14, 20, "Which Flag? __"));
    ASSERT_TRUE(type(t, "a1"));
    ASSERT_TRUE(wait_text(t, 14, 20, "Which Flag? a1"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_marks(t, a1, "*"));
    ASSERT_TRUE(wait_quiet(t));
    {
        Frame f = frame(t);
        EXPECT_NE(text_at(f, 14, 20, 12), "Which Flag? ") << "the prompt is closed\n" << dump(f);
        EXPECT_EQ(text_at(f, 11, 11, 17), " User Flag Set   ") << dump(f);
    }

    // Mark Menu, then Set/Reset Sel. Flags and B Flags.
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 12, 13, " Mark Previous"));
    ASSERT_TRUE(press(t, Key::Down, 4));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 11, 11, " A Flags     "));
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_quiet(t));
    // One Down after B Flags, seen to move the bar onto " C Flags ": the screen then shows what
    // B Flags left.
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(wait_until(
        t,
        [](const Frame& f) {
            return text_at(f, 13, 11, 13) == " C Flags     " &&
                   !same_look(cell(f, 13, 12), cell(f, 11, 12)) &&
                   same_look(cell(f, 12, 12), cell(f, 11, 12));
        },
        "the bar on C Flags"));
    // Flags A1 to A4 are in view and stay blank.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(text_at(t, 19 + k, 40, 1), " ") << dump(t);

    // Mark Menu, then Update Flags.
    ASSERT_TRUE(press(t, Key::Down, 5));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 16, 13, " Set/Reset Sel. Flags "));
    ASSERT_TRUE(press(t, Key::Down, 3));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_until(
        t,
        [&](const Frame& f) {
            for (size_t i = 0; i < users.size(); ++i) {
                unsigned char b = a1[i] ? 0xFF : users[i].b;
                std::string text;
                for (int k = 0; k < 8; ++k) text += (b >> k) & 1 ? 'X' : '-';
                if (text_at(f, 3 + int(i), 49, 8) != text) return false;
            }
            return true;
        },
        "flag group B of the A1 users all set"));
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), before) << "nothing written yet";

    // Esc to the bar, Write Users, Quit.
    ASSERT_TRUE(leave_pull_down(t));
    ASSERT_TRUE(write_users_and_quit(t));
    EXPECT_EQ(t.exit_code, 0);

    std::string want = before;
    for (size_t i = 0; i < users.size(); ++i)
        if (a1[i]) want[i * RECORD + 121] = char(0xFF);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want) << "only flag byte B of the A1 users changed";
    EXPECT_EQ(read_file(dir.file("FLAGS.BBS")), std::string(992, '\0'));
}

TEST(E2eBulkCommands, UpdateSecurityAsksAgainThenLowersTheMarkedLevels)
{
    const std::vector<User> users = {
        {"Ann Arbor", 50, 1, 2, 3, 4},
        {"Bob Brown", 1000, 5, 6, 7, 8},
        {"Cy Cole", 32000, 9, 10, 11, 12},
        {"Di Dean", 250, 13, 14, 15, 16},
    };
    TempDir dir;
    const std::string before = board_of(users);
    ASSERT_TRUE(write_board(dir, before));
    PtyTerminal t;
    ASSERT_TRUE(started(t, dir));

    // Mark/Edit, Mark All Users.
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 10, 13, " Mark All Users       "));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_marks(t, {true, true, true, true}, "*"));

    // Update Security, with its help in the Messages window.
    ASSERT_TRUE(press(t, Key::Down, 7));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_text(t, 15, 13, "Security Level? _____"));
    ASSERT_TRUE(wait_text(t, 18, 45, "     Update User Security"));

    // Refused: a number above 32000, then a letter first. Each time the field comes back empty.
    for (const char* refused : {"32001", "x12"}) {
        SCOPED_TRACE(refused);
        ASSERT_TRUE(type(t, refused));
        ASSERT_TRUE(wait_text(t, 15, 29, refused));
        ASSERT_TRUE(press(t, Key::Enter));
        ASSERT_TRUE(wait_text(t, 15, 13, "Security Level? _____"));
        EXPECT_EQ(text_at(t, 3, 33, 5), "50   ") << "nothing changed yet\n" << dump(t);
    }

    // Accepted: lower every marked level by 100, none below 0.
    ASSERT_TRUE(type(t, "-100"));
    ASSERT_TRUE(wait_text(t, 15, 29, "-100_"));
    ASSERT_TRUE(press(t, Key::Enter));
    ASSERT_TRUE(wait_until(
        t,
        [](const Frame& f) {
            return text_at(f, 3, 33, 5) == "0    " && text_at(f, 4, 33, 5) == "900  " &&
                   text_at(f, 5, 33, 5) == "31900" && text_at(f, 6, 33, 5) == "150  ";
        },
        "the lowered levels"));
    ASSERT_TRUE(wait_text(t, 19, 45, "  <Esc>  -  Previous Menu"));
    EXPECT_NE(text_at(t, 15, 13, 16), "Security Level? ") << dump(t);

    ASSERT_TRUE(leave_pull_down(t));
    ASSERT_TRUE(write_users_and_quit(t));
    EXPECT_EQ(t.exit_code, 0);

    std::string want = before;
    const int after[] = {0, 900, 31900, 150};
    for (size_t i = 0; i < users.size(); ++i) {
        want[i * RECORD + 132] = char(after[i] & 0xFF);
        want[i * RECORD + 133] = char((after[i] >> 8) & 0xFF);
    }
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), want) << "only the level bytes changed";
}

}  // namespace
}  // namespace e2e
