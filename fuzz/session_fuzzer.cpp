// Start-up on arbitrary USERS.BBS and FLAGS.BBS contents, then an arbitrary key stream, with the
// state checked whenever the program waits for a key and the files checked after every write.
// Built with UFEDIT_FUZZ_FAULTS, the input also names one file operation that fails.
//
// Input, in order (what is missing counts as zero):
//   1 byte   options: bit 0 no FLAGS.BBS, bits 1-3 the video mode (3, 7, 0, 1, 2, 4, 6, 19)
//   3 bytes  with faults only: the kind of operation, which one of that kind (1..256), and 1 to
//            make it move one element less instead of failing
//   2 bytes  length of USERS.BBS (little-endian), then 2 bytes length of FLAGS.BBS
//   the bytes of USERS.BBS, then those of FLAGS.BBS, each cut to what the input holds
//   the keys: a byte below 0xF0 picks one of the keys the program knows; a byte from 0xF0 on
//            takes the next two bytes as any key word at all
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "menu/menus.hpp"
#include "soundness/known_keys.hpp"
#include "soundness/soundness_checks.hpp"
#include "support/file_io_faults.hpp"
#include "support/program_state.hpp"
#include "support/scripted_terminal.hpp"

namespace {

const int VIDEO_MODES[8] = {3, 7, 0, 1, 2, 4, 6, 19};

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    Bytes bytes(size_t n)
    {
        n = std::min(n, size - at);
        Bytes out(data + at, data + at + n);
        at += n;
        return out;
    }
};

struct FuzzRun {
    std::FILE* report = stderr;  // the real standard error, kept before the fuzzer may close it
    std::vector<uint16_t> known;
    std::string dir;   // the working folder of the runs, holding the two data files
    std::string home;  // the folder the fuzzer was started in, where its corpus and findings are
    Input* input = nullptr;
    Bytes users, flags;
    bool flags_created = false;
    int writes_seen = 0;
    std::vector<std::string> messages_seen;
};
FuzzRun fz;

[[noreturn]] void finding(const std::string& what)
{
    std::fprintf(fz.report, "\nufedit fuzz finding (files in %s): %s\n", fz.dir.c_str(), what.c_str());
    std::fflush(fz.report);
    std::abort();
}

Bytes file_bytes(const char* name)
{
    Bytes out;
    if (std::FILE* f = std::fopen(name, "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            out.insert(out.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return out;
}

void put_file(const char* name, const Bytes& bytes)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f) finding(std::string("cannot write ") + name);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A line reported as done must be true: the file then holds what memory holds.
void check_files(bool success_shown_users, bool success_shown_flags)
{
    const Bytes users_now = file_bytes("USERS.BBS");
    std::string problem = check_users_file(fz.users, users_now);
    if (problem.empty() && (success_shown_users || !users.users_dirty))
        problem = check_users_saved(users_now);
    if (problem.empty() && std::filesystem::exists("FLAGS.BBS"))
        problem = check_flags_file(fz.flags, fz.flags_created, file_bytes("FLAGS.BBS"),
                                   success_shown_flags || !flags.flags_dirty);
    if (!problem.empty()) finding(problem);
}

bool next_fuzz_key(uint16_t& key)
{
    const std::string problem = check_waiting_state(fz.users, false);
    if (!problem.empty()) finding(problem);
    const std::vector<std::string> lines = message_lines();
    const int writes = file_op_count(FileOpKind::write) + file_op_count(FileOpKind::pwrite);
    if (writes != fz.writes_seen || lines != fz.messages_seen) {
        const std::string latest = last_message_line();
        check_files(latest == "  USERS.BBS Updated", latest == "  FLAGS.BBS Updated");
        fz.writes_seen = writes;
        fz.messages_seen = lines;
    }
    Input& in = *fz.input;
    if (in.at >= in.size) return false;
    const uint8_t b = in.byte();
    if (b < 0xF0) {
        key = fz.known[b % fz.known.size()];
    } else {
        const uint8_t high = in.byte();
        key = uint16_t(high << 8 | in.byte());
    }
    return true;
}

bool error_line(const std::string& line, int lowest, int highest)
{
    for (int code = lowest; code <= highest; ++code)
        if (line == "  Error #" + std::to_string(code)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/ufedit-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) finding("no working folder");
    fz.dir = pattern;
    fz.home = std::filesystem::current_path().string();
    // Only the two data files go; anything else left there (a crash input) stays.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove(fz.dir + "/USERS.BBS", ignored);
        std::filesystem::remove(fz.dir + "/FLAGS.BBS", ignored);
        std::filesystem::remove(fz.dir + "/USERS.BBS.journal", ignored);
        std::filesystem::remove(fz.dir + "/FLAGS.BBS.new", ignored);
        std::filesystem::remove(fz.dir, ignored);
    });
    fz.known = soundness::known_keys();
    // The program reports every fatal error on standard error, which a run with -close_fd_mask
    // closes; findings still reach the terminal through a copy of it.
    if (std::FILE* copy = fdopen(dup(STDERR_FILENO), "w")) fz.report = copy;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    fz.input = &in;
    const uint8_t options = in.byte();
    const bool flags_missing = options & 1;
    const int mode = VIDEO_MODES[(options >> 1) & 7];
