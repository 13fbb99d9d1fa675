// Undo and redo across writes, checked against the files: after any sequence of steps, undo,
// redo and writes (those that wrote and those that wrote nothing), memory, the files and what is
// due agree, and Quit asks exactly when something is unwritten. And the history's budget counts
// what a dense Update Flags step holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commands/marking.hpp"
#include "commands/set_reset.hpp"
#include "data/file_io.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "menu/menus.hpp"
#include "screen/undo_view.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/scenario.hpp"

namespace {

constexpr int USERS = 8;
constexpr int R = USER_RECORD_SIZE;

struct Actions {
    std::mt19937 random;
    int level = 1000;  // every level a step sets is new: equal to nothing in memory or the files
    int name = 0;
    std::string trail;

    int below(int n) { return int(random() % unsigned(n)); }
};

void level_step(Actions& run)
{
    // A command visits each user once, in index order.
    history_begin("Update Security", ENTRY_LEVEL);
    const int first = run.below(USERS), step = 1 + run.below(3);
    for (int i = first; i < USERS; i += step) {
        const UserState before = user_state(i);
        set_security_level(i, int16_t(++run.level));
        history_note_level(i, before);
    }
    history_end();
}

void flag_step(Actions& run)
{
    const int i = run.below(USERS), g = run.below(FLAG_GROUPS);
    history_begin("Edit User", ENTRY_WHOLE);
    const UserState before = user_state(i);
    set_flag_byte(i, g, uint8_t(run.random()));
    history_note_user(i, before);
    history_end();
}

void name_step(Actions& run)
{
    const int f = run.below(4);
    history_begin("Edit Flag Names", ENTRY_WHOLE);
    char before[FLAG_NAME_SIZE];
    std::memcpy(before, flags.flag_names[f], FLAG_NAME_SIZE);
    std::snprintf(flags.flag_names[f], FLAG_NAME_SIZE, "name %d", ++run.name);
    flags.flags_dirty = 1;
    history_note_name(f, before);
    history_end();
}

// Update Flags on the marked users, with a set or a reset of one to three flags chosen.
void update_flags_step(Actions& run)
{
    std::memset(flags.set_reset, ' ', FLAG_COUNT);
    for (int k = 1 + run.below(3); k > 0; --k)
        flags.set_reset[run.below(FLAG_COUNT)] = run.below(2) ? 'S' : 'R';
    derive_masks();
    update_flags();
}

void mark_step(Actions& run)
{
    const int i = run.below(USERS);
    history_begin("Mark", ENTRY_MARKS);
    const uint8_t before = users.mark_table[i];
    mark_user(i);
    history_note_marks(i, before, users.mark_table[i]);
    history_end();
}

// The board's own write between ours: a byte of a user's record that the editor never changes.
void board_writes(Actions& run)
{
    Bytes file = read_file("USERS.BBS");
    file[std::size_t(run.below(USERS)) * R + 60] ^= uint8_t(1 + run.below(255));
    write_file("USERS.BBS", file);
}

int16_t level_in(const Bytes& file, int i)
{
    return int16_t(uint16_t(file[std::size_t(i) * R + SECURITY_OFFSET] |
                            file[std::size_t(i) * R + SECURITY_OFFSET + 1] << 8));
}

// What must hold after every action: a level (always set to a new value) is touched exactly when
// memory's is not the file's; a user is marked changed exactly while something is touched; a flag
// bit memory holds other than the file is touched; Quit asks exactly when a level or a name is not
// as the files hold it.
testing::AssertionResult agrees_with_the_files()
{
    const Bytes file = read_file("USERS.BBS");
    bool levels_apart = false;
    const int count = users.last_user + 1;
    for (int i = 0; i < count; ++i) {
        const UserTouch& t = user_touch(i);
        const bool apart = security_level(i) != level_in(file, i);
        levels_apart |= apart;
        if (apart != (t.level != 0))
            return testing::AssertionFailure()
                   << "user " << i << ": level " << security_level(i) << ", the file's " << level_in(file, i)
                   << ", touched " << int(t.level);
        for (int g = 0; g < FLAG_GROUPS; ++g) {
            const auto differ =
                uint8_t(flag_byte(i, g) ^ file[std::size_t(i) * R + FLAG_BYTES_OFFSET + std::size_t(g)]);
            if ((differ & ~t.flags[g]) != 0)
                return testing::AssertionFailure()
                       << "user " << i << ": flags of group " << g << " apart, not touched";
        }
        if (((users.mark_table[i] & MARK_CHANGED) != 0) != touched_any(t))
            return testing::AssertionFailure()
                   << "user " << i << ": marked changed " << int(users.mark_table[i]) << " with touches "
                   << touched_any(t);
        if (touched_any(t) && users.users_dirty == 0)
            return testing::AssertionFailure() << "user " << i << " touched, nothing unwritten";
    }
    bool flags_touched = false;
    for (int i = 0; i < count; ++i)
        for (int g = 0; g < FLAG_GROUPS; ++g) flags_touched |= user_touch(i).flags[g] != 0;
    if (!flags_touched && (users.users_dirty != 0) != levels_apart)
        return testing::AssertionFailure()
               << "users unwritten: " << users.users_dirty << ", levels apart " << levels_apart;
    const Bytes names = read_file("FLAGS.BBS");
    const bool names_apart = std::memcmp(names.data(), flags.flag_names, FLAGS_FILE_SIZE) != 0;
    if (names_apart != (flags.flags_dirty != 0))
        return testing::AssertionFailure()
               << "names apart " << names_apart << ", flags unwritten " << flags.flags_dirty;
    return testing::AssertionSuccess();
}

TEST(UndoExact, RandomUndoRedoAndWritesAgreeWithTheFilesAfterEach)
{
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        BoardDir dir;
        std::vector<Bytes> records;
        for (int i = 0; i < USERS; ++i)
            records.push_back(make_record(("User " + std::to_string(i)).c_str(), int16_t(10 + i), uint8_t(i),
                                          uint8_t(3 * i), 0, uint8_t(255 - i), unsigned(i + 1)));
        ASSERT_TRUE(start_board(records, std::vector<std::string>{"A1", "A2", "A3", "A4"}));
        Actions run;
        run.random.seed(seed);
        for (int action = 0; action < 200; ++action) {
            switch (run.below(15)) {
            case 0:
            case 1:
                level_step(run);
                run.trail += 'L';
                break;
            case 2:
                flag_step(run);
                run.trail += 'F';
                break;
            case 3:
                name_step(run);
                run.trail += 'N';
                break;
            case 4:
                mark_step(run);
                run.trail += 'M';
                break;
            case 5:
            case 6:
            case 7:
                undo_key();
                run.trail += 'u';
                break;
            case 8:
            case 9:
                redo_key();
                run.trail += 'r';
                break;
            case 10:
                write_users_command();
                run.trail += 'W';
                break;
            case 11:
                write_flags_command();
                run.trail += 'w';
                break;
            case 12:
                // A Write Users that writes nothing: its journal cannot be written.
                reset_file_io();
                fail_file_op(FileOpKind::pwrite, 1, ENOSPC);
                write_users_command();
                reset_file_io();
                run.trail += '0';
                break;
            case 13:
                board_writes(run);
                run.trail += 'b';
                break;
            case 14:
                update_flags_step(run);
                run.trail += 'U';
                break;
            }
            ASSERT_TRUE(agrees_with_the_files()) << "after " << run.trail;
        }
    }
}

