// Every file operation of a whole session made to fail in turn. The session loads a board,
// marks every user, sets every flag, raises the levels, writes USERS.BBS, renames a flag, writes
// FLAGS.BBS, edits one user by hand, writes both files again and quits. A first run without
// faults counts the operations of each kind (every entry of the file seam's table: the stream
// calls, the calls on descriptors and on names) and notes where each one happens; then for every
// kind and every N the Nth operation
// fails (reads and writes of more than one element also come up one element short), and:
//   - a fault in start-up stops the program with the error number of its step, or start-up
//     loads both files exactly as they are;
//   - a fault while writing USERS.BBS stops it with error 108, with no other line before it; a
//     read-back that comes up short finds the records past it gone from the file, and the write
//     says so and keeps them unwritten;
//   - a fault while writing FLAGS.BBS shows "FLAGS.BBS Not Updated" and keeps the names unsaved;
//   - every "USERS.BBS Updated" and "FLAGS.BBS Updated" is true: the file holds what memory does;
//   - another program writes USERS.BBS just before the first Write Users (bytes of a record
//     outside flags and level, and a level the operator raises too): its bytes are kept;
//   - whatever happens, USERS.BBS keeps its length and every byte outside flags and level, and
//     FLAGS.BBS keeps its length and the bytes past the names;
//   - a FLAGS.BBS the session had to create is there and whole at the end, unless start-up
//     stopped before it came to the file or while creating it (see flags_ending), and no other
//     name is left in the folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/disk/journal.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "soundness/soundness_checks.hpp"
#include "support/board_fixture.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scenario.hpp"
#include "support/scripted_terminal.hpp"

namespace {

// More users than a short run: Mark All writes one long run, in blocks with a synced journal, and
// the later write of one user its span alone, with a journal left unsynced.
constexpr int BOARD_USERS = 40;
const Bytes FLAGS_TAIL = {0xDE, 0xAD, 0xBE, 0xEF, 0x1B, 0x5B, 0x32, 0x4A};  // past the 32 names

enum class Write { none, users, flags };

struct Step {
    uint16_t key;
    Write write = Write::none;  // the Enter that runs " Write Users " or " Write Flags "
};

using Steps = std::vector<Step>;

void add(Steps& s, std::initializer_list<uint16_t> keys)
{
    for (uint16_t k : keys) s.push_back({k});
}
void add(Steps& s, uint16_t key, int times)
{
    for (int i = 0; i < times; ++i) s.push_back({key});
}
void add_typed(Steps& s, const char* text)
{
    for (uint16_t k : typed(text)) s.push_back({k});
}

const uint16_t UP = KEY_WORD_UP, DOWN = KEY_WORD_DOWN, LEFT = KEY_WORD_LEFT, RIGHT = KEY_WORD_RIGHT,
               ENTER = KEY_WORD_ENTER, ESC = KEY_WORD_ESC;

// The session, from the bar on " Mark/Edit " to Quit.
Steps session()
{
    Steps s;
    add(s, {ENTER, ENTER});  // Mark/Edit, Mark All Users
    add(s, DOWN, 4);
    add(s, {ENTER});  // Set/Reset All Flags: every flag S
    add(s, DOWN, 4);
    add(s, {ENTER, UP, ENTER});  // Update Flags, Update Security
    add_typed(s, "+7");
    add(s, {ENTER, ESC, RIGHT});  // levels raised by 7, back to the bar, Write Users
    s.push_back({ENTER, Write::users});
    add(s, {LEFT, ENTER});  // Mark/Edit
    add(s, DOWN, 5);
    add(s, {ENTER});  // Set/Reset Sel. Flags
    add(s, DOWN, 6);
    add(s, {ENTER});  // Manual: the flag-name editor on A1
    add_typed(s, "Zq");
    add(s, {ESC, ESC, ESC, RIGHT, RIGHT});  // out to the bar, Write Flags
    s.push_back({ENTER, Write::flags});
    add(s, {LEFT, LEFT, ENTER, DOWN, ENTER});  // Mark/Edit, Mark Selected Users
    add(s, DOWN, 3);
    add(s, {ENTER});  // Manual: the user editor on the first user
    add_typed(s, "4");
    add(s, {KEY_WORD_END});
    add_typed(s, "x");
    add(s, {KEY_WORD_TAB, ESC, ESC, ESC, RIGHT});  // a level digit, A1 set, the mark toggled
    s.push_back({ENTER, Write::users});
    add(s, {RIGHT});
    s.push_back({ENTER, Write::flags});  // again: a retry after a failed Write Flags
    add(s, {RIGHT, ENTER});              // Quit
    add_typed(s, "y");                   // read only when something is left unwritten
    return s;
}

using Counts = std::array<int, FILE_OP_KINDS>;

Counts op_counts()
{
    Counts c{};
    for (int k = 0; k < FILE_OP_KINDS; ++k) c[size_t(k)] = file_op_count(FileOpKind(k));
    return c;
}

struct Messages {
    std::string latest, above;  // the line the last message went to, and the one above it
};

Messages messages_now()
{
    const std::vector<std::string> lines = message_lines();
    const int row = wn_info(layout.message_window).cursor_row;
    return {lines[size_t(row)], row > 0 ? lines[size_t(row - 1)] : std::string()};
}

// ---- one run of the session ----

struct Planned {
    bool any = false;
    FileOpKind kind = FileOpKind::open;
    int nth = 0;
    long short_count = -1;  // >= 0: the operation moves this many elements instead of failing
};

struct SessionRun {
    const Steps* steps = nullptr;
    size_t next = 0;
    std::vector<Counts> counts_at_read;  // operation counts when each key was asked for
    Planned plan;
    Messages before_write;
    bool flags_dirty_before = false;
    Bytes original_users, original_flags;
    bool flags_created = false;
    std::vector<std::string> problems;
    int users_written = 0, users_refused = 0, flags_written = 0, flags_refused = 0;
    size_t ops_at_write = 0;  // the log's length as the last write began
};
SessionRun run;

bool fired_between(const Counts& before, const Counts& after)
{
    const size_t k = size_t(run.plan.kind);
    return run.plan.any && before[k] < run.plan.nth && run.plan.nth <= after[k];
}

void problem(const std::string& what) { run.problems.push_back(what); }

// The names in the board folder but for the board's files and the journal.
std::string leftover_names()
{
    std::string left;
    if (DIR* d = opendir(".")) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != "USERS.BBS" && name != "FLAGS.BBS" &&
                name != "USERS.BBS.journal")
                left += name + " ";
        }
        closedir(d);
    }
    return left;
}

