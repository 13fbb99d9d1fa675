// The bulk updates visit the marked users through the word-at-a-time scan of the marks: on a
// board longer than a few words, marks on the edges of the eight-entry words, the first and the
// last user, reach exactly those users and no other.
#include <gtest/gtest.h>

#include <vector>

#include "command_board.hpp"
#include "commands/set_reset.hpp"
#include "commands/update_security.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "support/data_state.hpp"

namespace {

using namespace cmdtest;

// Runs Update Flags and Update Security on a fresh 29-user board for each mark pattern in CASES
// and compares every user with what is_marked predicts. The size matters: 29 entries make three
// whole eight-entry words and a tail of five, users 24 to 28. The marks are set after the board is
// started and before the command runs, because the command acts on the marks it finds.
constexpr int USERS = 29;

struct MarkedCase {
    const char* what;
    std::vector<int> marked;  // users with MARK_ON; every other user carries the other two bits
};

const MarkedCase CASES[] = {
    {"word edges, first and last", {0, 7, 8, 15, 16, 23, 24, 28}},
    {"one in the tail past the last word", {26}},
    {"a whole word", {8, 9, 10, 11, 12, 13, 14, 15}},
    {"nobody", {}},
    {"everybody", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}},
};

std::vector<board_user> board()
{
    std::vector<board_user> out;
    // Level and third flag byte differ from user to user, so a change that lands on the wrong one
    // shows. The first byte is all clear and the second all set, which makes both a set and a
    // reset visible.
    for (int i = 0; i < USERS; ++i) out.push_back({int16_t(100 + i), 0x00, 0xFF, uint8_t(i), 0x00});
    return out;
}

Bytes marks_for(const MarkedCase& c)
{
    // The unmarked users get nonzero bytes on purpose: a scan that looked for a nonzero byte
    // instead of the MARK_ON bit would reach them and fail.
    Bytes m(USERS, MARK_CHANGED | MARK_PREVIOUS);
    for (int i : c.marked) m[size_t(i)] = MARK_ON;
    return m;
}

bool is_marked(const MarkedCase& c, int i)
{
    for (int k : c.marked)
        if (k == i) return true;
    return false;
}

TEST(MarkedPasses, UpdateFlagsReachesExactlyTheMarkedUsers)
{
    for (const MarkedCase& c : CASES) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(board())));
        set_marks(marks_for(c));
        for (char& ch : flags.set_reset) ch = ' ';
        flags.set_reset[0] = 'S';   // A1
        flags.set_reset[15] = 'R';  // B8
        derive_masks();
        update_flags();
        for (int i = 0; i < USERS; ++i) {
            const bool marked = is_marked(c, i);
            // A1 is bit 0 of the first byte, so 0x00 becomes 0x01; B8 is bit 7 of the second, so
            // 0xFF becomes 0x7F.
            EXPECT_EQ(flag_byte(i, 0), marked ? 0x01 : 0x00) << "user " << i;
            EXPECT_EQ(flag_byte(i, 1), marked ? 0x7F : 0xFF) << "user " << i;
            EXPECT_EQ(flag_byte(i, 2), uint8_t(i)) << "user " << i;
            EXPECT_EQ(fixture_marks()[i], marked ? MARK_ON | MARK_CHANGED : MARK_CHANGED | MARK_PREVIOUS)
                << "user " << i;
        }
        EXPECT_EQ(users.users_dirty, c.marked.empty() ? 0 : 1);
    }
}

TEST(MarkedPasses, UpdateSecurityReachesExactlyTheMarkedUsers)
{
    for (const MarkedCase& c : CASES) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        ASSERT_TRUE(start_board(records_of(board())));
        set_marks(marks_for(c));
        ASSERT_TRUE(run_with_keys(keys({typed("+5"), {KEY_WORD_ENTER}}), update_security));
        for (int i = 0; i < USERS; ++i) {
            const bool marked = is_marked(c, i);
            // The entry is relative, so user 28 goes from 128 to 133; a second visit would show as
            // 138.
            EXPECT_EQ(security_level(i), marked ? 105 + i : 100 + i) << "user " << i;
            EXPECT_EQ(fixture_marks()[i], marked ? MARK_ON | MARK_CHANGED : MARK_CHANGED | MARK_PREVIOUS)
                << "user " << i;
        }
        EXPECT_EQ(users.users_dirty, c.marked.empty() ? 0 : 1);
    }
}

}  // namespace
