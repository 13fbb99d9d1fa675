// F5 beside the running board: USERS.BBS read again with the board's appends, its changes, a pack
// and a file put in its place; the operator's touched fields, marks and undo going with their users.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/disk/files.hpp"
#include "data/disk/reload.hpp"
#include "data/disk/write_users.hpp"
#include "data/history/history.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "menu/menus.hpp"
#include "screen/reload_view.hpp"
#include "screen/undo_view.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"

namespace {

constexpr int R = USER_RECORD_SIZE;

std::vector<Bytes> users_named(int count, int16_t level = 10)
{
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i)
        records.push_back(
            make_record(("User " + std::to_string(i)).c_str(), level, 0, 0, 0, 0, unsigned(i + 1)));
    return records;
}

int16_t level_of(const Bytes& record)
{
    return int16_t(uint16_t(record[SECURITY_OFFSET] | record[SECURITY_OFFSET + 1] << 8));
}

void put_level(Bytes& record, int16_t level)
{
    record[SECURITY_OFFSET] = uint8_t(uint16_t(level) & 0xFF);
    record[SECURITY_OFFSET + 1] = uint8_t(uint16_t(level) >> 8);
}

Bytes record_of(const Bytes& file, int i)
{
    return Bytes(file.begin() + long(i) * R, file.begin() + long(i + 1) * R);
}

std::string memory_name(int i)
{
    const uint8_t* r = user_record_at(i);
    return std::string(reinterpret_cast<const char*>(r + NAME_OFFSET), std::size_t(user_name_length(i, 35)));
}

bool messages_hold(const std::string& text)
{
    for (int r = MESSAGE_ROW0; r < MESSAGE_ROW0 + MESSAGE_ROWS; ++r)
        if (screen_row(r, MESSAGE_COL0, MESSAGE_WIDTH).find(text) != std::string::npos) return true;
    return false;
}

// A level set as the operator's command does: one undo step.
void set_level_step(int i, int16_t level)
{
    history_begin("Update Security", ENTRY_LEVEL);
    const UserState before = user_state(i);
    set_security_level(i, level);
    history_note_level(i, before);
    history_end();
}

// The board appends two users and changes an untouched flag and a touched level of users it
// already had: the new users come in at the end, the board's untouched fields are taken, the
// operator's touched level stays unwritten and then reaches the file beside the board's bytes.
TEST(Reload, AppendedUsersComeInTheBoardsFieldsAreTakenTouchedOnesStay)
{
    BoardDir dir;
    std::vector<Bytes> board = users_named(5);
    ASSERT_TRUE(start_board(board));
    set_level_step(1, 50);
    set_flag_byte(3, 1, 0x01);  // touches bit B1 only
    mark_user(4);
    board[1][FLAG_BYTES_OFFSET] = 0x80;      // untouched flag A8 of user 1
    put_level(board[1], 99);                 // user 1's touched level: the operator's stays
    board[3][FLAG_BYTES_OFFSET + 1] = 0x06;  // B2, B3 by the board, B1 the operator's
    board[2][40] = 'x';                      // another field of user 2
    board.push_back(make_record("New One", 5, 0x11, 0, 0, 0, 40));
    board.push_back(make_record("New Two", 6, 0x22, 0, 0, 0, 41));
    write_file("USERS.BBS", join_records(board));

    const ReloadReport r = reload_users(3);
    ASSERT_EQ(r.result, ReloadReport::RELOADED);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.changed, 3);
    EXPECT_EQ(r.moved + r.gone, 0);
    EXPECT_FALSE(r.history_dropped);
    EXPECT_EQ(r.followed, 3);
    ASSERT_EQ(users.last_user, 6);
    EXPECT_EQ(memory_name(6), "New Two");
    EXPECT_EQ(flag_byte(1, 0), 0x80) << "the board's untouched flag";
    EXPECT_EQ(security_level(1), 50) << "the operator's touched level";
    EXPECT_EQ(flag_byte(3, 1), 0x07);
    EXPECT_EQ(users.mark_table[4] & MARK_ON, MARK_ON);
    EXPECT_EQ(users.mark_table[1] & MARK_CHANGED, MARK_CHANGED);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(std::memcmp(user_record_at(2), board[2].data(), R), 0);
    EXPECT_EQ(reload_message(r), "Reloaded: 2 new users, 3 changed by the board");

    ASSERT_EQ(write_users(), 1);
    const Bytes file = read_file("USERS.BBS");
    ASSERT_EQ(file.size(), std::size_t(7 * R));
    Bytes expected1 = board[1];
    put_level(expected1, 50);
    Bytes expected3 = board[3];
    expected3[FLAG_BYTES_OFFSET + 1] = 0x07;
    const std::vector<Bytes> want = {board[0], expected1, board[2], expected3, board[4], board[5], board[6]};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(record_of(file, i), want[std::size_t(i)]) << "record " << i;
    // The undo step recorded before the re-read still moves user 1: back to its level before,
    // touched, as the file holds another.
    ASSERT_TRUE(undo_key());
    EXPECT_EQ(security_level(1), 10);
    EXPECT_EQ(user_touch(1).level, 1);
}