// Faults that a write takes in its stride: the look for a journal that is not there yet (failing,
// it says "not there", and the write makes it), the journal's close, a lock's release, and the
// new journal's owner and mode taken from USERS.BBS (as far as it may: it stays this user's,
// 0600, otherwise), and the emptied journal's cut to its head (a zeroed head is empty whatever
// its length).
bool absorbed_by_the_write(const FileOp& op, const FileOp* prev, const FileOp* next)
{
    if (op.kind == FileOpKind::owner_fd || op.kind == FileOpKind::mode_fd || op.kind == FileOpKind::truncate)
        return op.path == JOURNAL_FILE_NAME;
    if (op.kind == FileOpKind::file_state && prev != nullptr && prev->kind == FileOpKind::owner_fd)
        return op.path == JOURNAL_FILE_NAME;
    if (op.kind == FileOpKind::open_fd)
        return (op.offset & O_CREAT) == 0 && next != nullptr && next->kind == FileOpKind::open_fd &&
               (next->offset & O_CREAT) != 0;
    if (op.kind == FileOpKind::close_fd) return true;
    return op.kind == FileOpKind::lock && op.lock_kind == FIO_UNLOCK;
}

// A fault of the journal's calls before any record was written: nothing is written, the write
// says why on its own lines and the run goes on.
bool journal_fault_before_records(const std::vector<FileOp>& ops, std::vector<FileOp>::const_iterator fired)
{
    if (fired == ops.end() || (fired->path != JOURNAL_FILE_NAME && fired->kind != FileOpKind::sync_dir))
        return false;
    return std::none_of(
        ops.begin() + long(std::min(run.ops_at_write, ops.size())), fired,
        [](const FileOp& op) { return op.kind == FileOpKind::pwrite && op.path == "USERS.BBS"; });
}

