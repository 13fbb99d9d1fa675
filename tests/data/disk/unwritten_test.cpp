// USERS.BBS.unwritten: what a session ending without a write keeps, what the next start puts
// back into memory (merged with the board's own changes, users no longer there counted), and when
// the file goes; files that are not the user's own, or damaged, left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/disk/journal.hpp"
#include "data/disk/unwritten.hpp"
#include "data/disk/write_users.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/user_names.hpp"
#include "data/table/users.hpp"
#include "screen/undo_view.hpp"
#include "support/scenario.hpp"
#include "support/screen_places.hpp"

namespace {

constexpr int R = USER_RECORD_SIZE;

std::vector<Bytes> board()
{
    return {make_record("Ann Arbor", 10, 0x01, 0x10, 0x00, 0x80, 11),
            make_record("Bob Brown", 20, 0x80, 0x01, 0xFF, 0, 12),
            make_record("Cy Cole", 30, 0xFF, 0x00, 0x10, 0x0F, 13),
            make_record("Di Dunn", 20, 0, 0xF0, 0, 0, 14),
            make_record("Ed Eyre", 40, 0x55, 0xAA, 0x33, 0xCC, 15)};
}

bool messages_hold(const std::string& text)
{
    for (int r = MESSAGE_ROW0; r < MESSAGE_ROW0 + MESSAGE_ROWS; ++r)
        if (screen_row(r, MESSAGE_COL0, MESSAGE_WIDTH).find(text) != std::string::npos) return true;
    return false;
}

// A session's changes: user 1's A8 cleared and B2 set, user 2's and user 4's levels, flag name
// A2, and a set/reset choice; then the session ends with them kept.
void change_and_keep()
{
    ASSERT_TRUE(start_board(board()));
    set_flag_byte(1, 0, 0x00);
    set_flag_byte(1, 1, 0x03);
    set_security_level(2, 777);
    set_security_level(4, 999);
    std::strcpy(flags.flag_names[1], "Moderator");
    flags.flags_dirty = 1;
    flags.set_reset[5] = 'S';
    derive_masks();
    ASSERT_TRUE(save_unwritten());
}

TEST(Unwritten, KeptThenRestoredMergedWithTheBoardsChanges)
{
    BoardDir dir;
    change_and_keep();
    const Bytes kept_users = read_file("USERS.BBS");
    EXPECT_EQ(kept_users, join_records(board())) << "USERS.BBS untouched";
    const std::vector<std::string> kept = kept_files();
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(lstat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The board meanwhile: user 1's C flags and a byte of its own, user 2 replaced by another,
    // user 4 gone (the file one record shorter).
    Bytes file = kept_users;
    file[1 * R + FLAG_BYTES_OFFSET + 2] = 0x0F;
    file[1 * R + 60] ^= 0xFF;
    const Bytes other = make_record("Zed Zorn", 5, 0, 0, 0, 0, 99);
    std::copy(other.begin(), other.end(), file.begin() + 2 * R);
    file.resize(4 * R);
    write_file("USERS.BBS", file);

    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("Unwritten changes restored"));
    EXPECT_TRUE(messages_hold("1 user, flag names"));
    EXPECT_TRUE(messages_hold("2 not found: still kept"));
    EXPECT_EQ(flag_byte(1, 0), 0x00);
    EXPECT_EQ(flag_byte(1, 1), 0x03);
    EXPECT_EQ(flag_byte(1, 2), 0x0F) << "the board's C flags kept";
    EXPECT_TRUE(users.mark_table[1] & MARK_CHANGED);
    EXPECT_EQ(security_level(2), 5) << "another user in the record: nothing of the old one";
    EXPECT_EQ(users.mark_table[2], 0);
    EXPECT_STREQ(flags.flag_names[1], "Moderator");
    EXPECT_EQ(flags.set_reset[5], 'S');
    EXPECT_EQ(flags.set_masks[0], 0x20);
    EXPECT_EQ(users.users_dirty, 1);
    EXPECT_EQ(flags.flags_dirty, 1);
    EXPECT_EQ(read_file("USERS.BBS"), file) << "restored into memory, not into the file";

    // The two users not found stay kept, in a file of their own.
    const std::vector<std::string> now = kept_files();
    ASSERT_EQ(now.size(), 2u);
    const std::string left = now[0] == kept[0] ? now[1] : now[0];

    // Written: the record takes the restored bits and keeps the board's bytes; the file goes only
    // once the names are written too.
    ASSERT_EQ(write_users(), 1);
    unwritten_users_written();
    Bytes want = file;
    want[1 * R + FLAG_BYTES_OFFSET] = 0x00;
    want[1 * R + FLAG_BYTES_OFFSET + 1] = 0x03;
    EXPECT_EQ(read_file("USERS.BBS"), want);
    EXPECT_TRUE(file_exists(kept[0]));
    ASSERT_EQ(write_flag_names(0, flags.flag_names, FLAG_COUNT), FLAG_COUNT);
    unwritten_flags_written();
    EXPECT_FALSE(file_exists(kept[0]));
    EXPECT_EQ(kept_files(), std::vector<std::string>{left}) << "what could not be found stays";

    // The board brings the two back: the next start restores them, by name, where they are now.
    write_file("USERS.BBS", join_records({board()[4], board()[0], board()[2]}));
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("2 users"));
    EXPECT_TRUE(messages_hold("1 found by name")) << "Ed Eyre, now the first";
    EXPECT_EQ(security_level(0), 999);
    EXPECT_EQ(security_level(2), 777);
    EXPECT_STREQ(flags.flag_names[1], "Moderator") << "FLAGS.BBS holds it: the rest kept no name";
}

