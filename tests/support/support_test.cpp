// The test helpers other tests stand on: temporary boards where the system keeps temporary
// files, and one reset that leaves no module's state to the next test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "editors/find_prompt.hpp"
#include "editors/flag_editor.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/board_fixture.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

// TMPDIR set to `dir` for the test's lifetime, the old value put back afterwards.
struct TmpdirSetting {
    // Empty when TMPDIR was not set at all, which is kept apart from TMPDIR set to an empty
    // string.
    std::optional<std::string> old;
    explicit TmpdirSetting(const std::string& dir)
    {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may no longer be valid once the variable changes.
        if (const char* value = std::getenv("TMPDIR")) old = value;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpdirSetting()
    {
        // Setting an empty string in place of unsetting would leave TMPDIR defined for the tests
        // that follow.
        if (old) setenv("TMPDIR", old->c_str(), 1);
        else unsetenv("TMPDIR");
    }
};

TEST(BoardFolders, LiveUnderTmpdirAndGoWithEverythingInThem)
{
    const std::string base = make_temp_dir("ufedit-base");
    ASSERT_FALSE(base.empty());
    const std::string start = std::filesystem::current_path().string();
    std::string board, data;
    {
        // Declared before `dir`, so it is destroyed after it: TMPDIR still points at `base` while
        // the board folder is taken down.
        TmpdirSetting tmpdir(base);
        BoardDir dir;
        board = dir.path;
        // rfind with position 0 can match only at the start, so this is a prefix test. The added
        // slash keeps a sibling such as "base2" from passing as a folder inside "base".
        EXPECT_EQ(board.rfind(base + "/", 0), 0u) << board << " is not under TMPDIR " << base;
        EXPECT_EQ(std::filesystem::current_path().string(), board);
        // Puts a file in the board, so that its removal is tried on a folder that isn't empty.
        write_file("USERS.BBS", Bytes(USER_RECORD_SIZE, 1));
        data = make_temp_dir("ufedit-data");
        EXPECT_EQ(data.rfind(base + "/", 0), 0u) << data << " is not under TMPDIR " << base;
        remove_temp_dir(data);
    }
    EXPECT_FALSE(file_exists(board)) << "the board folder stayed";
    EXPECT_EQ(std::filesystem::current_path().string(), start);
    remove_temp_dir(base);
}

TEST(ResetAllState, PutsEveryModuleBackToItsStartValues)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(records_of({{10}, {20, 0xFF}}, 1)));
    // last_user is an index, not a count: two records give 1.
    ASSERT_EQ(users.last_user, 1);
    ASSERT_NE(users.users_file, nullptr);
    // The writes from here on move state away from what is expected after the reset; a field left
    // at its start value would pass even if the reset skipped it.
    users.users_dirty = 1;
    flags.flags_dirty = 1;
    flags.set_reset[3] = 'S';
    flags.set_masks[0] = 0x08;
    flags.flag_names[0][0] = 'Q';
    lists.current_user = 1;
    lists.flag_top = 2;
    layout.mono = 1;
    menus.mark_edit_table.open = 1;
    menus.mark_edit_table.current = 4;
    flag_editor.insert_mode = false;
    find_state.last_length = 3;
    note_fatal_cause(CAUSE_OPEN, 2);
    screen.cursor_row = 9;
    screen.cells[5][5].ch = 'x';
    scripted.presents = 4;
    script_keys({KEY_WORD_ENTER});
    fail_file_op(FileOpKind::read, 1);
    // Windows must be open now, or the zero count at the end would prove nothing.
    ASSERT_GT(wn_open_count(), 0);

    reset_all_state();

    EXPECT_EQ(users.users_file, nullptr);
    EXPECT_EQ(fixture_user_table(), nullptr);
    EXPECT_EQ(fixture_marks(), nullptr);
    EXPECT_EQ(users.read_buffer, nullptr);
    // An empty table gives -1, since 0 is the index of a first user.
    EXPECT_EQ(users.last_user, -1);
    EXPECT_EQ(users.users_dirty, 0);
    const FlagState fresh_flags;
    EXPECT_EQ(flags.flags_file, nullptr);
    EXPECT_EQ(flags.flags_dirty, 0);
    // Built with an explicit length, so the comparison covers all FLAG_COUNT entries, the changed
    // [3] among them, and needs no terminating zero.
    EXPECT_EQ(std::string(flags.set_reset, FLAG_COUNT), std::string(fresh_flags.set_reset, FLAG_COUNT));
    EXPECT_EQ(flags.set_masks[0], 0x00);
    EXPECT_EQ(flags.keep_masks[0], 0xFF);
    EXPECT_EQ(flags.flag_names[0][0], '\0');
    EXPECT_EQ(lists.current_user, 0);
    EXPECT_EQ(lists.flag_top, 0);
    EXPECT_EQ(lists.user_bottom, USER_SPAN);
    EXPECT_EQ(layout.mono, 0);
    EXPECT_EQ(layout.user_window, 0);
    EXPECT_EQ(menus.mark_edit_table.open, 0);
    // Compared with a newly built MenuTables, so the test holds no copy of the default.
    EXPECT_EQ(menus.mark_edit_table.current, MenuTables{}.mark_edit_table.current);
    EXPECT_TRUE(flag_editor.insert_mode);
    EXPECT_EQ(find_state.last_length, 0);
    EXPECT_EQ(fatal_cause.kind, CAUSE_UNKNOWN);
    EXPECT_EQ(terminal_notes.unwritten[0], nullptr) << "start-up named its flags; the reset forgets them";
    EXPECT_EQ(screen.cursor_row, 0);
    EXPECT_EQ(screen.cells[5][5], Cell{});
    EXPECT_EQ(scripted.presents, 0);
    EXPECT_TRUE(scripted.keys.empty());
    EXPECT_TRUE(file_io_log.faults.empty());
    EXPECT_EQ(file_op_count(FileOpKind::open), 0);
    EXPECT_EQ(wn_open_count(), 0);
}

}  // namespace
