// A read-only run: both files opened for reading only, nothing put in from a journal, every
// command in memory, the writes and Quit without a file call or a question.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/disk/files.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/terminal_notes.hpp"
#include "menu/menus.hpp"
#include "screen/fatal_cause.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

constexpr uint16_t ENTER = KEY_WORD_ENTER, ESC = KEY_WORD_ESC, DOWN = KEY_WORD_DOWN, RIGHT = KEY_WORD_RIGHT;

// The permission bits with set-id and sticky bits, without the file's type. A file that cannot be
// looked up gives 0, so a comparison with 0444 also fails when the file is gone.
mode_t mode_of(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file call of the run that writes, makes or removes something, by kind and path.
std::vector<std::string> changing_calls()
{
    std::vector<std::string> out;
    for (const FileOp& op : file_io_log.ops) {
        // An open counts by what it asks for. Stream opens count unless their mode is exactly
        // "rb". For open_fd the log keeps the open flags in offset, and O_CREAT counts even with
        // reading only, since it can make a file. A lock counts only when its lock_kind is 0 or
        // more.
        const bool changes =
            op.kind == FileOpKind::write || op.kind == FileOpKind::pwrite || op.kind == FileOpKind::flush ||
            op.kind == FileOpKind::sync || op.kind == FileOpKind::truncate || op.kind == FileOpKind::link ||
            op.kind == FileOpKind::remove || op.kind == FileOpKind::sync_dir ||
            (op.kind == FileOpKind::lock && op.lock_kind >= 0) || op.kind == FileOpKind::owner_fd ||
            op.kind == FileOpKind::mode_fd || op.kind == FileOpKind::link_fd ||
            ((op.kind == FileOpKind::open || op.kind == FileOpKind::stream_fd) && op.mode != "rb") ||
            (op.kind == FileOpKind::open_fd && (op.offset & (O_WRONLY | O_RDWR | O_CREAT)) != 0);
        // Each call is kept as text, so that a failed comparison with the empty list prints which
        // file was touched and how.
        if (changes) out.push_back(std::string(file_op_name(op.kind)) + " " + op.path + " " + op.mode);
    }
    return out;
}

TEST(ReadOnly, OpensForReadingOnlyAndWritesNothingThroughAWholeSession)
{
    for (bool flags_there : {false, true}) {
        SCOPED_TRACE(flags_there ? "with FLAGS.BBS" : "without FLAGS.BBS");
        BoardDir dir;
        write_file("USERS.BBS",
                   join_records({make_record("Ann Arbor", 10, 0x01), make_record("Bo Bell", 20, 0x02)}));
        if (flags_there) write_file("FLAGS.BBS", flags_file_bytes({"Sysop", "Chat"}));
        // Left by a write cut off: a writing run would put it in at start-up.
        const Bytes journal(64, 0x5A);
        write_file("USERS.BBS.journal", journal);
        // The mode is compared again at the end, so a run that replaced the file or changed its
        // permissions would show even with equal bytes.
        ASSERT_EQ(::chmod("USERS.BBS", 0444), 0);
        const Bytes users_before = read_file("USERS.BBS");
        const Bytes flags_before = read_file("FLAGS.BBS");

        reset_all_state();
        // Set by hand in place of the command line's option, and before start_up, which opens the
        // files.
        file_mode.read_only = true;
        start_up();
        std::vector<std::string> opens;
        // Other opens, such as one of the folder, are passed over. Access is compared under
        // O_ACCMODE because O_RDONLY is no bit that could be tested for on its own.
        for (const FileOp& op : file_ops(FileOpKind::open_fd))
            if (op.path == "USERS.BBS" || op.path == "FLAGS.BBS")
                opens.push_back(op.path +
                                ((op.offset & O_ACCMODE) == O_RDONLY ? " for reading" : " for update"));
        // The same list holds without FLAGS.BBS: the open is tried and logged although it finds no
        // file, and nothing is created in answer.
        EXPECT_EQ(opens, (std::vector<std::string>{"USERS.BBS for reading", "FLAGS.BBS for reading"}));
        EXPECT_EQ(changing_calls(), std::vector<std::string>{});
        // last_user is an index, so two records give 1.
        EXPECT_EQ(users.last_user, 1);
        EXPECT_STREQ(flags.flag_names[0], flags_there ? "Sysop" : "");
        EXPECT_STREQ(flags.flag_names[1], flags_there ? "Chat" : "");
        EXPECT_EQ(screen_row(18, 47, 22), "                      ") << "no \"FLAGS.BBS Updated\"";

        // Mark All, Set/Reset All Flags, Update Flags; a name typed; Write Users, Write Flags, Quit.
        const Keys session = keys({{ENTER, ENTER},
                                   repeat(DOWN, 4),
                                   {ENTER},
                                   repeat(DOWN, 4),
                                   {ENTER},
                                   repeat(KEY_WORD_UP, 3),
                                   {ENTER},
                                   repeat(DOWN, 6),
                                   {ENTER},
                                   typed("New"),
                                   {ESC, ESC, ESC, RIGHT, ENTER, RIGHT, ENTER, RIGHT, ENTER}});
        EXPECT_EQ(run_main_menu(session), 0) << "Quit ends the run without a question";
        // The dirty marks stay at 1 after both write commands, since nothing reached the disk.
        // changes_unwritten must still answer false, so in this mode the marks alone do not decide
        // it.
        EXPECT_EQ(users.users_dirty, 1) << "the changes stand in memory";
        EXPECT_EQ(flags.flags_dirty, 1);
        EXPECT_FALSE(changes_unwritten()) << "nothing the notice of a small terminal would keep q for";
        // The first user began with 0x01; setting all flags turns on all eight bits of the byte.
        EXPECT_EQ(flag_byte(0, 0), 0xFF);
        // Compared with both bits together, because a plain test of the masked value would pass
        // with just one of them.
        EXPECT_EQ(users.mark_table[0] & (MARK_ON | MARK_CHANGED), MARK_ON | MARK_CHANGED);
        // One line for each write command, in two rows of 24 columns, which the message fills
        // exactly.
        EXPECT_EQ(screen_row(19, 45, 24), "  Read-only: not written");
        EXPECT_EQ(screen_row(20, 45, 24), "  Read-only: not written");
        // The log still holds the calls of start-up, so this covers the whole run up to Quit.
        EXPECT_EQ(changing_calls(), std::vector<std::string>{});
        int data_file_opens = 0;
        for (const FileOp& op : file_ops(FileOpKind::open_fd))
            data_file_opens += op.path == "USERS.BBS" || op.path == "FLAGS.BBS";
        EXPECT_EQ(data_file_opens, 2) << "each file opened once, nothing opened again";
        // Shut down before the files are compared, so that a write made on the way out would show
        // too.
        shutdown();
        EXPECT_EQ(read_file("USERS.BBS"), users_before);
        EXPECT_EQ(mode_of("USERS.BBS"), 0444u);
        EXPECT_EQ(read_file("FLAGS.BBS"), flags_before);
        // The missing file must still be missing and the present one still there.
        EXPECT_EQ(file_exists("FLAGS.BBS"), flags_there);
        EXPECT_FALSE(file_exists("FLAGS.BBS.new"));
        EXPECT_EQ(read_file("USERS.BBS.journal"), journal);
    }
}

// A missing USERS.BBS is error 101 in a read-only run too; the explanation names the access asked.
TEST(ReadOnly, AMissingUserFileIsStillError101)
{
    BoardDir dir;
    reset_all_state();
    file_mode.read_only = true;
    // Stays -1 if start_up returns, which then fails the check for status 3. Here the end of the
    // program arrives as a ProgramExit exception, so the test can go on and look at the screen.
    int status = -1;
    try {
        start_up();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 3);
    EXPECT_EQ(screen_row(19, 45, 12), "  Error #101");
    // Built from the cause that the failed start left in fatal_cause, so it has to be asked for
    // before another start replaces it.
    const std::string why = fatal_explanation(101, fatal_cause, dir.path);
    EXPECT_NE(why.find("cannot open USERS.BBS in " + dir.path + " for reading: No such file"),
              std::string::npos)
        << why;
    EXPECT_FALSE(file_exists("FLAGS.BBS"));
}

// Without the option the same start-up opens both files for update, as always.
TEST(ReadOnly, WithoutTheOptionTheFilesOpenForUpdate)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records({make_record("Ann Arbor", 10, 0x01)}));
    write_file("FLAGS.BBS", flags_file_bytes({"Sysop"}));
    // run_start_up gives -1 when start-up comes to its end without a program exit.
    ASSERT_EQ(run_start_up(), -1);
    std::vector<std::string> opens;
    for (const FileOp& op : file_ops(FileOpKind::stream_fd)) opens.push_back(op.path + " " + op.mode);
    // Stops the test before the two elements are read from a list that is too short; more opens
    // may follow them.
    ASSERT_GE(opens.size(), 2u);
    EXPECT_EQ(opens[0], "USERS.BBS r+b");
    EXPECT_EQ(opens[1], "FLAGS.BBS r+b");
}

}  // namespace
