#pragma once
// Where the changes kept across a hang-up live: the board folder, under names of each run's own
// (USERS.BBS.unwritten.<pid>.<random>; USERS.BBS.unwritten, of earlier versions, is read too), or,
// where the board folder refuses, the operator's own state folder (<state home>/ufedit, mode
// 0700), under the same names led by the board folder's key.
//
// A kept file is made whole before any name leads to it: made without a name (O_TMPFILE) or
// under a private name made exclusively, written, synced, then linked under a name that is free
// (a link never replaces a file) and the folder synced. No file in the way can stop a save: a
// name taken is passed over, and a folder that refuses is followed by the state folder.
#include <string>
#include <vector>

inline constexpr const char* UNWRITTEN_FILE = "USERS.BBS.unwritten";

struct KeptPath {
    std::string path;  // as opened: a name in the board folder, or an absolute path
    bool in_state_folder = false;
};

// The state folder's path, made (each missing folder 0700) when `make`; empty when there is none
// or it is not this user's own folder that nobody else may enter.
std::string kept_state_folder(bool make);
// The key of the board folder (the working folder) among the state folder's names.
std::string board_folder_key();

// Every name that may hold kept changes of this board, in the board folder and the state folder.
std::vector<KeptPath> kept_file_paths();

// Writes a new kept file through `write` (true when all went out) and names it; the path and the
// file's identity come back. The board folder first, the state folder when that fails.
using KeptWriter = bool (*)(int fd, void* context);
struct PlacedFile {
    KeptPath where;
    unsigned long long device = 0, inode = 0;
};
bool place_kept_file(KeptWriter write, void* context, PlacedFile& placed);

// The name removed when it still leads to this file (not a link, the same device and inode), and
// its folder synced.
void remove_kept_file(const KeptPath& where, unsigned long long device, unsigned long long inode);