// The restore is one step: undone, memory is as loaded, nothing is unwritten and the file goes;
// redone, the changes are back.
TEST(Unwritten, TheRestoreIsOneUndoStep)
{
    BoardDir dir;
    change_and_keep();
    ASSERT_EQ(run_start_up(), -1);
    ASSERT_EQ(history.done, 1u);
    ASSERT_TRUE(undo_key());
    EXPECT_TRUE(messages_hold("Undone: Unwritten Changes"));
    EXPECT_EQ(flag_byte(1, 0), 0x80);
    EXPECT_EQ(security_level(2), 30);
    EXPECT_STREQ(flags.flag_names[1], "");
    EXPECT_EQ(flags.set_reset[5], ' ');
    EXPECT_EQ(users.users_dirty, 0);
    EXPECT_EQ(flags.flags_dirty, 0);
    for (int i = 0; i <= users.last_user; ++i) EXPECT_EQ(users.mark_table[i], 0) << i;
    EXPECT_TRUE(kept_files().empty());
    ASSERT_TRUE(redo_key());
    EXPECT_EQ(security_level(4), 999);
    EXPECT_EQ(users.users_dirty, 1);
}

// A second end of a session that restored the file keeps its changes in a new one.
TEST(Unwritten, ASessionThatRestoredKeepsAgain)
{
    BoardDir dir;
    change_and_keep();
    ASSERT_EQ(run_start_up(), -1);
    set_security_level(0, 123);
    ASSERT_TRUE(save_unwritten());
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("4 users, flag names"));
    EXPECT_EQ(security_level(0), 123);
    EXPECT_EQ(security_level(4), 999);
}

