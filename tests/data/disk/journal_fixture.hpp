#pragma once
// The fixture of the journal's tests: a board in a temporary folder, a child that runs a
// session of its own and may be cut off, the next start, a planted journal, and another
// program's writes into USERS.BBS.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../data_dir.hpp"
#include "data/disk/journal.hpp"
#include "data/disk/write_users.hpp"
#include "data/table/user_names.hpp"
#include "support/data_state.hpp"

namespace journal_fixture {

constexpr int R = USER_RECORD_SIZE;
constexpr int BOARD = 40;

inline int16_t level_in(const Bytes& file, int i)
{
    return int16_t(uint16_t(file[std::size_t(i) * R + SECURITY_OFFSET] |
                            (file[std::size_t(i) * R + SECURITY_OFFSET + 1] << 8)));
}

// Another program's write of bytes into USERS.BBS, through a descriptor of its own.
inline void board_writes(const std::string& path, long offset, const void* bytes, std::size_t count)
{
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes, count, offset), ssize_t(count));
    close(fd);
}

inline void board_sets_level(const std::string& dir, int i, int16_t level)
{
    const uint8_t bytes[2] = {uint8_t(uint16_t(level) & 0xFF), uint8_t(uint16_t(level) >> 8)};
    board_writes(users_bbs_path(dir), long(i) * R + SECURITY_OFFSET, bytes, 2);
}

class Journal : public DataDirTest {
public:
    std::string journal_path() const { return dir + "/USERS.BBS.journal"; }

    // Runs `session` in a child that loads the board as a start does, and ends where the seam tells it to
    // (CRASH_STATUS) or at the end of `session`; its exit status.
    int in_child(const std::function<void()>& session)
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Files of its own: locks belong to the open file, which a fork would share.
            reset_data_state();
            if (!load_data_state()) _exit(2);
            reset_file_io();
            file_io_log.recording = false;
            session();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The next start: files opened and loaded again, then the replay.
    JournalReplay restart()
    {
        reset_data_state();
        EXPECT_TRUE(load_data_state());
        reset_file_io();
        JournalReplay replay;
        EXPECT_TRUE(replay_journal(replay));
        return replay;
    }

    // A complete journal, as a write cut off after it leaves it: `entries` for this USERS.BBS.
    void plant_journal(const std::vector<JournalEntry>& entries, unsigned long long inode_change = 0)
    {
        FioFileState state;
        ASSERT_EQ(fio_file_state(fio_descriptor(users.users_file), &state), 0);
        JournalFile file = open_journal_file(true, state);
        ASSERT_EQ(file.trust, JournalTrust::trusted);
        ASSERT_TRUE(write_journal(file, state.device, state.inode + inode_change, entries.data(),
                                  long(entries.size())));
        close_journal_file(file);
    }

    // An entry setting user i's level from `old_level` to `new_level`, for the user now at i.
    JournalEntry level_entry(int i, int16_t old_level, int16_t new_level) const
    {
        JournalEntry e;
        e.index = i;
        e.name_hash = name_hash(user_record_at(i));
        e.touch.level = 1;
        for (int g = 0; g < FLAG_GROUPS; ++g) e.old_flags[g] = e.new_flags[g] = flag_byte(i, g);
        e.old_level = old_level;
        e.new_level = new_level;
        return e;
    }
};

}  // namespace journal_fixture