// A pack between a change and F5: the board removed user 1 and moved the rest up. Each change
// and mark follows its user by name, the undo steps that named the old places are dropped, and
// a changed user the board removed is kept apart for a later start.
TEST(Reload, APackMovesTheChangesWithTheirUsersByName)
{
    BoardDir dir;
    const std::vector<Bytes> board = users_named(5);
    ASSERT_TRUE(start_board(board));
    set_level_step(3, 33);
    set_level_step(1, 11);  // the user the board removes
    mark_user(4);
    const std::vector<Bytes> packed = {board[0], board[2], board[3], board[4]};
    write_file("USERS.BBS", join_records(packed));

    const ReloadReport r = reload_users(3);
    ASSERT_EQ(r.result, ReloadReport::RELOADED);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.moved, 3);
    EXPECT_EQ(r.gone, 1);
    EXPECT_EQ(r.lost_changes, 1);
    EXPECT_TRUE(r.lost_kept);
    EXPECT_TRUE(r.history_dropped);
    EXPECT_EQ(r.followed, 2);
    EXPECT_EQ(users.last_user, 3);
    EXPECT_EQ(memory_name(2), "User 3");
    EXPECT_EQ(security_level(2), 33);
    EXPECT_EQ(user_touch(2).level, 1);
    EXPECT_EQ(users.mark_table[3] & MARK_ON, MARK_ON) << "User 4's mark, now at 3";
    EXPECT_EQ(users.mark_table[1] & (MARK_ON | MARK_CHANGED), 0) << "User 2 was not changed";
    EXPECT_EQ(kept_files().size(), 1u) << "User 1's change, for a later start";
    EXPECT_FALSE(undo_key()) << "no step can name the old places";

    ASSERT_EQ(write_users(), 1);
    const Bytes file = read_file("USERS.BBS");
    Bytes expected = board[3];
    put_level(expected, 33);
    EXPECT_EQ(record_of(file, 2), expected);
    EXPECT_EQ(record_of(file, 0), board[0]);
    EXPECT_EQ(record_of(file, 1), board[2]);
    EXPECT_EQ(record_of(file, 3), board[4]);
}

// Another file put under the name (a packer writing a new file and renaming it in): it is read as
// the new file, with the same rules, and the next write goes into it.
TEST(Reload, AReplacedFileIsReadAsTheNewFile)
{
    BoardDir dir;
    std::vector<Bytes> board = users_named(3);
    ASSERT_TRUE(start_board(board));
    set_level_step(2, 22);
    board.push_back(make_record("Another", 7, 0, 0, 0, 0, 50));
    board[0][FLAG_BYTES_OFFSET + 3] = 0x40;
    write_file("USERS.NEW", join_records(board));
    ASSERT_EQ(std::rename("USERS.NEW", "USERS.BBS"), 0);

    const ReloadReport r = reload_users(0);
    ASSERT_EQ(r.result, ReloadReport::RELOADED);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(flag_byte(0, 3), 0x40);
    ASSERT_EQ(write_users(), 1);
    EXPECT_EQ(users_not_written(users_write_report), 0);
    const Bytes file = read_file("USERS.BBS");
    ASSERT_EQ(file.size(), std::size_t(4 * R));
    EXPECT_EQ(level_of(record_of(file, 2)), 22);
    EXPECT_EQ(record_of(file, 3), board[3]);
}