// What the write just run by an Enter reported, and whether it is true.
void check_write(Write write, const Counts& before, const Counts& after)
{
    const Messages now = messages_now();
    bool failed = fired_between(before, after);
    const auto& ops = file_io_log.ops;
    const auto fired = std::find_if(ops.begin(), ops.end(), [](const FileOp& op) { return op.injected; });
    if (failed && fired != ops.end() &&
        absorbed_by_the_write(*fired, fired != ops.begin() ? &*(fired - 1) : nullptr,
                              fired + 1 != ops.end() ? &*(fired + 1) : nullptr))
        failed = false;
    if (failed && write == Write::users && journal_fault_before_records(ops, fired)) {
        // "USERS.BBS not written:" and the cause, or "Written without a journal:" and why.
        if (now.above != "  USERS.BBS not written:" && now.above != "  Written without a journal:" &&
            now.above != "  USERS.BBS.journal left alone:")
            problem("a failed journal showed \"" + now.above + "\" / \"" + now.latest + "\"");
        if (now.above == "  USERS.BBS not written:" && !users.users_dirty) problem("users_dirty cleared");
        if (now.above == "  Written without a journal:") {
            const std::string saved = check_users_saved(read_file_bytes("USERS.BBS"));
            if (!saved.empty()) problem("after a write without a journal: " + saved);
        }
        ++run.users_refused;
        return;
    }
    const bool short_read_back = failed && run.plan.kind == FileOpKind::pread && run.plan.short_count >= 0;
    if (now.above != run.before_write.latest && !(write == Write::users && short_read_back))
        problem("the write printed more than one line: \"" + now.above + "\" before \"" + now.latest + "\"");
    if (write == Write::users) {
        if (short_read_back) {
            // Not a failure: the file seemed to end early, and those users stay unwritten.
            const std::vector<std::string> lines = message_lines();
            const int row = wn_info(layout.message_window).cursor_row;
            const std::string header = row >= 2 ? lines[size_t(row - 1)] : std::string();
            if (now.latest != "  gone from USERS.BBS" || header.find(" not written:") == std::string::npos ||
                (row >= 2 ? lines[size_t(row - 2)] : std::string()) != run.before_write.latest)
                problem("a short read-back showed \"" + header + "\" / \"" + now.latest + "\"");
            if (!users.users_dirty) problem("users_dirty cleared with users unwritten");
            ++run.users_refused;
            return;
        }
        if (failed) {
            problem("a failed Write Users went on without error 108, showing \"" + now.latest + "\"");
            return;
        }
        if (now.latest != "  USERS.BBS Updated") problem("Write Users showed \"" + now.latest + "\"");
        const std::string saved = check_users_saved(read_file_bytes("USERS.BBS"));
        if (!saved.empty()) problem("after \"USERS.BBS Updated\": " + saved);
        ++run.users_written;
        return;
    }
    if (failed) {
        if (now.latest != "  FLAGS.BBS Not Updated")
            problem("a failed Write Flags showed \"" + now.latest + "\"");
        if (run.flags_dirty_before && !flags.flags_dirty) problem("a failed Write Flags cleared flags_dirty");
        ++run.flags_refused;
        return;
    }
    if (now.latest != "  FLAGS.BBS Updated") problem("Write Flags showed \"" + now.latest + "\"");
    const std::string saved = check_flags_file(run.original_flags, run.flags_created,
                                               read_file_bytes("FLAGS.BBS"), !flags.flags_dirty);
    if (!saved.empty() || flags.flags_dirty)
        problem("after \"FLAGS.BBS Updated\": " + saved + " (flags_dirty " +
                std::to_string(flags.flags_dirty) + ")");
    ++run.flags_written;
}

// The other program, just before the first Write Users: bytes 60 to 80 of user 3 (kept for
// good), the level of user 5 (which the operator's raise replaces).
void other_program_writes()
{
    std::FILE* file = std::fopen("USERS.BBS", "r+b");
    if (file == nullptr) return;
    Bytes bytes(21);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(0xC0 + k);
    const uint8_t level[2] = {0x34, 0x12};
    if (std::fseek(file, 3 * USER_RECORD_SIZE + 60, SEEK_SET) == 0 &&
        std::fwrite(bytes.data(), 1, 21, file) == 21)
        std::copy(bytes.begin(), bytes.end(), run.original_users.begin() + 3 * USER_RECORD_SIZE + 60);
    if (std::fseek(file, 5 * USER_RECORD_SIZE + SECURITY_OFFSET, SEEK_SET) == 0)
        std::fwrite(level, 1, 2, file);
    std::fclose(file);
}

