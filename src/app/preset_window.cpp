/*
 * Shows the loaded presets in a window and applies the chosen one to the list's current user. The
 * changes of a preset are parsed with the batch run's own option code, then made through the table
 * setters inside one history step. Problems found while loading share the window, below the
 * presets. Enter on a preset closes the window whether or not it could be applied; Esc closes it
 * with nothing changed.
 */
#include "app/preset_window.hpp"

#include <deque>
#include <string>

#include "app/batch_options.hpp"
#include "app/presets.hpp"
#include "commands/update_security.hpp"
#include "data/history/history.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/keys.hpp"
#include "kit/screen.hpp"
#include "kit/text_encoding.hpp"
#include "kit/window.hpp"
#include "menu/menu_driver.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

namespace {

constexpr int TEXT_COL = 1;
constexpr int TEXT_WIDTH = PRESET_WINDOW_WIDTH - 4;
constexpr int NAME_WIDTH = 12;
constexpr int ROWS = PRESET_WINDOW_HEIGHT - 2;

// A step keeps its name by pointer: each preset name applied stays for the run.
const char* step_name(const std::string& name)
{
    // A deque does not move its elements when it grows at the end, so the pointers handed out
    // earlier stay valid; a vector would move its strings. Reusing an equal name keeps the store
    // to one entry per distinct name.
    static std::deque<std::string> names;
    for (const std::string& n : names)
        if (n == name) return n.c_str();
    names.push_back(name);
    return names.back().c_str();
}

std::string fitted(std::string text)
{
    // Cut, then padded, to exactly TEXT_WIDTH bytes, so that a redrawn row covers all of the text
    // it replaces.
    if (text.size() > std::size_t(TEXT_WIDTH)) text.resize(std::size_t(TEXT_WIDTH));
    text.resize(std::size_t(TEXT_WIDTH), ' ');
    return text;
}

// A line too long for the window names its file by the folder it is in.
std::string shortened(const std::string& note)
{
    // The 1 is the leading space the caller puts before the note. Below 4, the part cut off would
    // be shorter than the ".../" that replaces it.
    const std::size_t own = note.find("ufedit/presets");
    if (note.size() + 1 <= std::size_t(TEXT_WIDTH) || own == std::string::npos || own < 4) return note;
    return ".../" + note.substr(own);
}

std::string preset_line(const Preset& p)
{
    std::string name = p.name;
    // Pads short names into a column; a longer name is kept whole and pushes its changes to the
    // right.
    if (name.size() < std::size_t(NAME_WIDTH)) name.resize(std::size_t(NAME_WIDTH), ' ');
    return fitted(" " + name + " " + p.changes);
}

// The preset's changes made to user i, as one undo step; false with `error` set when a flag it
// names has no name in the list.
bool apply_preset(const Preset& p, int i, bool utf8, std::string& error)
{
    // Parsing and name lookup both come before history_begin, so a preset that fails leaves the
    // user untouched and no step in the history.
    BatchOptions o;
    if (!parse_batch_changes(p.words, utf8, o, error) || !resolve_flag_names(o, flags.flag_names, error))
        return false;
    const FlagChange change = flag_change_of(o);
    history_begin(step_name(p.name), ENTRY_WHOLE);
    // Taken before the setters run, since history_note_user needs the state the undo goes back to.
    const UserState before = user_state(i);
    if (!o.set.empty() || !o.reset.empty()) apply_flag_masks(i, change.keep, change.set);
    if (o.security_given) set_security_level(i, level_after_entry(o.security, security_level(i)));
    history_note_user(i, before);
    history_end();
    return true;
}

}  // namespace

void presets_window()
{
    const bool utf8 = encoding_is_utf8();
    const PresetList list = load_presets(utf8);
    std::vector<std::string> notes = list.problems;
    // Put in front of the loading problems, so that it is the first note shown and is not the one
    // cut off when rows run out.
    if (list.files.empty()) notes.insert(notes.begin(), "No presets file: " + preset_paths()[0]);
    else if (list.presets.empty()) notes.insert(notes.begin(), "No valid preset in " + list.files[0]);
    const int count = int(list.presets.size());
    // The problems take the rows below the presets, at most half the window.
    const int note_rows = std::min(int(notes.size()), count == 0 ? ROWS : ROWS / 2);
    const int list_rows = ROWS - note_rows;
    const uint8_t attr = menu_attr(), bar = highlight_of(attr);
    const int window = wn_open_anchored(ANCHOR_BOTTOM, 0, PRESET_WINDOW_ROW, PRESET_WINDOW_COL,
                                        PRESET_WINDOW_WIDTH, PRESET_WINDOW_HEIGHT, attr, attr);
    if (window == 0) return;
    wn_title(window, "Presets");
    for (int r = 0; r < note_rows; ++r) {
        // With 5 rows for 8 notes, the first four are shown and the last row reads "... and 4
        // more".
        const bool cut = r == note_rows - 1 && int(notes.size()) > note_rows;
        const std::string text =
            cut ? "... and " + std::to_string(int(notes.size()) - r) + " more" : notes[std::size_t(r)];
        std::string line(1, ' ');
        line += shortened(text);
        wn_puts(window, list_rows + r, TEXT_COL, fitted(line).c_str());
    }
    int current = 0, top = 0;
    for (;;) {
        // Scrolls just enough to keep the bar in view: with 6 list rows and top 0, moving to
        // preset 6 makes top 1.
        if (current < top) top = current;
        if (current >= top + list_rows) top = current - list_rows + 1;
        // Rows past the last preset are drawn blank; with no presets nothing is drawn here, as the
        // notes may fill the window.
        for (int r = 0; r < list_rows && count > 0; ++r) {
            const int k = top + r;
            const std::string text = k < count ? preset_line(list.presets[std::size_t(k)]) : fitted("");
            wn_putsa(window, r, TEXT_COL, text.c_str(), k == current ? bar : attr);
        }
        hide_cursor();
        const uint16_t key = read_key();
        const uint8_t scan = key_scan(key);
        if (scan == SCAN_ESC) break;
        if (scan == SCAN_UP && current > 0) --current;
        if (scan == SCAN_DOWN && current < count - 1) ++current;
        if (scan == SCAN_ENTER && count > 0) {
            const Preset& p = list.presets[std::size_t(current)];
            std::string error;
            const bool done = apply_preset(p, lists.current_user, utf8, error);
            wn_close(window);
            // Comes after the window is closed and before the message, so the list shows the
            // user's new flags and level behind it.
            refresh_user_list();
            show_message(done ? ("Preset " + p.name + " applied").c_str() : (p.name + ": " + error).c_str());
            if (!done) kit_beep();
            return;
        }
    }
    wn_close(window);
}