// Nothing unwritten: no file. A file of any name in the way stops nothing: each save is a file of
// the run's own, and what stands there is never read as its own, written or removed.
TEST(Unwritten, NothingKeptWithoutChangesAndNoFileReplaced)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(board()));
    ASSERT_TRUE(save_unwritten());
    EXPECT_TRUE(kept_files().empty());
    write_file(UNWRITTEN_FILE, Bytes{1, 2, 3});
    const std::string own = std::string(UNWRITTEN_FILE) + "." + std::to_string(long(getpid()));
    write_file(own.c_str(), Bytes{4, 5, 6});
    set_security_level(0, 1);
    ASSERT_TRUE(save_unwritten());
    EXPECT_EQ(read_file(UNWRITTEN_FILE), (Bytes{1, 2, 3}));
    EXPECT_EQ(read_file(own.c_str()), (Bytes{4, 5, 6}));
    const std::vector<std::string> kept = kept_files();
    ASSERT_EQ(kept.size(), 2u) << "the changes kept beside the files in the way";
    const std::string made = kept[0] == own ? kept[1] : kept[0];
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(run_start_up(), -1);
    EXPECT_EQ(security_level(0), 1) << "restored from the run's own file";
    EXPECT_TRUE(messages_hold("USERS.BBS.unwritten unreadable") || messages_hold("2 kept files unreadable"));
    EXPECT_EQ(read_file(UNWRITTEN_FILE), (Bytes{1, 2, 3}));
    EXPECT_EQ(read_file(own.c_str()), (Bytes{4, 5, 6}));
}

TEST(Unwritten, UntrustedOrDamagedFilesAreLeftAlone)
{
    struct Case {
        const char* what;
        void (*spoil)();
        const char* line;
    } cases[] = {
        {"writable by the group", [] { chmod(UNWRITTEN_FILE, 0620); }, "USERS.BBS.unwritten not trusted"},
        {"writable by others", [] { chmod(UNWRITTEN_FILE, 0602); }, "USERS.BBS.unwritten not trusted"},
        {"another user's", [] { chown(UNWRITTEN_FILE, 65534, 65534); }, "USERS.BBS.unwritten not trusted"},
        {"a symbolic link",
         [] {
             rename(UNWRITTEN_FILE, "kept");
             symlink("kept", UNWRITTEN_FILE);
         },
         "USERS.BBS.unwritten not trusted"},
        {"a byte changed",
         [] {
             Bytes b = read_file(UNWRITTEN_FILE);
             b[40] ^= 1;
             write_file(UNWRITTEN_FILE, b);
             chmod(UNWRITTEN_FILE, 0600);
         },
         "USERS.BBS.unwritten unreadable"},
        {"cut short",
         [] {
             Bytes b = read_file(UNWRITTEN_FILE);
             b.resize(b.size() - 1);
             write_file(UNWRITTEN_FILE, b);
             chmod(UNWRITTEN_FILE, 0600);
         },
         "USERS.BBS.unwritten unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        change_and_keep();
        // Under the name of earlier versions, which every start reads too.
        ASSERT_EQ(kept_files().size(), 1u);
        ASSERT_EQ(::rename(kept_files()[0].c_str(), UNWRITTEN_FILE), 0);
        if (std::string(c.what) == "another user's" && geteuid() != 0) continue;  // root only
        c.spoil();
        Bytes before;
        struct stat st {};
        ASSERT_EQ(lstat(UNWRITTEN_FILE, &st), 0);
        ASSERT_EQ(run_start_up(), -1);
        EXPECT_TRUE(messages_hold(c.line));
        EXPECT_FALSE(messages_hold("Unwritten changes restored"));
        EXPECT_EQ(security_level(2), 30);
        EXPECT_EQ(users.users_dirty, 0);
        EXPECT_EQ(history.done, 0u);
        struct stat after {};
        ASSERT_EQ(lstat(UNWRITTEN_FILE, &after), 0) << "left where it was";
        EXPECT_EQ(after.st_ino, st.st_ino);
    }
}

// A journal of a write cut off before the board packed USERS.BBS (Di Dunn taken out) and sorted
// it (Bob Brown moved to the end): at the next start Bob's entry is replayed where Bob is now,
// found by name, and Di's, which fits no user, goes into a kept file instead of being dropped;
// the kept file's restore, Di still missing, keeps it again. The Messages window tells each.
TEST(Unwritten, ReplayedEntryThatFitsNoUserIsKept)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(board()));
    std::vector<JournalEntry> entries;
    for (const auto& [i, level] : {std::pair{1, int16_t(555)}, std::pair{3, int16_t(444)}}) {
        JournalEntry e;
        e.index = i;
        e.name_hash = name_hash(user_record_at(i));
        e.touch.level = 1;
        for (int g = 0; g < FLAG_GROUPS; ++g) e.old_flags[g] = e.new_flags[g] = flag_byte(i, g);
        e.old_level = security_level(i);
        e.new_level = level;
        entries.push_back(e);
    }
    FioFileState state;
    ASSERT_EQ(fio_file_state(fio_descriptor(users.users_file), &state), 0);
    JournalFile journal = open_journal_file(true, state);
    ASSERT_EQ(journal.trust, JournalTrust::trusted);
    ASSERT_TRUE(write_journal(journal, state.device, state.inode, entries.data(), long(entries.size())));
    close_journal_file(journal);
    const std::vector<Bytes> was = board();
    write_file("USERS.BBS", join_records({was[0], was[2], was[4], was[1]}));  // in place: the same file

    ASSERT_EQ(run_start_up(), -1);
    const Bytes file = read_file("USERS.BBS");
    EXPECT_EQ(file, join_records({was[0], was[2], was[4], [&] {
                                      Bytes bob = was[1];
                                      bob[SECURITY_OFFSET] = uint8_t(555 & 0xFF);
                                      bob[SECURITY_OFFSET + 1] = uint8_t(555 >> 8);
                                      return bob;
                                  }()}));
    EXPECT_EQ(security_level(3), 555);
    ASSERT_EQ(kept_files().size(), 1u) << "Di's change was dropped";
    // The restore's lines follow the replay's; the last of each is in the window.
    EXPECT_TRUE(messages_hold("1 put in a kept file"));
    EXPECT_TRUE(messages_hold("1 not found: still kept"));
}

