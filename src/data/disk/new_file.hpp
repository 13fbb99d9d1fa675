#pragma once
// A file made whole before any name leads to it, so that no other process can put anything
// under its name between the write and the link: made without a name (O_TMPFILE) where the file
// system can, else under a private name of this process made exclusively, and named at the end
// by its descriptor, so that what the private name holds by then does not matter. Where the
// system cannot name an open file, the private name is linked and the name checked after.
#include <string>

struct NewFile {
    int fd = -1;
    std::string private_name;  // empty: made without a name
    unsigned long long device = 0, inode = 0;
};

// Makes the file in the current folder, for reading and writing, with the owner, group and
// permission bits of the open file `like` where the process may set them (else its own, mode
// 0600); `base` starts the private name. False, with errno and nothing left behind, on failure.
bool make_new_file(NewFile& file, const char* base, int like);

enum class NewFileNaming {
    named,     // `name` leads to the file
    exists,    // a file is there under `name` already: it is left as it is
    replaced,  // the private name no longer held the file at its link: `name` is not made
    failed,    // errno says why
};
// Gives the file `name`, never over a file that is there. The private name goes either way.
NewFileNaming name_new_file(NewFile& file, const char* name);
// The private name removed, if there is one still (the descriptor is left to its stream).
void drop_new_file_name(NewFile& file);
