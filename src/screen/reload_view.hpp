#pragma once
// F5 and the watch as the operator sees them: USERS.BBS read again, the lists redrawn, a line in
// Messages; the title's notice once the board changed the file.

#include <string>

// F5 in any menu or list: reads USERS.BBS again (data/disk/reload.hpp) and says what happened.
void reload_key();
// The key reader's second without a key: looks at USERS.BBS and, once it changed, says so on the
// title bar (true then: the screen changed).
bool watch_users_file();
// The Messages line for a re-read.
struct ReloadReport;
std::string reload_message(const ReloadReport& r);
