/*
 * Drives start-up and shutdown in temporary board folders and checks what they leave on the
 * screen, on the error stream and on disk. A start that comes to its end gives -1 here; one that
 * stops throws ProgramExit, whose status is checked: 1 for a video mode without a scheme, 3 for a
 * numbered fatal error. Tests that need a failing call reset the shared state first, then set the
 * faults, then call start_up, since the faults are counted by call. Data files are named relative
 * to the current folder, so each BoardDir must exist before its files are written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/screen.hpp"
#include "screen/layout.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"
#include "support/table_memory_faults.hpp"

namespace {

// Goes through all values of a byte. Modes 0 and 1 are switched to 2 and 3, modes 2 to 7 are kept,
// and from 8 on mono is -1, meaning no scheme; new_mode is not checked for those. A new_mode of -1
// means that the mode stays as it is.
TEST(SchemeTable, EveryVideoMode)
{
    for (int mode = 0; mode < 256; ++mode) {
        VideoScheme s = scheme_for_mode(mode);
        switch (mode) {
        case 0:
            EXPECT_EQ(s.new_mode, 2);
            EXPECT_EQ(s.mono, 1);
            break;
        case 1:
            EXPECT_EQ(s.new_mode, 3);
            EXPECT_EQ(s.mono, 0);
            break;
        case 2:
        case 5:
        case 6:
        case 7:
            EXPECT_EQ(s.new_mode, -1);
            EXPECT_EQ(s.mono, 1);
            break;
        case 3:
        case 4:
            EXPECT_EQ(s.new_mode, -1);
            EXPECT_EQ(s.mono, 0);
            break;
        default: EXPECT_EQ(s.mono, -1) << mode; break;
        }
    }
}

TEST(StartUp, VideoModeChoosesSchemeAndModeChange)
{
    // mode_after differs from mode only where the scheme asks for a change: 0 ends as 2 and 1 as
    // 3.
    struct Case {
        int mode;
        int mono;
        int mode_after;
    } cases[] = {
        {7, 1, 7}, {0, 1, 2}, {1, 0, 3}, {4, 0, 4}, {3, 0, 3},
    };
    for (const Case& c : cases) {
        // A new folder for each mode, so no round finds the FLAGS.BBS that an earlier one made.
        BoardDir dir;
        write_file("USERS.BBS", join_records({make_record("Ann Arbor", 10, 0x01)}));
        EXPECT_EQ(run_start_up(c.mode), -1);
        EXPECT_EQ(layout.mono, c.mono) << c.mode;
        EXPECT_EQ(screen.video_mode, c.mode_after) << c.mode;
        // The list border shows the scheme: light blue or normal.
        EXPECT_EQ(screen.cells[1][0].attr, c.mono ? 0x07 : 0x09);
    }
}

TEST(StartUp, InvalidVideoModeStopsBeforeAnyWindow)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records({make_record("Ann Arbor", 10, 0x01)}));
    // This message goes to standard output, unlike the numbered errors, which go to standard
    // error.
    testing::internal::CaptureStdout();
    // 19 lies beyond the last mode with a scheme, 7, so start-up ends with status 1 and not the 3
    // of the data file errors.
    EXPECT_EQ(run_start_up(19), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FATAL ERROR - Invalid vidoe mode");
    EXPECT_EQ(screen.cells[1][0], Cell{});  // no window was drawn
    // USERS.BBS is good here, so the missing FLAGS.BBS shows that the mode is checked before the
    // data files are made ready.
    EXPECT_FALSE(file_exists("FLAGS.BBS"));
}

TEST(StartUp, FatalErrorsByCondition)
{
    // `why` follows "ufedit: error N: " on standard error; @ stands for the board's folder.
    struct Case {
        const char* what;
        Bytes users;
        // Below 0 no FLAGS.BBS is written. A name takes 31 bytes in the file, so 32 names need
        // 992; 961 bytes are exactly 31 names, one short.
        long flags_size;
        int code;
        const char* why;
    } cases[] = {
        {"no USERS.BBS",
         {},
         -1,
         101,
         "cannot open USERS.BBS in @ for reading and writing: No such file or directory"},
        {"empty USERS.BBS", Bytes{}, -1, 104,
         "USERS.BBS in @ holds no whole user record: it has 0 bytes, and a record takes 158"},
        {"157 bytes", Bytes(157, 0x41), -1, 104,
         "USERS.BBS in @ holds no whole user record: it has 157 bytes, and a record takes 158"},
        {"FLAGS.BBS of 961 bytes", join_records({make_record("A", 1, 0)}), 961, 106,
         "FLAGS.BBS in @ holds fewer than 32 flag names: 31 of 32 names read: the file is shorter than 992 "
         "bytes"},
    };
    for (const Case& c : cases) {
        BoardDir dir;
        // The first two rows both hold no bytes, so the code tells them apart: for 101 the file is
        // left out, for 104 it is written empty.
        if (c.code != 101) write_file("USERS.BBS", c.users);
        if (c.flags_size >= 0) write_file("FLAGS.BBS", Bytes(size_t(c.flags_size), 0));
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_start_up(3), 3) << c.what;
        std::string why = c.why;
        // Each row's text must contain an @: without one, find gives npos and replace throws
        // std::out_of_range.
        why.replace(why.find('@'), 1, dir.path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ufedit: error " + std::to_string(c.code) + ": " +
                                                              why + "\nAbnormal program termination\r\n");
        // For code 104 this is "  Error #104", 12 characters, and just that many columns of the
        // screen are read back.
        std::string expected = "  Error #" + std::to_string(c.code);
        EXPECT_EQ(screen_row(19, 45, int(expected.size())), expected) << c.what;
        EXPECT_TRUE(scripted.left_fatal);
        // The windows stand with their titles; the lists have no rows.
        EXPECT_EQ(screen_row(1, 35, 10), "User Flags");
        EXPECT_EQ(screen_row(17, 58, 8), "Messages");
        EXPECT_EQ(screen_row(3, 40, 8), "        ");
        if (c.code == 101) {
            EXPECT_FALSE(file_exists("FLAGS.BBS"));
        }
    }
}

// Failures that only a failing call gives: each is explained by what failed, not by its number.
TEST(StartUp, FatalErrorsOfFailingCallsSayWhatFailed)
{
    // Calls are counted for each kind apart and from 1, so {open_fd, 4} is the fourth open
    // whatever reads or writes come between.
    struct Fault {
        FileOpKind kind;
        int nth;  // the nth call of the kind fails
    };
    struct Case {
        const char* what;
        bool flags_there;
        // The refused creation needs two faults because start-up has two ways to make the file.
        // With only the fourth open failing, the fifth would still create it under a private name,
        // and no error 107 would come.
        std::vector<Fault> faults;
        long short_count;  // >= 0: the first fault's call moves only so many instead
        int code;
        const char* why;  // after "ufedit: error N: "; @ stands for the folder
    } cases[] = {
        // Opened: USERS.BBS, the folder for its mark, FLAGS.BBS; then the new file without a name,
        // or under a private one, and FLAGS.BBS again.
        {"creation of FLAGS.BBS refused",
         false,
         {{FileOpKind::open_fd, 4}, {FileOpKind::open_fd, 5}},
         -1,
         107,
         "cannot create FLAGS.BBS in @: Permission denied"},
        {"20 names written",
         false,
         {{FileOpKind::write, 1}},
         20,
         107,
         "cannot write the new FLAGS.BBS in @: 20 of 32 names written: a short write"},
        {"reopen fails",
         false,
         {{FileOpKind::open_fd, 5}},
         -1,
         102,
         "cannot open the new FLAGS.BBS in @ again for reading and writing: Permission denied"},
        {"records read short",
         true,
         {{FileOpKind::read, 1}},
         2,
         105,
         "cannot read USERS.BBS in @ whole: 2 of 3 records read: the file ended early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDir dir;
        write_file("USERS.BBS",
                   join_records({make_record("A", 1, 0), make_record("B", 2, 0), make_record("C", 3, 0)}));
        if (c.flags_there) write_file("FLAGS.BBS", Bytes(992, 0));
        // The faults come after the reset, so that the first call counted is one of start_up's
        // own.
        reset_all_state();
        for (const Fault& f : c.faults) {
            // The count is in items, not bytes: 20 is names of the 32 written, 2 is records of the
            // 3 read, which is how the messages report them.
            if (c.short_count >= 0) shorten_file_op(f.kind, f.nth, size_t(c.short_count));
            else fail_file_op(f.kind, f.nth, EACCES);  // what a folder that refuses a new file says
        }
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            start_up();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 3);
        std::string why = c.why;
        why.replace(why.find('@'), 1, dir.path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ufedit: error " + std::to_string(c.code) + ": " +
                                                              why + "\nAbnormal program termination\r\n");
        // Needed after the last row too, which no later reset in this test follows.
        reset_file_io();
    }
}

// A FLAGS.BBS that is there but cannot be opened is left alone, and the line says which it is.
TEST(StartUp, FlagsFileThatCannotBeOpenedIsNamedAsSuch)
{
    BoardDir dir;
    write_file("USERS.BBS", join_records({make_record("A", 1, 0)}));
    // A folder under the file's name makes an open for writing fail for any account. Permission
    // bits would not do, since they do not stop root.
    ASSERT_EQ(mkdir("FLAGS.BBS", 0755), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_start_up(3), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ufedit: error 107: FLAGS.BBS in " + dir.path +
                  " cannot be opened for reading and writing (it is left as it is): Is a directory\n"
                  "Abnormal program termination\r\n");
    rmdir("FLAGS.BBS");
}

TEST(StartUp, TheUserTableFailingToFillStopsTheStart)
{
    // Two whole records and a partial one: the table is asked for the file and one record more,
    // and the one read of USERS.BBS asks for the two whole records.
    struct Case {
        const char* what;
        // Which request for table memory fails; 0 lets them all succeed.
        int memory_fault;
        // -2 leaves the read alone, -1 makes it fail, and 0 or more is the number of records it
        // gives instead of the two asked for.
        long read_short;
        int code;
    } cases[] = {
        {"no memory for the user table", 1, -2, 103},
        {"the read of the records fails", 0, -1, 105},
        {"the read gives one record of two", 0, 1, 105},
        {"the read gives none", 0, 0, 105},
    };
    for (const Case& c : cases) {
        BoardDir dir;
        Bytes board = join_records({make_record("Ann Arbor", 10, 0x01), make_record("Bob Brown", 20, 0x80)});
        // Makes the file 2 * 158 + 57 = 373 bytes long, so it ends in the middle of a third
        // record.
        board.insert(board.end(), 57, 0xEE);
        write_file("USERS.BBS", board);
        write_file("FLAGS.BBS", Bytes(992, 0));  // no line of its creation above the error
        reset_all_state();
        // Set after the reset and read when the start asks for the video mode; 3 has a scheme, so
        // the start gets as far as the data files.
        scripted.mode = 3;
        if (c.memory_fault) fail_table_memory(c.memory_fault);
        if (c.read_short == -1) fail_file_op(FileOpKind::read, 1);
        if (c.read_short >= 0) shorten_file_op(FileOpKind::read, 1, std::size_t(c.read_short));
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            start_up();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the start of the line is compared, since the reason after the code differs between
        // the rows that share 105.
        EXPECT_EQ(err.rfind("ufedit: error " + std::to_string(c.code) + ": ", 0), 0u)
            << c.what << ": " << err;
        EXPECT_TRUE(err.ends_with("\nAbnormal program termination\r\n")) << c.what << ": " << err;
        EXPECT_EQ(status, 3) << c.what;
        const std::string expected = "  Error #" + std::to_string(c.code);
        EXPECT_EQ(screen_row(19, 45, 12), expected) << c.what;
        // 373 bytes of file and 158 for one record more make 531. The size is the same in all
        // rows, because the memory is asked for before the records are read.
        EXPECT_EQ(table_memory_log.last_size, board.size() + USER_RECORD_SIZE) << c.what;
        // The count is in records, so 2 means that the 57 bytes at the end are left out. When the
        // memory is refused, the start stops before any read.
        if (c.code == 105) {
            const auto reads = file_ops(FileOpKind::read);
            ASSERT_FALSE(reads.empty()) << c.what;
            EXPECT_EQ(reads[0].count, 2u) << c.what << ": the partial record is not asked for";
        } else {
            EXPECT_EQ(file_op_count(FileOpKind::read), 0) << c.what;
        }
        EXPECT_EQ(read_file("USERS.BBS"), board) << c.what;
    }
}

TEST(StartUp, CreatesMissingFlagsFileAndLoadsTheBoard)
{
    BoardDir dir;
    Bytes board = join_records({make_record("Ann Arbor", 10, 0x01), make_record("Bob Brown", 20, 0x80),
                                make_record("Cy Cole", 30, 0xFF)});
    board.insert(board.end(), 100, 0xEE);  // a partial record at the end
    write_file("USERS.BBS", board);
    EXPECT_EQ(run_start_up(3), -1);
    // 3 * 158 + 100 = 574 bytes hold three whole records, so the last index is 2; the 100 bytes
    // left over do not become a user.
    EXPECT_EQ(users.last_user, 2);
    EXPECT_EQ(read_file("FLAGS.BBS"), Bytes(992, 0));
    EXPECT_EQ(screen_row(19, 45, 19), "  FLAGS.BBS Updated");
    // The partial record stays in the file: loading neither cuts it off nor fills it up.
    EXPECT_EQ(read_file("USERS.BBS"), board);
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(flags.set_masks[g], 0x00);
        EXPECT_EQ(flags.keep_masks[g], 0xFF);
    }
    // The user list is in front: double border, first row highlighted.
    EXPECT_EQ(screen.cells[1][0].ch, 201);
    EXPECT_EQ(screen.cells[17][0].ch, 218);
    EXPECT_EQ(screen_row(3, 4, 9), "Ann Arbor");
    EXPECT_EQ(screen.cells[3][4].attr, 0x71);
    EXPECT_EQ(screen.cells[4][4].attr, 0x0E);
    EXPECT_EQ(layout.active_list, layout.user_window);

    // A second run opens the file without creating it: the Messages window stays empty.
    EXPECT_EQ(run_start_up(3), -1);
    EXPECT_EQ(screen_row(19, 45, 19), std::string(19, ' '));
}

TEST(StartUp, ShutdownWritesNothingAndRestoresTheScreen)
{
    BoardDir dir;
    Bytes board = join_records({make_record("Ann Arbor", 10, 0x01), make_record("Bob Brown", 20, 0x80)});
    write_file("USERS.BBS", board);
    // Eight bytes more than the 32 names need. A longer file is accepted, and the comparison after
    // shutdown shows that the extra bytes are kept.
    write_file("FLAGS.BBS", Bytes(1000, 0x33));
    ASSERT_EQ(run_start_up(3), -1);
    // Without this the later check that the terminal is closed would also pass if it had never
    // been opened.
    ASSERT_TRUE(scripted.open);
    shutdown();
    EXPECT_FALSE(scripted.open);
    EXPECT_EQ(read_file("USERS.BBS"), board);
    EXPECT_EQ(read_file("FLAGS.BBS"), Bytes(1000, 0x33));
    // The user table is given up at shutdown and its pointer is null afterwards, so users must not
    // be read from here on.
    EXPECT_EQ(fixture_user_table(), nullptr);
    // Stops at the first cell that is not blank; with EXPECT_EQ a screen left standing would
    // report each of its cells.
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) ASSERT_EQ(screen.cells[r][c], Cell{}) << r << "," << c;
}

}  // namespace