bool next_session_key(uint16_t& key)
{
    run.counts_at_read.push_back(op_counts());
    const size_t r = run.counts_at_read.size() - 1;
    if (run.next > 0 && (*run.steps)[run.next - 1].write != Write::none)
        check_write((*run.steps)[run.next - 1].write, run.counts_at_read[r - 1], run.counts_at_read[r]);
    if (run.next >= run.steps->size()) return false;
    const Step& step = (*run.steps)[run.next++];
    if (step.write == Write::users && run.users_written + run.users_refused == 0) other_program_writes();
    if (step.write != Write::none) {
        run.before_write = messages_now();
        run.flags_dirty_before = flags.flags_dirty != 0;
        run.ops_at_write = file_io_log.ops.size();
    }
    key = step.key;
    return true;
}

struct Ending {
    int status = -1;  // -1: start-up returned; 0: the session quit; else the exit status
    bool in_start_up = false;
    Messages messages;
    bool loaded_right = true;  // start-up returned with both files in memory as they are
};

Ending run_session(bool flags_missing, const Planned& plan)
{
    const std::vector<user_record> board = make_board(BOARD_USERS, 4242);
    run = SessionRun{};
    static const Steps steps = session();
    run.steps = &steps;
    run.plan = plan;
    run.original_users = users_file_bytes(board);
    run.original_flags = flags_file_bytes(sample_flag_names());
    run.original_flags.insert(run.original_flags.end(), FLAGS_TAIL.begin(), FLAGS_TAIL.end());
    run.flags_created = flags_missing;
    std::remove("FLAGS.BBS");
    // What a run that ended with an error may leave for the next start: not this run's.
    std::remove("USERS.BBS.journal");
    write_file("USERS.BBS", run.original_users);
    if (!flags_missing) write_file("FLAGS.BBS", run.original_flags);
    reset_all_state();  // the log of file operations too: the plan counts from here
    if (plan.any) {
        if (plan.short_count >= 0) shorten_file_op(plan.kind, plan.nth, size_t(plan.short_count));
        else fail_file_op(plan.kind, plan.nth);
    }

    Ending end;
    try {
        start_up();
    } catch (const ProgramExit& e) {
        end.status = e.status;
    }
    if (end.status != -1) {
        end.in_start_up = true;
        end.messages = messages_now();
        return end;
    }
    const Bytes flags_now = read_file_bytes("FLAGS.BBS");
    end.loaded_right = check_users_saved(read_file_bytes("USERS.BBS")).empty() &&
                       flags_now.size() >= size_t(FLAGS_FILE_SIZE) &&
                       std::memcmp(flags_now.data(), flags.flag_names, FLAGS_FILE_SIZE) == 0;
    generate_keys(next_session_key);
    try {
        main_menu();
        shutdown();
        end.status = 0;
    } catch (const ProgramExit& e) {
        end.status = e.status;
        end.messages = messages_now();
    } catch (const KeysExhausted&) {
        problem("the session ran out of keys: it did not reach Quit");
    }
    return end;
}

// ---- what each operation is, from the run without faults ----

enum class Phase { start_up, write_users, write_flags, shut_down, other };

struct OpInfo {
    FileOp op;
    Phase phase = Phase::other;
    bool creating = false;   // from the making of the new FLAGS.BBS to its link
    bool reopening = false;  // FLAGS.BBS opened again after its link
};

const char* phase_name(Phase p)
{
    switch (p) {
    case Phase::start_up: return "start-up";
    case Phase::write_users: return "Write Users";
    case Phase::write_flags: return "Write Flags";
    case Phase::shut_down: return "shutdown";
    default: return "another command";
    }
}

