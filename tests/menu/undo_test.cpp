// Undo and redo: every kind of step done, undone and redone with the whole state compared, the
// history across writes, the redo steps a new step drops, and the budget that forgets old steps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/mark_by_flag.hpp"
#include "commands/mark_by_security.hpp"
#include "commands/marking.hpp"
#include "commands/set_reset.hpp"
#include "commands/update_security.hpp"
#include "data/disk/write_users.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "editors/flag_editor.hpp"
#include "editors/user_editor.hpp"
#include "kit/keys.hpp"
#include "screen/lists.hpp"
#include "screen/undo_view.hpp"
#include "support/data_state.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"
#include "support/scripted_terminal.hpp"

namespace {

// Everything a step may change (touches included), and the dirty flags.
struct WholeState {
    Bytes table, marks, touches;
    std::string names, choices;
    Bytes masks;
    int users_dirty = 0, flags_dirty = 0;
    bool operator==(const WholeState&) const = default;
};

WholeState whole_state()
{
    WholeState s;
    s.table.assign(users.user_table, users.user_table + std::size_t(users.last_user + 1) * USER_RECORD_SIZE);
    s.marks.assign(users.mark_table, users.mark_table + users.last_user + 1);
    for (int i = 0; i <= users.last_user; ++i) {
        const UserTouch& t = user_touch(i);
        s.touches.insert(s.touches.end(), t.flags, t.flags + FLAG_GROUPS);
        s.touches.push_back(t.level);
    }
    s.names.assign(&flags.flag_names[0][0], sizeof flags.flag_names);
    s.choices.assign(flags.set_reset, FLAG_COUNT);
    s.masks.assign(flags.set_masks, flags.set_masks + 4);
    s.masks.insert(s.masks.end(), flags.keep_masks, flags.keep_masks + 4);
    s.users_dirty = users.users_dirty;
    s.flags_dirty = flags.flags_dirty;
    return s;
}

// The lowest line of the Messages window that holds text, its blanks cut off.
std::string last_message()
{
    for (int r = MESSAGE_ROW0 + MESSAGE_ROWS - 1; r >= MESSAGE_ROW0; --r) {
        std::string line = screen_row(r, MESSAGE_COL0, MESSAGE_WIDTH);
        line.erase(line.find_last_not_of(' ') + 1);
        line.erase(0, line.find_first_not_of(' '));
        if (!line.empty()) return line;
    }
    return "";
}

std::vector<Bytes> small_board()
{
    return {make_record("Ann Arbor", 10, 0x01, 0x10, 0x00, 0x80, 11),
            make_record("Bob Brown", 20, 0x80, 0x01, 0xFF, 0x00, 12),
            make_record("Cy Cole", 30, 0xFF, 0x00, 0x10, 0x0F, 13),
            make_record("Di Dunn", 20, 0x00, 0xF0, 0x00, 0x00, 14),
            make_record("Ed Eyre", 40, 0x55, 0xAA, 0x33, 0xCC, 15)};
}

// A board where every kind of step has something to change: marks of every kind, choices made.
void start_small_board()
{
    ASSERT_TRUE(start_board(small_board()));
    const uint8_t marks[] = {0, MARK_ON | MARK_PREVIOUS, MARK_PREVIOUS, MARK_CHANGED, MARK_ON};
    for (int i = 0; i < 5; ++i) fixture_marks()[i] = marks[i];
    const char* choices = "SR  S RRS   SR  R S     S    R S";
    std::memcpy(flags.set_reset, choices, FLAG_COUNT);
    derive_masks();
    std::strcpy(flags.flag_names[0], "Sysop");
    draw_user_list();
    draw_flag_list();
}

const uint16_t ESC = KEY_WORD_ESC, ENTER = KEY_WORD_ENTER, TAB = KEY_WORD_TAB, END = KEY_WORD_END;
const uint16_t X_KEY = key_word(SCAN_X, 'x');

std::function<void()> with_keys(Keys k, std::function<void()> action)
{
    return [k, action] { ASSERT_TRUE(run_with_keys(k, action)); };
}

struct StepCase {
    const char* name;  // the step's name as the Messages line gives it
    std::function<void()> step;
};

const StepCase STEP_CASES[] = {
    {"Mark All Users", mark_all},
    {"Mark Previous", mark_previous},
    {"Clear Marks", clear_marks},
    {"User Flag Set", with_keys(keys({typed("A1"), {ENTER}}), [] { mark_by_flag(MARK_IF_SET); })},
    {"User Flag Reset", with_keys(keys({typed("b1"), {ENTER}}), [] { mark_by_flag(MARK_IF_RESET); })},
    {"Security Level", with_keys(keys({typed("20"), {ENTER}}), mark_by_security)},
    {"Set/Reset All Flags", toggle_all_set_reset},
    {"Clear Sets/Resets", clear_set_reset},
    {"A Flags", [] { toggle_group_set_reset(GROUP_A); }},
    {"D Flags", [] { toggle_group_set_reset(GROUP_D); }},
    {"Set Flags", [] { swap_set_reset(SWAP_SET_TO_RESET); }},
    {"ReSet Flags", [] { swap_set_reset(SWAP_RESET_TO_SET); }},
    {"Update Security", with_keys(keys({typed("+7"), {ENTER}}), update_security)},
    {"Update Flags", update_flags},
    {"User Flag", with_keys({END, X_KEY, ESC}, edit_users)},
    {"Mark User", with_keys({TAB, ESC}, edit_users)},
    // Three digits typed into one level field: one step.
    {"User Level", with_keys(keys({typed("987"), {ESC}}), edit_users)},
    {"Flag Name",
     with_keys(keys({typed("Co-"), {KEY_WORD_BACKSPACE}, typed("sysop"), {ESC}}), edit_flag_names)},
    {"Set/Reset Choice", with_keys({KEY_WORD_DOWN, TAB, ESC}, edit_flag_names)},
};

TEST(Undo, EachStepUndoneAndRedoneWhole)
{
    for (const StepCase& c : STEP_CASES) {
        SCOPED_TRACE(c.name);
        BoardDir dir;
        start_small_board();
        const WholeState before = whole_state();
        c.step();
        const WholeState after = whole_state();
        ASSERT_FALSE(after == before) << "the step changed nothing";
        ASSERT_EQ(history.done, 1u) << "one step recorded";

        EXPECT_TRUE(undo_key());
        EXPECT_TRUE(whole_state() == before);
        EXPECT_EQ(last_message(), std::string("Undone: ") + c.name);
        EXPECT_TRUE(redo_key());
        EXPECT_TRUE(whole_state() == after);
        EXPECT_EQ(last_message(), std::string("Redone: ") + c.name);
        EXPECT_TRUE(undo_key());
        EXPECT_TRUE(whole_state() == before);

        const int beeps = scripted.beeps;
        EXPECT_FALSE(undo_key());
        EXPECT_EQ(last_message(), "Nothing to undo");
        EXPECT_TRUE(redo_key());
        EXPECT_FALSE(redo_key());
        EXPECT_EQ(last_message(), "Nothing to redo");
        EXPECT_EQ(scripted.beeps, beeps + 2);
        EXPECT_TRUE(whole_state() == after);
    }
}

// Steps in a row come back one by one in the opposite order, each to the state before it.
TEST(Undo, StepsInARowUndoneOneByOne)
{
    BoardDir dir;
    start_small_board();
    // The state after each step that changed something (Mark Previous after Mark All does not).
    std::vector<WholeState> states{whole_state()};
    std::vector<std::string> names;
    for (const StepCase& c : STEP_CASES) {
        c.step();
        if (whole_state() == states.back()) continue;
        states.push_back(whole_state());
        names.push_back(c.name);
    }
    ASSERT_GE(names.size(), std::size(STEP_CASES) - 3);
    ASSERT_EQ(history.done, names.size());
    for (std::size_t k = names.size(); k-- > 0;) {
        ASSERT_TRUE(undo_key());
        EXPECT_EQ(last_message(), "Undone: " + names[k]);
        EXPECT_TRUE(whole_state() == states[k]) << "after undoing " << names[k];
    }
    for (std::size_t k = 1; k <= names.size(); ++k) {
        ASSERT_TRUE(redo_key());
        EXPECT_TRUE(whole_state() == states[k]) << "after redoing " << names[k - 1];
    }
}

TEST(Undo, ANewStepDropsTheRedoSteps)
{
    BoardDir dir;
    start_small_board();
    const WholeState start = whole_state();
    mark_all();
    const WholeState marked = whole_state();
    toggle_all_set_reset();
    ASSERT_TRUE(undo_key());
    clear_set_reset();
    const WholeState cleared = whole_state();
    EXPECT_FALSE(redo_key()) << "Set/Reset All Flags could be redone";
    EXPECT_EQ(last_message(), "Nothing to redo");
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(last_message(), "Undone: Clear Sets/Resets");
    EXPECT_TRUE(whole_state() == marked);
    ASSERT_TRUE(undo_key());
    EXPECT_TRUE(whole_state() == start);
    EXPECT_FALSE(undo_key());
    ASSERT_TRUE(redo_key());
    ASSERT_TRUE(redo_key());
    EXPECT_TRUE(whole_state() == cleared);
}

// Keys typed into the level field join one step only while the cursor stays in it.
TEST(Undo, LevelTypingIsOneStepUntilTheCursorLeaves)
{
    BoardDir dir;
    start_small_board();
    const WholeState start = whole_state();
    // 5 typed, Left, 4 typed: one step; End to group A, A1 cleared: another; Home back to the
    // level, 3: a third.
    ASSERT_TRUE(run_with_keys(
        keys(
            {typed("5"), {KEY_WORD_LEFT}, typed("4"), {END}, typed("-"), {KEY_WORD_HOME}, typed("3"), {ESC}}),
        edit_users));
    EXPECT_EQ(security_level(0), 30);
    EXPECT_EQ(history.done, 3u);
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(security_level(0), 40);
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(flag_byte(0, 0), 0x01);
    ASSERT_TRUE(undo_key());
    EXPECT_TRUE(whole_state() == start);
}

// Typing into one name is one step; moving on to the next flag starts another; each Tab is one.
TEST(Undo, NameTypingIsOneStepPerName)
{
    BoardDir dir;
    start_small_board();
    const WholeState start = whole_state();
    ASSERT_TRUE(run_with_keys(
        keys({typed("ab"), {KEY_WORD_RIGHT}, typed("c"), {TAB, TAB}, typed("d"), {ENTER}, typed("e"), {ESC}}),
        edit_flag_names));
    EXPECT_EQ(history.done, 5u);  // "abc", Tab, Tab, "d", then "e" in the next name
    ASSERT_TRUE(undo_key());
    EXPECT_STREQ(flags.flag_names[1], "");
    ASSERT_TRUE(undo_key());
    EXPECT_STREQ(flags.flag_names[0], "abScysop");
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(undo_key());
    EXPECT_TRUE(whole_state() == start);
}

// A step of one user brings that user under the cursor, the view moved just far enough.
TEST(Undo, AOneUserStepBringsItsUserIntoView)
{
    BoardDir dir;
    std::vector<Bytes> records;
    for (int i = 0; i < 40; ++i)
        records.push_back(
            make_record(("User " + std::to_string(i)).c_str(), 10, 0, 0, 0, 0, unsigned(i + 1)));
    ASSERT_TRUE(start_board(records));
    ASSERT_TRUE(run_with_keys(keys({repeat(KEY_WORD_DOWN, 30), {TAB}, repeat(KEY_WORD_PGUP, 20), {ESC}}),
                              edit_users));
    ASSERT_EQ(lists.current_user, 0);
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(lists.current_user, 30);
    EXPECT_LE(lists.user_top, 30);
    EXPECT_GE(lists.user_bottom, 30);
    EXPECT_EQ(users.mark_table[30], 0);
    const int row = USER_ROW0 + 30 - lists.user_top;
    EXPECT_EQ(screen_row(row, NAME_COLUMN, 7), "User 30");
}

// Undoing every step since a write leaves nothing unwritten; a step written since comes back
// as an unwritten change, and the write after it puts the file's bytes back.
TEST(Undo, AcrossAWrite)
{
    BoardDir dir;
    start_small_board();
    const Bytes original = read_file("USERS.BBS");
    mark_all();
    toggle_group_set_reset(GROUP_A);
    update_flags();
    ASSERT_EQ(users.users_dirty, 1);
    ASSERT_EQ(write_users(), 1);
    ASSERT_NE(read_file("USERS.BBS"), original);
    ASSERT_EQ(users.users_dirty, 0);

    // Steps after the write, undone: nothing unwritten.
    const WholeState written = whole_state();
    mark_previous();
    update_flags();
    ASSERT_EQ(history.done, 5u);
    ASSERT_TRUE(undo_key());
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(users.users_dirty, 0);
    EXPECT_TRUE(whole_state() == written);

    ASSERT_TRUE(undo_key());  // the written Update Flags
    EXPECT_EQ(last_message(), "Undone: Update Flags");
    EXPECT_EQ(users.users_dirty, 1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(users.mark_table[i] & MARK_CHANGED) << "user " << i;
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(read_file("USERS.BBS"), original);

    // Redone after that write: unwritten again, and written gives the changed file once more.
    ASSERT_TRUE(redo_key());
    EXPECT_EQ(users.users_dirty, 1);
    ASSERT_EQ(write_users(), 1);
    EXPECT_NE(read_file("USERS.BBS"), original);
}

// What the board changed in a written record since stays when the undone step is written back.
TEST(Undo, AcrossAWriteTheBoardsOwnChangesStay)
{
    BoardDir dir;
    start_small_board();
    Bytes original = read_file("USERS.BBS");
    mark_all();
    toggle_group_set_reset(GROUP_A);
    update_flags();
    ASSERT_EQ(write_users(), 1);
    Bytes board = read_file("USERS.BBS");
    board[2 * USER_RECORD_SIZE + FLAG_BYTES_OFFSET + 2] ^= 0x01;  // C1 of user 2
    board[4 * USER_RECORD_SIZE + 10] ^= 0xFF;                     // a byte of user 4 the editor never changes
    write_file("USERS.BBS", board);
    ASSERT_TRUE(undo_key());
    ASSERT_EQ(write_users(), 1);
    original[2 * USER_RECORD_SIZE + FLAG_BYTES_OFFSET + 2] ^= 0x01;
    original[4 * USER_RECORD_SIZE + 10] ^= 0xFF;
    EXPECT_EQ(read_file("USERS.BBS"), original);
}

// Names written by Write Flags and then undone are unwritten again; undone before any write,
// they leave nothing unwritten.
TEST(Undo, FlagNamesAcrossAWrite)
{
    BoardDir dir;
    start_small_board();
    flags.flags_dirty = 0;
    ASSERT_TRUE(run_with_keys(keys({typed("x"), {ESC}}), edit_flag_names));
    ASSERT_EQ(flags.flags_dirty, 1);
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(flags.flags_dirty, 0);
    ASSERT_TRUE(redo_key());
    ASSERT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(flags.flags_dirty, 1);
    EXPECT_STREQ(flags.flag_names[0], "Sysop");
}

TEST(Undo, TheBudgetForgetsTheOldestSteps)
{
    BoardDir dir;
    start_small_board();
    // Room for three steps that keep users, not four: the size of one, measured.
    const WholeState start = whole_state();
    mark_all();
    const std::size_t step = history.bytes;
    ASSERT_TRUE(undo_key());
    reset_history();
    history.budget = 3 * step + step / 2;
    for (int k = 0; k < 5; ++k) k % 2 == 0 ? mark_all() : clear_marks();
    EXPECT_EQ(history.steps.size(), 3u);
    EXPECT_LE(history.bytes, history.budget);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(undo_key());
    EXPECT_FALSE(undo_key());
    EXPECT_EQ(last_message(), "Nothing more to undo");
    EXPECT_FALSE(whole_state() == start);  // the first two steps are gone for good

    // Small steps: far more than a hundred fit in the budget of any board.
    reset_history();
    for (int k = 0; k < 150; ++k) toggle_all_set_reset();
    for (int k = 0; k < 150; ++k) ASSERT_TRUE(undo_key()) << k;
    EXPECT_EQ(last_message(), "Undone: Set/Reset All Flags");
}

// In a prompt's entry field Ctrl+U and Ctrl+R are no keys: the prompt goes on, nothing is undone.
TEST(Undo, NotInAPromptsEntryField)
{
    BoardDir dir;
    start_small_board();
    mark_all();
    const WholeState marked = whole_state();
    ASSERT_TRUE(
        run_with_keys(keys({{KEY_WORD_CTRL_U, KEY_WORD_CTRL_R}, typed("20"), {ENTER}}), mark_by_security));
    EXPECT_EQ(history.done, 1u) << "Mark All Users still the only step";
    EXPECT_TRUE(whole_state() == marked) << "nobody at level 20 unmarked, nothing undone";
    ASSERT_TRUE(run_with_keys(keys({{KEY_WORD_CTRL_U}, typed("+1"), {ENTER}}), update_security));
    EXPECT_EQ(history.done, 2u);
    EXPECT_EQ(security_level(0), 11);
}

TEST(Undo, BudgetIsTheLargerOf64MiBAndTheFile)
{
    set_history_budget(1000);
    EXPECT_EQ(history.budget, HISTORY_BUDGET_MIN);
    set_history_budget(long(100) << 20);
    EXPECT_EQ(history.budget, std::size_t(100) << 20);
    reset_history();
}

// A bulk step keeps only the users it changed.
TEST(Undo, ABulkStepKeepsOnlyTheUsersItChanged)
{
    BoardDir dir;
    start_small_board();
    mark_all();  // users 0 (unmarked), 2 (previous only), 3 (changed only), 4 (on only) change
    EXPECT_EQ(history.steps.back().user_count, 4);
    mark_all();  // nothing changes: no step
    EXPECT_EQ(history.done, 1u);
}

}  // namespace

namespace {

const uint16_t DOWN = KEY_WORD_DOWN, RIGHT = KEY_WORD_RIGHT;

// The keys of the menus: Mark All, A Flags, Update Flags, then Ctrl+U in the Mark/Edit pull-down,
// Ctrl+U and Ctrl+R in the Set/Reset pull-down, and Quit, which asks nothing: every change undone.
TEST(UndoInTheMenus, UpdateFlagsUndoneThenQuitAsksNothing)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(small_board()));
    const WholeState start = whole_state();
    const Keys mark_all_a_flags_update =
        keys({{ENTER, ENTER}, repeat(DOWN, 5), {ENTER, ENTER, ESC}, repeat(DOWN, 3), {ENTER}});
    const Keys script = keys({mark_all_a_flags_update,
                              {KEY_WORD_CTRL_U},  // Update Flags
                              {KEY_WORD_CTRL_U},  // A Flags
                              repeat(KEY_WORD_UP, 3),
                              {ENTER, KEY_WORD_CTRL_R, KEY_WORD_CTRL_U, ESC},  // in the Set/Reset pull-down
                              {KEY_WORD_CTRL_U},                               // Mark All Users
                              {ESC},
                              repeat(RIGHT, 3),
                              {ENTER}});
    EXPECT_EQ(run_main_menu(script), 0) << "Quit asked or the program ended";
    EXPECT_TRUE(whole_state() == start);
    EXPECT_EQ(screen_row(USER_ROW0, FLAG_COLUMN[0], 8), "X-------");
}