// The cases the random runs found first, named.
TEST(UndoExact, UndoRedoUndoAcrossAWriteLeavesTheUndoneValueDue)
{
    BoardDir dir;
    ASSERT_TRUE(start_board({make_record("Ann", 10, 0), make_record("Bob", 20, 0)},
                            std::vector<std::string>{"Sysop"}));
    Actions run;
    history_begin("Update Security", ENTRY_LEVEL);
    const UserState before = user_state(0);
    set_security_level(0, 55);
    history_note_level(0, before);
    history_end();
    name_step(run);
    write_users_command();
    write_flags_command();
    for (const char* keys : {"u", "uu", "uur", "uurr", "uurru", "uurruu"}) {
        SCOPED_TRACE(keys);
        const char last = keys[std::strlen(keys) - 1];
        last == 'u' ? undo_key() : redo_key();
        ASSERT_TRUE(agrees_with_the_files());
    }
    EXPECT_EQ(security_level(0), 10);
    EXPECT_NE(users.users_dirty, 0) << "the file holds 55: Quit must ask";
    EXPECT_NE(flags.flags_dirty, 0);
    write_users_command();
    write_flags_command();
    EXPECT_EQ(read_file("USERS.BBS")[SECURITY_OFFSET], 10);
    EXPECT_EQ(users.users_dirty, 0);
}