// The operations of the run without faults, by kind, in order.
std::vector<std::vector<OpInfo>> classify_baseline(const Steps& steps)
{
    std::vector<std::vector<OpInfo>> by_kind(FILE_OP_KINDS);
    bool creating = false, reopening = false;
    for (const FileOp& op : file_io_log.ops) {
        const size_t k = size_t(op.kind);
        OpInfo info;
        info.op = op;
        const int nth = int(by_kind[k].size()) + 1;
        size_t r = 0;
        while (r < run.counts_at_read.size() && run.counts_at_read[r][k] < nth) ++r;
        if (r == 0) info.phase = Phase::start_up;
        else if (r == run.counts_at_read.size()) info.phase = Phase::shut_down;
        else if (steps[r - 1].write == Write::users) info.phase = Phase::write_users;
        else if (steps[r - 1].write == Write::flags) info.phase = Phase::write_flags;
        // The new file is made without a name: its calls are on the folder's name.
        if (op.kind == FileOpKind::open_fd && op.path == "." && (op.offset & O_TMPFILE) == O_TMPFILE)
            creating = true;
        if (creating && op.kind == FileOpKind::open_fd && op.path == "FLAGS.BBS") {
            creating = false;
            reopening = true;
        }
        info.creating = creating;
        info.reopening = reopening;
        if (reopening && op.kind == FileOpKind::file_state) reopening = false;  // its identity checked
        by_kind[k].push_back(info);
    }
    return by_kind;
}

// What a failure of a start-up operation may lead to: the error number start-up stops with (0:
// none), and whether start-up may instead go on, as after a failed seek that the next seek
// makes good, or a failed first open of a FLAGS.BBS that is missing anyway.
struct StartUpRule {
    int code;
    bool may_go_on;
};

StartUpRule start_up_rule(const OpInfo& info, bool flags_missing)
{
    const FileOp& op = info.op;
    if (op.path == "USERS.BBS") {
        switch (op.kind) {
        case FileOpKind::open_fd:
        case FileOpKind::stream_fd: return {101, false};
        // The model for the new FLAGS.BBS's owner and mode, without which the file keeps its own;
        // else its identity, for the journal's: the replay cannot tell whether a journal is its own.
        case FileOpKind::file_state: return info.creating ? StartUpRule{0, true} : StartUpRule{108, false};
        case FileOpKind::tell: return {104, false};
        case FileOpKind::seek:
            return op.whence == SEEK_END ? StartUpRule{104, false} : StartUpRule{105, true};
        case FileOpKind::read: return {105, false};
        // A record lock: without it the run goes on all the same.
        case FileOpKind::lock:
        case FileOpKind::lock_held: return {0, true};
        default: return {0, false};
        }
    }
    // No journal of a cut-off write is there: failing to open it changes nothing.
    if (op.path == "USERS.BBS.journal") return {0, true};
    // Nor is a file of changes kept by a hang-up: failing to look for one (in the board folder or
    // the operator's state folder) changes nothing.
    if (op.path == "USERS.BBS.unwritten" || op.kind == FileOpKind::list_names) return {0, true};
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && op.path.rfind(state, 0) == 0)
        return {0, true};
    if (info.reopening) return {102, false};
    if (info.creating) {
        switch (op.kind) {
        // A file system without nameless files: the new file is made under a private name.
        case FileOpKind::open_fd:
        // Owner and mode are taken where the process may.
        case FileOpKind::owner_fd:
        case FileOpKind::mode_fd: return {0, true};
        default: return {107, false};
        }
    }
    // The folder's mark that tells of another ufedit: without it the run goes on all the same.
    if (op.path == "." && op.kind != FileOpKind::sync_dir) return {0, true};
    // A private name's removal may fail harmlessly.
    if (op.kind == FileOpKind::remove) return {0, true};
    if (op.kind == FileOpKind::open_fd)  // the first try, for reading and writing
        return flags_missing ? StartUpRule{0, true} : StartUpRule{107, false};
    if (op.kind == FileOpKind::stream_fd) return {107, false};
    if (op.kind == FileOpKind::seek) return {106, true};
    if (op.kind == FileOpKind::read) return {106, false};
    return {0, false};
}

// What FLAGS.BBS must be at the end of a run that started without it: absent when start-up
// stopped before it came to the file (error 101 or 104) or while creating it (error 107: the
// name appears only with the whole file behind it); otherwise whole.
enum class FlagsEnding { absent, whole };