// On the menu bar: Ctrl+U undoes, Ctrl+R redoes, and Write Users writes what is in memory then.
TEST(UndoInTheMenus, WriteUndoWriteGivesTheFileBack)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(small_board()));
    const Bytes original = read_file("USERS.BBS");
    const Keys script = keys({{ENTER, ENTER},
                              repeat(DOWN, 5),
                              {ENTER, ENTER, ESC},
                              repeat(DOWN, 3),
                              {ENTER, ESC},
                              {RIGHT, ENTER},            // Write Users
                              {KEY_WORD_CTRL_U, ENTER},  // Update Flags undone, Write Users again
                              {RIGHT, RIGHT, ENTER}});
    EXPECT_EQ(run_main_menu(script), 0) << "Quit asked or the program ended";
    EXPECT_EQ(read_file("USERS.BBS"), original);
    EXPECT_EQ(users.users_dirty, 0);
}

}  // namespace

namespace {

// Update Flags keeps few users as entries, and the users past the first 1024 as a bit each and
// their flag bytes when they lie close together: both undone and redone whole, on a board where
// some users are marked changed before and some not marked.
TEST(Undo, UpdateFlagsOverManyAndFewUsers)
{
    constexpr int BOARD = 6000;
    struct Case {
        const char* what;
        int every;  // every n-th user marked
        bool dense;
    } cases[] = {{"all marked", 1, true}, {"every third", 3, true}, {"every hundredth", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        std::vector<Bytes> records;
        for (int i = 0; i < BOARD; ++i)
            records.push_back(make_record(("User " + std::to_string(i)).c_str(), int16_t(i), uint8_t(i * 7),
                                          uint8_t(i * 13), uint8_t(i), uint8_t(255 - i), unsigned(i + 3)));
        ASSERT_TRUE(start_board(records));
        for (int i = 0; i < BOARD; ++i) {
            fixture_marks()[i] = i % c.every == 0 ? MARK_ON | MARK_PREVIOUS : 0;
            if (i % 7 == 0) fixture_marks()[i] |= MARK_CHANGED;
        }
        std::memcpy(flags.set_reset, "S R  S  RRRRSSSS        S      R", FLAG_COUNT);
        derive_masks();
        const WholeState before = whole_state();
        update_flags();
        const WholeState after = whole_state();
        ASSERT_EQ(history.done, 1u);
        EXPECT_EQ(history.steps.back().dense, c.dense);
        EXPECT_EQ(history.steps.back().user_count, ((BOARD - 1) / c.every) + 1);
        ASSERT_TRUE(undo_key());
        EXPECT_TRUE(whole_state() == before);
        ASSERT_TRUE(redo_key());
        EXPECT_TRUE(whole_state() == after);
        ASSERT_TRUE(undo_key());
        EXPECT_TRUE(whole_state() == before);
    }
}

}  // namespace

namespace {

// The bulk mark commands look at eight marks at a time: on a board with every kind of mark byte,
// each is undone and redone whole.
TEST(Undo, MarkCommandsOverEveryKindOfMark)
{
    const StepCase cases[] = {
        {"Mark All Users", mark_all}, {"Clear Marks", clear_marks}, {"Mark Previous", mark_previous}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardDir dir;
        std::vector<Bytes> records;
        for (int i = 0; i < 203; ++i)
            records.push_back(
                make_record(("User " + std::to_string(i)).c_str(), 1, 0, 0, 0, 0, unsigned(i + 1)));
        ASSERT_TRUE(start_board(records));
        // Runs of eight alike (some words all changed, some none), then every byte in turn.
        for (int i = 0; i < 203; ++i) fixture_marks()[i] = uint8_t(i < 64 ? (i / 8) % 8 : (i * 5) % 8);
        const WholeState before = whole_state();
        c.step();
        const WholeState after = whole_state();
        ASSERT_FALSE(after == before);
        ASSERT_TRUE(undo_key());
        EXPECT_TRUE(whole_state() == before);
        ASSERT_TRUE(redo_key());
        EXPECT_TRUE(whole_state() == after);
    }
}

}  // namespace
