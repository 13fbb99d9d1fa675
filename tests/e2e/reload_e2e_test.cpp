// The board's new users seen and re-read beside a running ufedit: the title tells a change of
// USERS.BBS without a key pressed, F5 brings in the board's users and changes while the operator's
// change stays and is then written; after a pack the change follows its user by name; a preset
// applied from the window gives the bytes of its changes and Ctrl+U takes it back.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int RECORD = 158, FLAGS_AT = 120, LEVEL_AT = 132;
constexpr int USER_ROW0 = 3, NAME_COL = 4, LEVEL_COL = 33, FLAG_A_COL = 39;

std::string record(const std::string& name, int level, unsigned char a = 0)
{
    std::string r(RECORD, '\0');
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    for (int k = 40; k < 110; ++k) r[std::size_t(k)] = char('a' + (k * 7 + int(name.size())) % 26);
    r[FLAGS_AT] = char(a);
    r[LEVEL_AT] = char(level & 0xFF);
    r[LEVEL_AT + 1] = char((level >> 8) & 0xFF);
    return r;
}

std::string board_of(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += record("User " + std::to_string(i), 10);
    return out;
}

bool put_file(const std::string& path, const std::string& bytes, const char* mode = "wb")
{
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// ufedit on the board, with a presets file of the test's own, in the user editor on user `user`.
testing::AssertionResult editor_on(PtyTerminal& t, const TempDir& dir, int user)
{
    ::mkdir(dir.file("config").c_str(), 0700);
    ::mkdir(dir.file("config/ufedit").c_str(), 0700);
    if (!put_file(dir.file("config/ufedit/presets"),
                  "# name       changes, as the batch mode writes them\n"
                  "validated    --set A1,A2 --reset A8 --security 20\n"
                  "broken       --list\n"))
        return testing::AssertionFailure() << "no presets file";
    if (auto r = start_ufedit(t, dir.path, 25, 80, {{"XDG_CONFIG_HOME", dir.file("config")}}); !r) return r;
    if (auto r = wait_started(t); !r) return r;
    if (auto r = open_user_editor(t); !r) return r;
    return press(t, Key::Down, user);
}

// p, then Enter on the first preset ("validated").
testing::AssertionResult apply_validated(PtyTerminal& t)
{
    if (auto r = type(t, "p"); !r) return r;
    if (auto r = wait_contains(t, "validated    --set A1,A2 --reset A8 --security 20"); !r) return r;
    if (auto r = wait_contains(t, ".../ufedit/presets:3: broken: '--list' is no"); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_contains(t, "Preset validated applied");
}

// Esc to the menus, then Write Users.
testing::AssertionResult write_users_now(PtyTerminal& t)
{
    // The editor, then its menu: each Esc's effect is waited for before the next key.
    if (auto r = press(t, Key::Esc); !r) return r;
    if (auto r = wait_contains(t, "Mark Menu"); !r) return r;
    if (auto r = press(t, Key::Esc); !r) return r;
    if (auto r = wait_until(
            t, [](const Frame& f) { return !contains(f, "Mark Menu"); }, "the Mark Selected menu closed");
        !r)
        return r;
    if (auto r = esc_to_bar(t); !r) return r;
    if (auto r = press(t, Key::Right); !r) return r;
    if (auto r = press(t, Key::Enter); !r) return r;
    return wait_contains(t, "USERS.BBS Updated");
}

TEST(E2eReload, TheBoardsNewUsersAppearWithF5AndTheOperatorsChangeStays)
{
    TempDir dir;
    const std::string users = dir.file("USERS.BBS");
    ASSERT_TRUE(put_file(users, board_of(5)));
    PtyTerminal t;
    ASSERT_TRUE(editor_on(t, dir, 3));
    ASSERT_TRUE(apply_validated(t));
    ASSERT_TRUE(wait_contains(t, "5 users  0 marked  1 unwritten"));

    // The board: user 1's flag A8 (untouched), and two users signed up.
    std::string now = read_file(users);
    now[std::size_t(1 * RECORD + FLAGS_AT)] = char(0x80);
    ASSERT_TRUE(put_file(users, now.substr(0, 5 * RECORD), "r+b"));
    ASSERT_TRUE(put_file(users, record("New Caller", 5) + record("Other Caller", 5), "ab"));
    // No key: the title says so by itself.
    ASSERT_TRUE(wait_contains(t, "5 users  0 marked  1 unwritten  changed: F5"));
    EXPECT_EQ(text_at(t, 0, 3, 25), "Halvorne User Flag Editor");

    ASSERT_TRUE(press(t, Key::F5));
    ASSERT_TRUE(wait_contains(t, "7 users  0 marked  1 unwritten"));
    EXPECT_FALSE(contains(t, "changed: F5"));
    EXPECT_TRUE(contains(t, "Reloaded: 2 new users, 1"));
    EXPECT_EQ(text_at(t, USER_ROW0 + 1, FLAG_A_COL, 8), "-------X") << dump(t);
    EXPECT_EQ(text_at(t, USER_ROW0 + 3, LEVEL_COL, 2), "20") << dump(t);
    EXPECT_EQ(text_at(t, USER_ROW0 + 6, NAME_COL, 12), "Other Caller") << dump(t);

    ASSERT_TRUE(write_users_now(t));
    const std::string file = read_file(users);
    ASSERT_EQ(file.size(), std::size_t(7 * RECORD));
    std::string want = now.substr(0, 5 * RECORD) + record("New Caller", 5) + record("Other Caller", 5);
    want[std::size_t(3 * RECORD + FLAGS_AT)] = char(0x03);
    want[std::size_t(3 * RECORD + LEVEL_AT)] = char(20);
    EXPECT_TRUE(file == want) << "the file is the board's with the preset's change of user 3";
    EXPECT_TRUE(wait_contains(t, "7 users  0 marked  0 unwritten"));
    ASSERT_TRUE(quit_program(t));
}

// The board removes user 1 and moves the rest up between the change and F5: the change follows
// "User 3" to its new place. Ctrl+U on a preset applied afterwards takes it back.
TEST(E2eReload, AfterAPackTheChangeFollowsItsUserByName)
{
    TempDir dir;
    const std::string users = dir.file("USERS.BBS");
    ASSERT_TRUE(put_file(users, board_of(5)));
    PtyTerminal t;
    ASSERT_TRUE(editor_on(t, dir, 3));
    ASSERT_TRUE(apply_validated(t));
    const std::string was = read_file(users);
    ASSERT_TRUE(put_file(users, was.substr(0, RECORD) + was.substr(2 * RECORD)));
    ASSERT_TRUE(wait_contains(t, "changed: F5"));
    ASSERT_TRUE(press(t, Key::F5));
    ASSERT_TRUE(wait_contains(t, "4 users  0 marked  1 unwritten"));
    EXPECT_EQ(text_at(t, USER_ROW0 + 2, NAME_COL, 6), "User 3") << dump(t);
    EXPECT_EQ(text_at(t, USER_ROW0 + 2, LEVEL_COL, 2), "20") << dump(t);
    EXPECT_EQ(text_at(t, USER_ROW0 + 2, FLAG_A_COL, 8), "XX------") << dump(t);

    // The cursor stands on User 3 still: a preset on User 4 below it, then taken back.
    ASSERT_TRUE(press(t, Key::Down));
    ASSERT_TRUE(apply_validated(t));
    ASSERT_TRUE(wait_contains(t, "4 users  0 marked  2 unwritten"));
    ASSERT_TRUE(type(t, ctrl('u')));
    ASSERT_TRUE(wait_contains(t, "Undone: validated"));
    ASSERT_TRUE(wait_contains(t, "4 users  0 marked  1 unwritten"));

    ASSERT_TRUE(write_users_now(t));
    std::string want = was.substr(0, RECORD) + was.substr(2 * RECORD);
    want[std::size_t(2 * RECORD + FLAGS_AT)] = char(0x03);
    want[std::size_t(2 * RECORD + LEVEL_AT)] = char(20);
    EXPECT_TRUE(read_file(users) == want);
    ASSERT_TRUE(quit_program(t));
}

}  // namespace
}  // namespace e2e