FlagsEnding flags_ending(const Ending& end)
{
    if (!end.in_start_up) return FlagsEnding::whole;
    const std::string& line = end.messages.latest;
    return line == "  Error #101" || line == "  Error #104" || line == "  Error #107" ? FlagsEnding::absent
                                                                                      : FlagsEnding::whole;
}

struct FaultCase {
    const char* name;
    bool flags_missing;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WholeSessionFaults : public testing::TestWithParam<FaultCase> {
protected:
    BoardDir dir;
};

TEST_P(WholeSessionFaults, EveryOperationFailingInTurnIsReportedAndKeepsTheFiles)
{
    const bool missing = GetParam().flags_missing;
    static const Steps steps = session();

    // The run without faults: it must write both files twice and quit.
    testing::internal::CaptureStderr();
    const Ending clean = run_session(missing, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(clean.status, 0);
    ASSERT_TRUE(clean.loaded_right);
    ASSERT_TRUE(run.problems.empty()) << run.problems.front();
    ASSERT_EQ(run.users_written, 2);
    ASSERT_EQ(run.flags_written, 2);
    const auto ops = classify_baseline(steps);
    for (const auto& kind : ops)
        for (const OpInfo& info : kind)
            ASSERT_NE(info.phase, Phase::other)
                << file_op_name(info.op.kind) << " outside start-up, writes and shutdown";

    for (FileOpKind kind :
         {FileOpKind::seek, FileOpKind::tell, FileOpKind::read, FileOpKind::write, FileOpKind::flush,
          FileOpKind::sync, FileOpKind::close, FileOpKind::lock, FileOpKind::pread, FileOpKind::pwrite,
          FileOpKind::same_file, FileOpKind::file_state, FileOpKind::lock_held, FileOpKind::open_fd,
          FileOpKind::close_fd, FileOpKind::sync_dir})
        EXPECT_FALSE(ops[size_t(kind)].empty()) << "the session makes no " << file_op_name(kind);
    if (missing) {
        for (FileOpKind kind : {FileOpKind::owner_fd, FileOpKind::mode_fd, FileOpKind::stream_fd})
            EXPECT_FALSE(ops[size_t(kind)].empty())
                << "the session's creation makes no " << file_op_name(kind);
        EXPECT_FALSE(ops[size_t(FileOpKind::link_fd)].empty())
            << "the session never links FLAGS.BBS into place";
    }

    for (int k = 0; k < FILE_OP_KINDS; ++k) {
        for (size_t n = 1; n <= ops[size_t(k)].size(); ++n) {
            const OpInfo& info = ops[size_t(k)][n - 1];
            std::vector<Planned> plans = {{true, FileOpKind(k), int(n), -1}};
            if (info.op.count > 1) plans.push_back({true, FileOpKind(k), int(n), long(info.op.count - 1)});
            for (const Planned& plan : plans) {
                testing::internal::CaptureStderr();
                const Ending end = run_session(missing, plan);
                const std::string err = testing::internal::GetCapturedStderr();
                const std::string what = std::string(file_op_name(plan.kind)) + " #" + std::to_string(n) +
                                         " (" + info.op.path + ", " + phase_name(info.phase) + ")" +
                                         (plan.short_count >= 0 ? " one element short" : " failing");
                for (const std::string& p : run.problems) ADD_FAILURE() << what << ": " << p;
                if (end.status == 3) {
                    // One line names the error and the file whose call failed, then the last line.
                    const std::string& error = end.messages.latest;
                    const std::string code = error.substr(error.find('#') + 1);
                    // The line names the file; the new FLAGS.BBS is made under a temporary name, and
                    // a folder sync names the file whose entry it makes durable (and the folder).
                    std::string file = info.op.path.substr(info.op.path.rfind('/') + 1);
                    if (file.rfind("FLAGS.BBS.", 0) == 0) file = "FLAGS.BBS";
                    if (file == ".") file = info.phase == Phase::start_up ? "FLAGS.BBS" : "USERS.BBS.journal";
                    const std::string last = "\nAbnormal program termination\r\n";
                    EXPECT_EQ(err.rfind("ufedit: error " + code + ": ", 0), 0u) << what << ": " << err;
                    EXPECT_NE(err.find(file + " in "), std::string::npos) << what << ": " << err;
                    EXPECT_TRUE(err.size() > last.size() &&
                                err.compare(err.size() - last.size(), last.size(), last) == 0)
                        << what << ": " << err;
                    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << what << ": " << err;
                } else {
                    EXPECT_EQ(err, "") << what;
                }

                switch (info.phase) {
                case Phase::start_up: {
                    const StartUpRule rule = start_up_rule(info, missing);
                    if (end.in_start_up) {
                        EXPECT_EQ(end.status, 3) << what;
                        EXPECT_NE(rule.code, 0)
                            << what << ": start-up stopped with \"" << end.messages.latest << "\"";
                        EXPECT_EQ(end.messages.latest, "  Error #" + std::to_string(rule.code)) << what;
                        // The error is the last line. Above it stands "FLAGS.BBS Updated" only when
                        // start-up made FLAGS.BBS whole: before error 102 (the reopen) or a later one,
                        // never before error 107 (the creation failed).
                        const bool after_creation =
                            rule.code == 102 ||
                            (missing && (rule.code == 105 || rule.code == 106 || rule.code == 108));
                        EXPECT_EQ(end.messages.above, after_creation ? "  FLAGS.BBS Updated" : "") << what;
                    } else {
                        EXPECT_TRUE(rule.may_go_on) << what << ": start-up went on";
                        EXPECT_TRUE(end.loaded_right)
                            << what << ": start-up went on with the files loaded wrong";
                        EXPECT_EQ(end.status, 0) << what;
                    }
                    break;
                }
                case Phase::write_users:
                    if (end.status == 0 && run.problems.empty()) {
                        // Absorbed, or a journal's fault before any record: check_write saw to it.
                        break;
                    }
                    if (plan.kind == FileOpKind::pread && plan.short_count >= 0) {
                        EXPECT_EQ(end.status, 0) << what;
                        EXPECT_EQ(run.users_refused, 1) << what;
                        break;
                    }
                    EXPECT_EQ(end.status, 3) << what;
                    EXPECT_EQ(end.messages.latest, "  Error #108") << what;
                    EXPECT_EQ(end.messages.above, run.before_write.latest)
                        << what << ": a line before the error";
                    break;
                case Phase::write_flags:
                    EXPECT_EQ(end.status, 0) << what;
                    EXPECT_EQ(run.flags_refused, 1) << what;
                    break;
                default:
                    EXPECT_EQ(end.status, 0) << what;  // a failed close after everything was synced
                    break;
                }

                // Whatever happened, with the streams closed as the process end would close them:
                reset_all_state();
                EXPECT_EQ(check_users_file(run.original_users, read_file_bytes("USERS.BBS")), "") << what;
                const Bytes flags_now = read_file_bytes("FLAGS.BBS");
                if (!missing || flags_ending(end) == FlagsEnding::whole) {
                    EXPECT_TRUE(file_exists("FLAGS.BBS")) << what;
                    EXPECT_EQ(check_flags_file(run.original_flags, missing, flags_now, false), "") << what;
                } else {
                    EXPECT_FALSE(file_exists("FLAGS.BBS"))
                        << what << ": FLAGS.BBS is there, though start-up never made it whole";
                }
                // No other name is left in the folder by a creation, whatever failed; a Write Users
                // that ended on error 108 keeps the changes it could not write, under a name of
                // the run's own.
                std::string left = leftover_names();
                if (info.phase == Phase::write_users && end.status == 3) {
                    EXPECT_EQ(left.rfind("USERS.BBS.unwritten.", 0), 0u) << what << ": nothing kept";
                    if (left.rfind("USERS.BBS.unwritten.", 0) == 0) {
                        std::remove(left.substr(0, left.find(' ')).c_str());
                        left.erase(0, left.find(' ') + 1);
                    }
                }
                EXPECT_EQ(left, "") << what;
            }
        }
    }
}

const FaultCase FAULT_CASES[] = {{"ExistingFlagsFile", false}, {"MissingFlagsFile", true}};

INSTANTIATE_TEST_SUITE_P(Sessions, WholeSessionFaults, testing::ValuesIn(FAULT_CASES),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