// Only a sort between the cut-off write and the start: every entry is found by name.
TEST(Unwritten, ReplayFindsTheSortedUserByName)
{
    BoardDir dir;
    ASSERT_TRUE(start_board(board()));
    JournalEntry e;
    e.index = 1;
    e.name_hash = name_hash(user_record_at(1));
    e.touch.flags[0] = 0x01;
    for (int g = 0; g < FLAG_GROUPS; ++g) e.old_flags[g] = e.new_flags[g] = flag_byte(1, g);
    e.new_flags[0] = uint8_t(e.old_flags[0] | 0x01);
    e.old_level = e.new_level = security_level(1);
    FioFileState state;
    ASSERT_EQ(fio_file_state(fio_descriptor(users.users_file), &state), 0);
    JournalFile journal = open_journal_file(true, state);
    ASSERT_EQ(journal.trust, JournalTrust::trusted);
    ASSERT_TRUE(write_journal(journal, state.device, state.inode, &e, 1));
    close_journal_file(journal);
    const std::vector<Bytes> was = board();
    write_file("USERS.BBS", join_records({was[4], was[3], was[2], was[1], was[0]}));

    ASSERT_EQ(run_start_up(), -1);
    EXPECT_TRUE(messages_hold("Unfinished Write Users redone"));
    EXPECT_TRUE(messages_hold("1 found by name"));
    EXPECT_FALSE(messages_hold("fit no user"));
    EXPECT_EQ(read_file("USERS.BBS")[3 * R + FLAG_BYTES_OFFSET], uint8_t(was[1][FLAG_BYTES_OFFSET] | 0x01));
    EXPECT_EQ(read_file("USERS.BBS")[1 * R + FLAG_BYTES_OFFSET], was[3][FLAG_BYTES_OFFSET]);
    EXPECT_TRUE(kept_files().empty());
}

// Quit's Y drops the restored changes and the file with them.
TEST(Unwritten, QuitYesDropsTheFile)
{
    BoardDir dir;
    change_and_keep();
    ASSERT_EQ(run_start_up(), -1);
    const Keys quit = {KEY_WORD_LEFT, KEY_WORD_ENTER, key_word(21, 'y')};
    EXPECT_EQ(run_main_menu(quit), 0);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(read_file("USERS.BBS"), join_records(board()));
}

}  // namespace