#ifdef UFEDIT_FUZZ_FAULTS
    const auto kind = FileOpKind(in.byte() % FILE_OP_KINDS);
    const int nth = 1 + in.byte();
    const bool shorter = in.byte() & 1;
#endif
    const size_t users_length = in.byte() | size_t(in.byte()) << 8;
    const size_t flags_length = in.byte() | size_t(in.byte()) << 8;
    fz.users = in.bytes(users_length);
    fz.flags = in.bytes(flags_length);
    fz.flags_created = flags_missing;

    std::filesystem::current_path(fz.dir);
    reset_all_state();
    std::remove("FLAGS.BBS");
    // What a run ending with error 108 may leave for the next start: not this input's.
    std::remove("USERS.BBS.journal");
    std::remove("FLAGS.BBS.new");
    put_file("USERS.BBS", fz.users);
    if (!flags_missing) put_file("FLAGS.BBS", fz.flags);
    file_io_log.recording = false;
#ifdef UFEDIT_FUZZ_FAULTS
    if (shorter) shorten_file_op(kind, nth, 0);
    else fail_file_op(kind, nth);
#endif
    scripted.mode = mode;
    fz.writes_seen = 0;
    fz.messages_seen.clear();

    bool started = false;
    try {
        start_up();
        started = true;
        generate_keys(next_fuzz_key);
        main_menu();
        shutdown();
    } catch (const ProgramExit& e) {
        const std::string latest = last_message_line();
        if (!started) {
            // Files the program cannot work with, or a video mode it cannot work in.
            if ((e.status == 1) != (mode == 19))
                finding("status " + std::to_string(e.status) + " in video mode " + std::to_string(mode));
            if (e.status == 3 && !error_line(latest, 101, 107))
                finding("start-up stopped showing \"" + latest + "\"");
            if (e.status != 1 && e.status != 3)
                finding("start-up ended with status " + std::to_string(e.status));
        } else {
#ifdef UFEDIT_FUZZ_FAULTS
            if (e.status != 3 || !error_line(latest, 108, 108))
                finding("the program ended itself with status " + std::to_string(e.status) + ", showing \"" +
                        latest + "\"");
#else
            finding("the program ended itself with status " + std::to_string(e.status) + ", showing \"" +
                    latest + "\"");
#endif
        }
    } catch (const KeysExhausted&) {
    }
    // With the streams closed as the end of the process closes them, the files as they must be.
    reset_all_state();
    if (const std::string problem = check_users_file(fz.users, file_bytes("USERS.BBS")); !problem.empty())
        finding(problem);
    // A creation that failed leaves what it wrote.
    if (std::filesystem::exists("FLAGS.BBS") && (started || !fz.flags_created)) {
        const std::string problem =
            check_flags_file(fz.flags, fz.flags_created, file_bytes("FLAGS.BBS"), false);
        if (!problem.empty()) finding(problem);
    }
    std::filesystem::current_path(fz.home);
    return 0;
}
