/*
 * Turns a fatal error's number and its noted cause into one sentence for standard error. The code
 * that sees a failure calls note_fatal_cause, which fills the shared fatal_cause; fatal_error then
 * copies that, adds errno if nothing was noted, and passes it to fatal_explanation. There the
 * error number picks the group and the cause's kind picks the wording within it, with a general
 * sentence last for the kinds not singled out. What `done` and `wanted` count depends on the kind:
 * bytes, records or names.
 */
#include "screen/fatal_cause.hpp"

#include <cstring>

#include "data/disk/files.hpp"
#include "data/table/users.hpp"

namespace {

// The system's text for the error, or `otherwise` when the failing call set none.
std::string reason(const FatalCause& cause, const char* otherwise)
{
    // The result is a string of its own, so a later strerror call cannot change it. Number 0 means
    // the system reported no error, as when a read just comes to the end of the file.
    return cause.error_number != 0 ? std::strerror(cause.error_number) : otherwise;
}

// With done 12 and wanted 40 this gives "12 of 40 records read".
std::string count_of(const FatalCause& cause, const char* things, const char* verb)
{
    return std::to_string(cause.done) + " of " + std::to_string(cause.wanted) + " " + things + " " + verb;
}

// A data file that is a symbolic link, where the folder lets other accounts change its names.
std::string link_not_followed(const std::string& file)
{
    return file +
           " is a symbolic link, which is not followed in a folder that other accounts may write: put the "
           "file itself there, or let only its owner write the folder";
}

// A data file with other names (hard links), where the folder lets other accounts change its names.
std::string hard_link_refused(const std::string& file)
{
    return file +
           " has other names (hard links), which are not used in a folder that other accounts may write: "
           "put a copy of the file itself there, or let only its owner write the folder";
}

// `wanted` is the size of the failed allocation in bytes, not a number of records.
std::string memory(const char* table, const FatalCause& cause)
{
    return "not enough memory for the " + std::string(table) + " of " + std::to_string(cause.wanted) +
           " bytes";
}

}  // namespace

// Replaces whatever was noted before, so the last note is the one explained. The error number is
// handed in because errno may be changed by any later library call.
void note_fatal_cause(FatalCauseKind kind, int error_number, long done, long wanted)
{
    fatal_cause = {kind, error_number, done, wanted};
}

