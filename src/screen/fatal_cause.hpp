#pragma once
// What lay behind a fatal error: noted where the failure is seen, right after the failing call,
// and put into words on standard error by fatal_error.
#include <string>

enum FatalCauseKind {
    CAUSE_UNKNOWN,                    // nothing noted: fatal_error takes errno as it finds it
    CAUSE_OPEN,                       // a file could not be opened
    CAUSE_OPEN_FOR_READING,           // a file could not be opened for reading, by a run that only reads it
    CAUSE_MEMORY,                     // an allocation of `wanted` bytes failed
    CAUSE_NO_WHOLE_RECORD,            // USERS.BBS of `wanted` bytes holds no whole record
    CAUSE_NO_LENGTH,                  // the length of USERS.BBS could not be found (seek or tell failed)
    CAUSE_SHORT_READ,                 // `done` of `wanted` records or names read
    CAUSE_CREATE,                     // FLAGS.BBS could not be created
    CAUSE_UNOPENABLE,                 // FLAGS.BBS is there but cannot be opened for reading and writing
    CAUSE_LINK_NOT_FOLLOWED,          // the file is a symbolic link in a folder other accounts may change
    CAUSE_HARD_LINK_REFUSED,          // the file has other names, in a folder other accounts may change
    CAUSE_REPLACED,                   // the new FLAGS.BBS's name led to another file than the one made
    CAUSE_SHORT_WRITE,                // `done` of `wanted` records or names written
    CAUSE_SYNC,                       // the records were written, USERS.BBS could not be synced
    CAUSE_REPLAY,                     // the replay of a journal at start-up failed on USERS.BBS
    CAUSE_JOURNAL_REMOVAL,            // the records were written, the journal could not be emptied
    CAUSE_NOT_WRITTEN,                // a write failed and nothing of it is in the file (`done` 1: the sync)
    CAUSE_PARTLY_WRITTEN,             // a write failed half way; its journal finishes it at the next start
    CAUSE_PARTLY_WRITTEN_NO_JOURNAL,  // the same, written without a journal to finish it
};

struct FatalCause {
    FatalCauseKind kind = CAUSE_UNKNOWN;
    int error_number = 0;  // errno of the failing call; 0 when the system gave none
    long done = 0, wanted = 0;
};
inline FatalCause fatal_cause;
inline void reset_fatal_cause() { fatal_cause = {}; }

void note_fatal_cause(FatalCauseKind kind, int error_number, long done = 0, long wanted = 0);

// The explanation of error `code` in plain words, naming the file and `folder`, with the
// system's text for the error number where there is one.
std::string fatal_explanation(int code, const FatalCause& cause, const std::string& folder);
