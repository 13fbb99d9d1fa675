#pragma once
// What the board folder lets other accounts do. The folder is shared with the board's account,
// so what stands in it is not trusted: where another account may change its names, a data file
// that is a symbolic link is not followed (it could lead anywhere, e.g. to a file of root's).

// True when an account other than this process's effective user (or root) may change the names
// in the current folder: the folder is writable by its group or by others (sticky or not: a
// missing name can still be made), or is owned by another account (which may make it so). Also
// true when the folder cannot be examined.
bool board_folder_open_to_others();
// The flags USERS.BBS and FLAGS.BBS are opened with beside O_RDWR: O_NOFOLLOW in such a folder.
int data_file_open_flags();
