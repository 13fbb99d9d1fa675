#pragma once
// Telling whether another ufedit has the board open: each one holds a read lock on a byte far
// past any record of USERS.BBS, which no board program locks, and looks for another's first.

// True when another ufedit holds the mark; then takes this run's own (a failure to take it is
// not worth stopping for: the merge keeps both runs' writes safe either way).
bool other_ufedit_open();
// True when another ufedit holds the mark now (this run's own mark left as it is).
bool ufedit_open_elsewhere();