std::string fatal_explanation(int code, const FatalCause& cause, const std::string& folder)
{
    const std::string users_file = "USERS.BBS in " + folder;
    const std::string flags_file = "FLAGS.BBS in " + folder;
    // Both forms end in ": " so that the reason can follow directly; error 107 cuts those two
    // characters off again.
    const std::string access = file_mode.read_only ? " for reading: " : " for reading and writing: ";
    switch (code) {
    case 101:
        if (cause.kind == CAUSE_LINK_NOT_FOLLOWED) return link_not_followed(users_file);
        if (cause.kind == CAUSE_HARD_LINK_REFUSED) return hard_link_refused(users_file);
        if (cause.kind == CAUSE_OPEN_FOR_READING)
            return "cannot open " + users_file + " for reading: " + reason(cause, "unknown cause");
        // Also serves a cause that was never noted: its kind is CAUSE_UNKNOWN, and fatal_error has
        // put errno into the error number.
        return "cannot open " + users_file + access + reason(cause, "unknown cause");
    case 102:
        // A replaced file is no failed system call, so its own words stand in place of an error
        // text.
        return "cannot open the new " + flags_file + " again for reading and writing: " +
               (cause.kind == CAUSE_REPLACED ? "another file was put under its name"
                                             : reason(cause, "unknown cause"));
    case 103: return memory("user table", cause);
    case 104:
        if (cause.kind == CAUSE_NO_LENGTH)
            return "cannot find the length of " + users_file +
                   ", so it holds no whole user record: " + reason(cause, "unknown cause");
        // Here `wanted` is the length of USERS.BBS, which is less than one record; in the mark
        // table's message below it is the size of an allocation.
        if (cause.kind == CAUSE_NO_WHOLE_RECORD)
            return users_file + " holds no whole user record: it has " + std::to_string(cause.wanted) +
                   " bytes, and a record takes " + std::to_string(USER_RECORD_SIZE);
        return memory("mark table", cause);
    case 105:
        if (cause.kind == CAUSE_MEMORY) return memory("transfer buffer", cause);
        // A short read with no error number means the file ended, which the fallback text says.
        return "cannot read " + users_file + " whole: " + count_of(cause, "records", "read") + ": " +
               reason(cause, "the file ended early");
    case 106:
        return flags_file + " holds fewer than 32 flag names: " + count_of(cause, "names", "read") + ": " +
               reason(cause, "the file is shorter than 992 bytes");
    case 107:
        // The words in brackets go between the access and the colon, so the final ": " is dropped:
        // " for reading: " becomes " for reading".
        if (cause.kind == CAUSE_UNOPENABLE)
            return flags_file + " cannot be opened" + access.substr(0, access.size() - 2) +
                   " (it is left as it is): " + reason(cause, "unknown cause");
        if (cause.kind == CAUSE_LINK_NOT_FOLLOWED)
            return link_not_followed(flags_file) + " (it is left as it is)";
        if (cause.kind == CAUSE_HARD_LINK_REFUSED)
            return hard_link_refused(flags_file) + " (it is left as it is)";
        if (cause.kind == CAUSE_REPLACED)
            return "cannot create " + flags_file +
                   ": another file was put under the new file's name before it was linked; nothing was made";
        if (cause.kind == CAUSE_SHORT_WRITE)
            return "cannot write the new " + flags_file + ": " + count_of(cause, "names", "written") + ": " +
                   reason(cause, "a short write");
        return "cannot create " + flags_file + ": " + reason(cause, "unknown cause");
    case 108:
        if (cause.kind == CAUSE_SYNC)
            return "the records of " + users_file + " were written, but cannot be synced to the disk (" +
                   "the journal USERS.BBS.journal in " + folder +
                   " keeps them for the next start): " + reason(cause, "unknown cause");
        if (cause.kind == CAUSE_REPLAY)
            return "cannot put the journal USERS.BBS.journal in " + folder + " into " + users_file +
                   " (it is kept for the next start): " + reason(cause, "unknown cause");
        if (cause.kind == CAUSE_JOURNAL_REMOVAL)
            return "the records of USERS.BBS were written, but the journal USERS.BBS.journal in " + folder +
                   " cannot be emptied: " + reason(cause, "unknown cause");
        // `done` is a switch here, not a count: 1 gives "cannot sync ... to the disk", any other
        // value "cannot write ...". Both tell the operator that the file holds nothing of this
        // write.
        if (cause.kind == CAUSE_NOT_WRITTEN)
            return std::string(cause.done == 1 ? "cannot sync " : "cannot write ") + users_file +
                   (cause.done == 1 ? " to the disk" : "") +
                   ": not written (nothing of this write is left in the file; every change is kept): " +
                   reason(cause, "a short write");
        // Kept apart from the next kind because only this one leaves a journal from which the next
        // start can finish the write.
        if (cause.kind == CAUSE_PARTLY_WRITTEN)
            return users_file +
                   " partly written: the next start finishes it from the journal USERS.BBS.journal in " +
                   folder + ": " + reason(cause, "a short write");
        if (cause.kind == CAUSE_PARTLY_WRITTEN_NO_JOURNAL)
            return users_file +
                   " partly written, without a journal to finish it: " + reason(cause, "a short write");
        // The general case promises nothing about a journal and says only that the records from
        // the failed one on are missing.
        return "cannot write " + users_file +
               "; the records from the failed one on are not written: " + reason(cause, "a short write");
    // Any number outside 101 to 108 ends here, with the system's text if there is one.
    default: return "fatal error: " + reason(cause, "unknown cause");
    }
}