// F5 with nothing changed says so and leaves everything, the undo steps included, as it was;
// a file cut below one record is not taken.
TEST(Reload, NothingChangedOrNoWholeRecordLeavesMemoryAlone)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(users_named(4)));
    set_level_step(2, 20);
    const uint32_t epoch = users.file_epoch;
    reload_key();
    EXPECT_TRUE(messages_hold("Reloaded: nothing changed"));
    EXPECT_EQ(users.file_epoch, epoch);
    EXPECT_EQ(history.steps.size(), 1u);
    EXPECT_EQ(security_level(2), 20);

    write_file("USERS.BBS", Bytes(100, 'x'));
    const ReloadReport r = reload_users(0);
    EXPECT_EQ(r.result, ReloadReport::FAILED);
    EXPECT_EQ(users.last_user, 3);
    EXPECT_EQ(security_level(2), 20);
    EXPECT_EQ(reload_message(r), "Not reloaded: no whole record");
}

// A read-only run reloads too, a replaced file included, with the file still opened for
// reading only; a changed user the board removed is counted, with no file made for it.
TEST(Reload, ARead_onlyRunReloadsAndMakesNoFile)
{
    BoardDir dir;
    std::vector<Bytes> board = users_named(3);
    write_file("USERS.BBS", join_records(board));
    write_file("FLAGS.BBS", flags_file_bytes({}));
    chmod("USERS.BBS", 0444);
    reset_all_state();
    file_mode.read_only = true;
    start_up();
    set_security_level(1, 40);
    const std::vector<Bytes> now = {board[0], board[2], make_record("Newcomer", 5, 0, 0, 0, 0, 9)};
    write_file("USERS.NEW", join_records(now));
    ASSERT_EQ(std::rename("USERS.NEW", "USERS.BBS"), 0);
    const ReloadReport r = reload_users(0);
    ASSERT_EQ(r.result, ReloadReport::RELOADED);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.gone, 1);
    EXPECT_EQ(r.lost_changes, 1);
    EXPECT_FALSE(r.lost_kept);
    EXPECT_EQ(users.last_user, 2);
    EXPECT_EQ(memory_name(2), "Newcomer");
    EXPECT_EQ(users.users_dirty, 0);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(read_file("USERS.BBS"), join_records(now));
}

// The watch: nothing to tell until the board writes the file; then, at the next tick of a menu
// waiting for a key, the title says so beside the counts until F5, and the program's own write is
// not taken for the board's.
TEST(Reload, TheWatchTellsTheBoardsWritesNotTheProgramsOwn)
{
    BoardDir dir;
    std::vector<Bytes> board = users_named(5);
    ASSERT_TRUE(start_board(board));
    EXPECT_FALSE(users_watch_check());
    set_security_level(0, 60);
    write_users_command();
    EXPECT_FALSE(users_watch_check()) << "Write Users is the program's own change";
    board.push_back(make_record("Late Caller", 5, 0, 0, 0, 0, 60));
    std::FILE* f = std::fopen("USERS.BBS", "ab");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(board.back().data(), 1, R, f), std::size_t(R));
    std::fclose(f);
    EXPECT_EQ(screen_row(0, 29, 50).find("changed: F5"), std::string::npos) << "not before the tick";
    ASSERT_TRUE(run_until_waiting({TICK}, [] { main_menu(); }));
    EXPECT_EQ(screen_row(0, 29, 50),
              std::string(50 - 43, ' ') + "5 users  0 marked  0 unwritten  changed: F5");
    EXPECT_EQ(screen_row(0, 3, 25), "Halvorne User Flag Editor");
    ASSERT_TRUE(run_until_waiting({KEY_WORD_F5}, [] { main_menu(); }));
    EXPECT_EQ(screen_row(0, 29, 50), std::string(50 - 30, ' ') + "6 users  0 marked  0 unwritten");
    EXPECT_TRUE(messages_hold("Reloaded: 1 new user"));
}

}  // namespace
