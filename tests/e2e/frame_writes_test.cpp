// Each frame reaches the terminal in one write: over a network link every write is a packet of
// its own. The kernel's count of the program's write calls (/proc/PID/io) is read around a key.
#include <functional>
#include <string>
#include <vector>

#include "e2e/process_io.hpp"
#include "e2e/pty_terminal.hpp"
#include "e2e/session.hpp"

namespace e2e {
namespace {

constexpr int FIRST_USER_ROW = 3, NAME_COL = 4, USER_ROWS = 13;

struct Terminal {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool page_keys = true;  // vt100 has no PgUp and PgDn
};

class FrameWrites : public ::testing::TestWithParam<Terminal> {};

// The key, then the program's whole answer: some output, then quiet. Returns the write calls.
long writes_for_key(PtyTerminal& t, Key key)
{
    const long before = write_calls(t.pid);
    const size_t raw_before = t.raw.size();
    EXPECT_TRUE(press(t, key));
    EXPECT_TRUE(wait_until(
        t, [&](const Frame&) { return t.raw.size() > raw_before; }, "an answer to the key"));
    EXPECT_TRUE(wait_quiet(t));
    const long after = write_calls(t.pid);
    EXPECT_GE(before, 0) << "the write calls cannot be read from /proc";
    return after - before;
}

TEST_P(FrameWrites, EveryKeyOfTheMenuBarAndTheUserListIsOneWrite)
{
    TempDir dir;
    ASSERT_TRUE(make_board(dir.path, 300));
    PtyTerminal t;
    ASSERT_TRUE(start_ufedit(t, dir.path, 25, 80, GetParam().env));
    ASSERT_TRUE(wait_started(t));
    ASSERT_TRUE(wait_quiet(t));

    // The menu bar: the highlight moves and comes back.
    for (auto [key, highlight] : {std::pair{Key::Right, 1}, std::pair{Key::Right, 2}, std::pair{Key::Left, 1},
                                  std::pair{Key::Left, 0}}) {
        EXPECT_EQ(writes_for_key(t, key), 1) << "menu bar, to item " << highlight;
        EXPECT_EQ(menu_bar_highlight(frame(t)), highlight);
    }

    ASSERT_TRUE(open_user_editor(t));
    ASSERT_TRUE(wait_quiet(t));
    // The user list: the cursor row moves, the page scrolls by one and by a page, and back.
    const struct {
        const char* what;
        Key key;
        int times;
        bool page_key;
        std::function<bool(const Frame&, const Frame&)> moved;  // (before, after)
    } cases[] = {
        {"Down", Key::Down, 1, false,
         [](const Frame& a, const Frame& b) { return b.cursor_row == a.cursor_row + 1; }},
        {"Up", Key::Up, 1, false,
         [](const Frame& a, const Frame& b) { return b.cursor_row == a.cursor_row - 1; }},
        {"PgDn", Key::PgDn, 1, true,
         [](const Frame& a, const Frame& b) {
             return text_at(a, FIRST_USER_ROW, NAME_COL, 20) != text_at(b, FIRST_USER_ROW, NAME_COL, 20);
         }},
        {"PgUp", Key::PgUp, 1, true,
         [](const Frame& a, const Frame& b) {
             return text_at(a, FIRST_USER_ROW, NAME_COL, 20) != text_at(b, FIRST_USER_ROW, NAME_COL, 20);
         }},
        {"Down at the foot of the page", Key::Down, USER_ROWS, false,
         [](const Frame& a, const Frame& b) {
             return text_at(a, FIRST_USER_ROW + 1, NAME_COL, 20) == text_at(b, FIRST_USER_ROW, NAME_COL, 20);
         }},
    };
    for (const auto& c : cases) {
        if (c.page_key && !GetParam().page_keys) continue;
        for (int k = 0; k < c.times; ++k) {
            const Frame before = frame(t);
            EXPECT_EQ(writes_for_key(t, c.key), 1) << c.what << ", key " << k + 1 << " of " << c.times;
            if (k == c.times - 1) {
                EXPECT_TRUE(c.moved(before, frame(t))) << c.what << "\n" << dump(t);
            }
        }
    }
    EXPECT_TRUE(running(t));
}

INSTANTIATE_TEST_SUITE_P(Terminals, FrameWrites,
                         ::testing::Values(Terminal{"xterm_256color", {}},
                                           Terminal{"xterm_8_colours", {{"TERM", "xterm"}}},
                                           Terminal{"monochrome", {{"NO_COLOR", "1"}}},
                                           Terminal{"xterm_mono_without_colours", {{"TERM", "xterm-mono"}}},
                                           Terminal{"vt100_without_colours", {{"TERM", "vt100"}}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
