// Undo and redo as the operator sees them: the step applied, the lists redrawn, a line in Messages.
#include "screen/undo_view.hpp"

#include <string>

#include "data/disk/unwritten.hpp"
#include "data/history/history.hpp"
#include "kit/screen.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

namespace {

bool show_outcome(const HistoryOutcome& out, const char* done, const char* nothing)
{
    if (out.result != HISTORY_APPLIED) {
        show_message(out.result == HISTORY_NOTHING_MORE ? "Nothing more to undo" : nothing);
        kit_beep();
        return false;
    }
    // The one user the step changed comes into view under the cursor, as Find User brings one.
    if (out.one_user >= 0) move_user_cursor_to(out.one_user);
    if (out.users_changed) refresh_user_list();
    if (out.flags_changed) refresh_flag_list();
    show_message((std::string(done) + out.name).c_str());
    return true;
}

}  // namespace

bool undo_key()
{
    const HistoryOutcome out = history_undo();
    // The restored changes undone are dropped, and the file that kept them with them.
    if (out.result == HISTORY_APPLIED && out.tag != 0) unwritten_restore_undone(out.tag);
    return show_outcome(out, "Undone: ", "Nothing to undo");
}

bool redo_key() { return show_outcome(history_redo(), "Redone: ", "Nothing to redo"); }
