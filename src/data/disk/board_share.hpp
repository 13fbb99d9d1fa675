#pragma once
// Telling whether another ufedit has the board open: each one holds a read lock on the first byte
// of the board folder itself, taken on the folder opened for reading, and looks for another's
// first. The mark lies on no byte of USERS.BBS, so no lock the board takes on that file (the
// whole file, or from its end on to append a user) ever meets it.

// True when another ufedit holds the mark; then takes this run's own (a failure to take it is
// not worth stopping for: the merge keeps both runs' writes safe either way).
bool other_ufedit_open();
// True when another ufedit holds the mark now (this run's own mark left as it is).
bool ufedit_open_elsewhere();
// Gives this run's mark back (at the end of the session, once nothing asks any more).
void close_board_share();
// The folder's descriptor while this run holds the mark, else -1; and its release without the
// file seam (tests).
int board_share_descriptor();
void reset_board_share();