// A Write Users that put nothing on disk changes nothing for undo: the step undone is exact,
// nothing is left unwritten, and the board's own change of the level since stays through the
// next write.
TEST(UndoExact, AWriteThatWroteNothingIsNoWrite)
{
    BoardDir dir;
    ASSERT_TRUE(start_board({make_record("Ann", 10, 0x01), make_record("Bob", 20, 0)}));
    history_begin("Update Security", ENTRY_LEVEL);
    const UserState before = user_state(0);
    set_security_level(0, 55);
    history_note_level(0, before);
    history_end();
    reset_file_io();
    fail_file_op(FileOpKind::pwrite, 1, ENOSPC);
    write_users_command();
    reset_file_io();
    Bytes file = read_file("USERS.BBS");
    ASSERT_EQ(file[SECURITY_OFFSET], 10) << "nothing written";
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(users.users_dirty, 0);
    EXPECT_EQ(users.mark_table[0] & MARK_CHANGED, 0);
    ASSERT_TRUE(agrees_with_the_files());
    // The board sets Ann's level; the operator changes Bob and writes.
    file[SECURITY_OFFSET] = 60;
    write_file("USERS.BBS", file);
    set_security_level(1, 21);
    write_users_command();
    file = read_file("USERS.BBS");
    EXPECT_EQ(file[SECURITY_OFFSET], 60) << "the board's level stays";
    EXPECT_EQ(file[R + SECURITY_OFFSET], 21);
}

// The budget counts the block a dense Update Flags step keeps its users' bytes in: a budget
// below that block forgets the step as soon as another comes.
TEST(UndoExact, TheBudgetCountsADenseStepsBlock)
{
    constexpr int BOARD = 40000;
    BoardDir dir;
    std::vector<Bytes> records;
    for (int i = 0; i < BOARD; ++i)
        records.push_back(
            make_record(("User " + std::to_string(i)).c_str(), 10, uint8_t(i), 0, 0, 0, unsigned(i)));
    ASSERT_TRUE(start_board(records));
    for (int i = 0; i < BOARD; ++i) mark_user(i);
    std::memcpy(flags.set_reset, "S R                             ", FLAG_COUNT);
    derive_masks();
    update_flags();
    ASSERT_EQ(history.steps.size(), 1u);
    ASSERT_TRUE(history.steps.back().dense);
    // Two bytes of each group the masks change, and their touches, per user past the entries.
    const std::size_t block = std::size_t(BOARD - HISTORY_SPARSE_USERS) * 2 * FLAG_GROUPS;
    EXPECT_GE(history.bytes, block);
    history.budget = block - 1;
    clear_marks();
    EXPECT_EQ(history.steps.size(), 1u) << "the dense step forgotten";
    EXPECT_TRUE(history.forgotten);
}

}  // namespace
