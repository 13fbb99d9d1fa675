// The line on standard error that says what lay behind each fatal error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "screen/fatal_cause.hpp"

namespace {

// Hands fatal_explanation() an error number, a cause built by hand and a folder name, and compares
// the whole text it returns. Nothing is opened, allocated or made to fail, so rare cases such as a
// full disk need no set-up. Each row of the table runs as a test of its own. The error number and
// the kind of cause choose the wording together: CAUSE_MEMORY speaks of the user table under 103,
// the mark table under 104 and the transfer buffer under 105.
struct ExplanationCase {
    const char* name;
    int code;
    // Filled by position: the kind, an errno value, then two numbers whose meaning hangs on the
    // kind. {CAUSE_SHORT_READ, EIO, 200, 450} gives "200 of 450 records read", while CAUSE_MEMORY
    // leaves the first number 0 and puts the bytes asked for in the second.
    FatalCause cause;
    // The explanation alone; the "ufedit: error N: " in front of it on standard error is not part
    // of what the function returns.
    const char* text;
};

void PrintTo(const ExplanationCase& c, std::ostream* os) { *os << c.name; }

// Where errno is 0 there is no system message to end with, so the text closes with words of its
// own: a short read of the user file says "the file ended early", a short write says "a short
// write". Sizes sit at the edge where it matters: 157 bytes is one less than a record of 158, and
// 31 names is one less than the 32 that fill 992 bytes. The system messages are matched word for
// word, so these rows depend on the C library's English wording.
const ExplanationCase EXPLANATIONS[] = {
    {"e101_missing",
     101,
     {CAUSE_OPEN, ENOENT},
     "cannot open USERS.BBS in /srv/bbs for reading and writing: No such file or directory"},
    {"e101_read_only",
     101,
     {CAUSE_OPEN, EACCES},
     "cannot open USERS.BBS in /srv/bbs for reading and writing: Permission denied"},
    {"e101_link_not_followed",
     101,
     {CAUSE_LINK_NOT_FOLLOWED, ELOOP},
     "USERS.BBS in /srv/bbs is a symbolic link, which is not followed in a folder that other accounts may "
     "write: put the file itself there, or let only its owner write the folder"},
    {"e102_replaced",
     102,
     {CAUSE_REPLACED, 0},
     "cannot open the new FLAGS.BBS in /srv/bbs again for reading and writing: another file was put under "
     "its "
     "name"},
    {"e102_reopen",
     102,
     {CAUSE_OPEN, EMFILE},
     "cannot open the new FLAGS.BBS in /srv/bbs again for reading and writing: Too many open files"},
    {"e103_memory",
     103,
     {CAUSE_MEMORY, 0, 0, 5178824},
     "not enough memory for the user table of 5178824 bytes"},
    {"e104_no_whole_record",
     104,
     {CAUSE_NO_WHOLE_RECORD, 0, 0, 157},
     "USERS.BBS in /srv/bbs holds no whole user record: it has 157 bytes, and a record takes 158"},
    {"e104_no_length",
     104,
     {CAUSE_NO_LENGTH, EIO},
     "cannot find the length of USERS.BBS in /srv/bbs, so it holds no whole user record: Input/output error"},
    {"e104_memory", 104, {CAUSE_MEMORY, 0, 0, 30}, "not enough memory for the mark table of 30 bytes"},
    {"e105_memory",
     105,
     {CAUSE_MEMORY, 0, 0, 31758},
     "not enough memory for the transfer buffer of 31758 bytes"},
    {"e105_read_error",
     105,
     {CAUSE_SHORT_READ, EIO, 200, 450},
     "cannot read USERS.BBS in /srv/bbs whole: 200 of 450 records read: Input/output error"},
    {"e105_file_ended",
     105,
     {CAUSE_SHORT_READ, 0, 3, 4},
     "cannot read USERS.BBS in /srv/bbs whole: 3 of 4 records read: the file ended early"},
    {"e106_short_file",
     106,
     {CAUSE_SHORT_READ, 0, 31, 32},
     "FLAGS.BBS in /srv/bbs holds fewer than 32 flag names: 31 of 32 names read: the file is shorter than "
     "992 bytes"},
    {"e107_cannot_create",
     107,
     {CAUSE_CREATE, EACCES},
     "cannot create FLAGS.BBS in /srv/bbs: Permission denied"},
    {"e107_there_but_unopenable",
     107,
     {CAUSE_UNOPENABLE, EISDIR},
     "FLAGS.BBS in /srv/bbs cannot be opened for reading and writing (it is left as it is): Is a directory"},
    {"e107_link_not_followed",
     107,
     {CAUSE_LINK_NOT_FOLLOWED, ELOOP},
     "FLAGS.BBS in /srv/bbs is a symbolic link, which is not followed in a folder that other accounts may "
     "write: put the file itself there, or let only its owner write the folder (it is left as it is)"},
    {"e107_replaced",
     107,
     {CAUSE_REPLACED, 0},
     "cannot create FLAGS.BBS in /srv/bbs: another file was put under the new file's name before it was "
     "linked; nothing was made"},
    {"e107_short_write",
     107,
     {CAUSE_SHORT_WRITE, ENOSPC, 20, 32},
     "cannot write the new FLAGS.BBS in /srv/bbs: 20 of 32 names written: No space left on device"},
    {"e107_short_write_without_errno",
     107,
     {CAUSE_SHORT_WRITE, 0, 0, 32},
     "cannot write the new FLAGS.BBS in /srv/bbs: 0 of 32 names written: a short write"},
    {"e108_write",
     108,
     {CAUSE_UNKNOWN, ENOSPC},
     "cannot write USERS.BBS in /srv/bbs; the records from the failed one on are not written: No space left "
     "on device"},
    {"e108_short_write",
     108,
     {CAUSE_UNKNOWN, 0},
     "cannot write USERS.BBS in /srv/bbs; the records from the failed one on are not written: a short write"},
};

class FatalExplanation : public testing::TestWithParam<ExplanationCase> {};

TEST_P(FatalExplanation, NamesFileFolderAndCause)
{
    const ExplanationCase& c = GetParam();
    // The folder is only text to be put into the message, so /srv/bbs need not exist on the
    // machine that runs the test.
    EXPECT_EQ(fatal_explanation(c.code, c.cause, "/srv/bbs"), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, FatalExplanation, testing::ValuesIn(EXPLANATIONS),
                         [](const testing::TestParamInfo<ExplanationCase>& info) {
                             // The row's name ends the test's name, so one error can be run alone
                             // with a filter such as *e107_replaced.
                             return std::string(info.param.name);
                         });

}  // namespace
