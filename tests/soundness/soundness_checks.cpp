/*
 * Compares the program's state in memory, its windows and its screen cells with one another and
 * with file bytes the caller has read. Each public check starts an empty Problem, passes it
 * through helpers that report into it, and returns its text, so an empty string means that no
 * contradiction was found. What the screen should show is worked out again from the record, flag
 * and mark tables, then compared cell by cell. check_waiting_state is for the moment the program
 * waits for a key; its bookkeeping checks come first because the row checks use list positions as
 * indexes. The file checks compare sizes before they compare contents.
 */
#include "soundness/soundness_checks.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/disk/files.hpp"
#include "data/table/flags.hpp"
#include "data/table/users.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"
#include "support/screen_places.hpp"

namespace {

// The window count with no pull-down, prompt or help open. check_waiting_state takes exactly this
// count as the sign that nothing lies over the lists.
constexpr int FIXED_WINDOWS = 5;  // title bar, user list, flag list, Messages, menu bar

// Screen places of the 25-row screen: the list windows' interiors start one cell inside their
// borders. A taller screen moves every row below the user list down by its extra rows (below).
constexpr int USER_TOP_ROW = 1, USER_BOTTOM_ROW = 16, USER_RIGHT_COL = 79;
constexpr int FLAG_TOP_ROW = 17, FLAG_BOTTOM_ROW = 23, FLAG_RIGHT_COL = 43;

// A row of the 25-row screen below the user list, on the screen as tall as it is now.
int low(int row) { return row + screen_extra_rows(); }
// Five cells hold 0..32000, but a level read from a file can need six, as -32768 does;
// check_user_rows allows for that.
constexpr int NAME_SHOWN = 27, LEVEL_WIDTH = 5;

// Corners in screen order: upper-left, upper-right, lower-left, lower-right.
constexpr uint8_t SINGLE_CORNERS[4] = {218, 191, 192, 217};
constexpr uint8_t DOUBLE_CORNERS[4] = {201, 187, 200, 188};

// The text is both the message and the flag: empty means nothing has been reported yet.
struct Problem {
    std::string text;
    bool found() const { return !text.empty(); }
};

// Records the first thing that broke; later ones are dropped.
__attribute__((format(printf, 2, 3))) void report(Problem& p, const char* format, ...)
{
    // Checks go on calling after a failure, so this return is what keeps the first message. The
    // caller has evaluated its arguments by then, so they must be valid even when the message is
    // dropped.
    if (p.found()) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // A message longer than 511 characters is cut here, not written past the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    p.text = text;
}

// The level is stored low byte first and is signed: bytes 00 7D give 0x7D00, which is 32000, and
// FF FF give -1.
int16_t level_in(const uint8_t* record)
{
    return int16_t(uint16_t(record[SECURITY_OFFSET] | (record[SECURITY_OFFSET + 1] << 8)));
}

bool in_range(int level) { return level >= 0 && level <= LEVEL_MAX; }

// Compares the bytes of two records outside flags and level.
bool same_fixed_bytes(const uint8_t* a, const uint8_t* b)
{
    // Three spans are compared: up to the four flag bytes, from there to the two level bytes, and
    // the rest of the record. This needs the flags to lie before the level, or the middle length
    // would be negative.
    return std::memcmp(a, b, FLAG_BYTES_OFFSET) == 0 &&
           std::memcmp(a + FLAG_BYTES_OFFSET + 4, b + FLAG_BYTES_OFFSET + 4,
                       SECURITY_OFFSET - FLAG_BYTES_OFFSET - 4) == 0 &&
           std::memcmp(a + SECURITY_OFFSET + 2, b + SECURITY_OFFSET + 2,
                       USER_RECORD_SIZE - SECURITY_OFFSET - 2) == 0;
}

void check_marks(Problem& p)
{
    for (int i = 0; i <= users.last_user; ++i)
        if (fixture_marks()[i] & ~(MARK_ON | MARK_CHANGED | MARK_PREVIOUS))
            report(p, "mark byte of user %d is 0x%02X: bits other than 1, 2 and 4", i, fixture_marks()[i]);
}

// Derives the masks again from the set/reset letters, so that a letter changed without its mask,
// or a mask without its letter, is found.
void check_set_reset(Problem& p)
{
    // With no choice made, no bit is set and all bits are kept, which is what a blank leaves in
    // place.
    uint8_t set[4] = {0, 0, 0, 0}, keep[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int f = 0; f < FLAG_COUNT; ++f) {
        const char c = flags.set_reset[f];
        if (c != ' ' && c != 'S' && c != 'R') report(p, "set_reset of flag %d holds %d", f, int(uint8_t(c)));
        // Flag 10 falls in group B (10 / 8 = 1) at bit 2, so 'S' adds 0x04 to set[1], and 'R'
        // turns keep[1] from 0xFF into 0xFB.
        if (c == 'S') set[f / 8] |= uint8_t(1u << (f % 8));
        if (c == 'R') keep[f / 8] &= uint8_t(~(1u << (f % 8)));
    }
    for (int g = 0; g < 4; ++g)
        if (flags.set_masks[g] != set[g] || flags.keep_masks[g] != keep[g])
            report(p, "masks of group %c are set 0x%02X keep 0x%02X; the choices give set 0x%02X keep 0x%02X",
                   'A' + g, flags.set_masks[g], flags.keep_masks[g], set[g], keep[g]);
}

void check_positions(Problem& p)
{
    const ListPositions& l = lists;
    if (l.flag_max != 31 || l.flag_min != 0 || l.user_min != 0)
        report(p, "fixed bounds changed: flag_max %d flag_min %d user_min %d", l.flag_max, l.flag_min,
               l.user_min);
    // The flag view always spans the same number of rows and stays within 0..31. check_flag_rows
    // indexes the labels, letters and names from flag_top without a test of its own.
    if (l.flag_bottom != l.flag_top + FLAG_SPAN || l.flag_top < 0 || l.current_flag < l.flag_top ||
        l.current_flag > l.flag_bottom || l.flag_bottom > 31)
        report(p, "flag positions top %d current %d bottom %d", l.flag_top, l.current_flag, l.flag_bottom);
    // The user list alone grows with a taller screen. The 2 added to the span stands for the
    // window's top and bottom borders, less the one row by which a span falls short of the row
    // count, plus that row's absence from user_span's own count being made up by the window's
    // height.
    if (l.user_span != USER_SPAN + screen_extra_rows() ||
        wn_info(layout.user_window).height != l.user_span + 2)
        report(p, "user span %d on a screen of %d rows with a user window of %d rows", l.user_span,
               screen.rows, wn_info(layout.user_window).height);
    // user_bottom follows from the span and may lie past last_user on a short board; the cursor
    // may not.
    if (l.user_bottom != l.user_top + l.user_span || l.user_top < 0 || l.current_user < l.user_top ||
        l.current_user > l.user_bottom || l.current_user > users.last_user)
        report(p, "user positions top %d current %d bottom %d with last_user %d", l.user_top, l.current_user,
               l.user_bottom, users.last_user);
    // With a span of 14, 15 users (last_user 14) fill the view exactly. From there on the view
    // must end on a real user, and with fewer users the next test wants it to start at 0.
    if (users.last_user >= l.user_span && l.user_bottom > users.last_user)
        report(p, "user view %d..%d runs past last_user %d", l.user_top, l.user_bottom, users.last_user);
    if (users.last_user < l.user_span && l.user_top != 0)
        report(p, "user view starts at %d on a board of %d users", l.user_top, users.last_user + 1);
}

void check_windows(Problem& p)
{
    // The menu bar is left out of this sum because FIXED_WINDOWS already counts it.
    const int opens =
        menus.mark_edit_table.open + menus.mark_selected_table.open + menus.set_reset_table.open;
    // What remains after the fixed windows and open menus may be one more window, such as a
    // prompt. Five fixed windows, the pull-down and a prompt make 7, which leaves 1; a negative
    // result means a menu is marked open without its window.
    const int extra = wn_open_count() - FIXED_WINDOWS - opens;
    if (menus.main_menu_table.open != 1 || !wn_info(menus.main_menu_table.handle).open)
        report(p, "the menu bar is not open while a key is awaited");
    if (extra < 0 || extra > 1)
        report(p,
               "%d windows open with %d menus open besides the bar: a window was left open or closed twice",
               wn_open_count(), opens);
    // Sub-menus hang from the Mark/Edit pull-down, so it must still be open beneath either of
    // them.
    if ((menus.mark_selected_table.open || menus.set_reset_table.open) && !menus.mark_edit_table.open)
        report(p, "a sub-menu is open without the Mark/Edit pull-down");
    if (menus.mark_selected_table.open && menus.set_reset_table.open) report(p, "both sub-menus are open");
    for (int handle : {layout.user_window, layout.flag_window, layout.message_window, layout.title_bar})
        if (!wn_info(handle).open) report(p, "fixed window %d is closed", handle);
}

// The four corners of a list window as they stand on screen.
bool corners_are(int top, int bottom, int right, const uint8_t (&corners)[4], uint8_t attr)
{
    const Cell cells[4] = {screen.cells[top][0], screen.cells[top][right], screen.cells[bottom][0],
                           screen.cells[bottom][right]};
    // Glyph and attribute must both match, so a correct corner in the wrong colour fails as well.
    for (int k = 0; k < 4; ++k)
        if (cells[k].ch != corners[k] || cells[k].attr != attr) return false;
    return true;
}

// The active list must have double corners and the other single ones. This runs with menus open
// too, so a menu that covered a list corner would be reported here.
void check_front_list(Problem& p)
{
    const bool users_front = layout.active_list == layout.user_window;
    if (!users_front && layout.active_list != layout.flag_window)
        report(p, "active_list %d is neither list window", layout.active_list);
    const uint8_t border = list_border_attr();
    const bool user_double =
        corners_are(USER_TOP_ROW, low(USER_BOTTOM_ROW), USER_RIGHT_COL, DOUBLE_CORNERS, border);
    // Both styles are tested for each list so that the message can say "mixed" when neither fits,
    // as with a half-redrawn frame or a wrong attribute.
    const bool user_single =
        corners_are(USER_TOP_ROW, low(USER_BOTTOM_ROW), USER_RIGHT_COL, SINGLE_CORNERS, border);
    const bool flag_double =
        corners_are(low(FLAG_TOP_ROW), low(FLAG_BOTTOM_ROW), FLAG_RIGHT_COL, DOUBLE_CORNERS, border);
    const bool flag_single =
        corners_are(low(FLAG_TOP_ROW), low(FLAG_BOTTOM_ROW), FLAG_RIGHT_COL, SINGLE_CORNERS, border);
    if (users_front && !(user_double && flag_single))
        report(p, "user list in front, but the corners show user list %s, flag list %s",
               user_double   ? "double"
               : user_single ? "single"
                             : "mixed",
               flag_double   ? "double"
               : flag_single ? "single"
                             : "mixed");
    if (!users_front && !(flag_double && user_single))
        report(p, "flag list in front, but the corners show user list %s, flag list %s",
               user_double   ? "double"
               : user_single ? "single"
                             : "mixed",
               flag_double   ? "double"
               : flag_single ? "single"
                             : "mixed");
}

// Cell bytes are copied as they are, so a zero byte in a cell ends the text early where a caller
// formats it through c_str().
std::string cells_text(int row, int col, int length)
{
    std::string out;
    for (int c = col; c < col + length; ++c) out += char(screen.cells[row][c].ch);
    return out;
}

// Whether `length` cells from row, col hold `bytes`, then blanks up to `width` cells.
bool cells_hold(int row, int col, const void* bytes, int length, int width)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // With length 3 and width 27, three bytes are compared and the other 24 cells must be blank.
    // With length 0 the bytes are not read, so callers that want blanks pass whatever pointer is
    // at hand.
    for (int k = 0; k < width; ++k)
        if (screen.cells[row][col + k].ch != (k < length ? b[k] : ' ')) return false;
    return true;
}

bool cells_attr(int row, int col, int length, uint8_t attr)
{
    for (int c = col; c < col + length; ++c)
        if (screen.cells[row][c].attr != attr) return false;
    return true;
}

// Bit 0 is the leftmost character: 0x05 gives "X-X-----".
void flag_text(uint8_t byte, char (&out)[9])
{
    for (int k = 0; k < 8; ++k) out[k] = (byte >> k) & 1 ? 'X' : '-';
    out[8] = '\0';
}

// The name as the list may show it: the signed length byte, negatives as none, 27 at most.
// A length byte from 36 to 127 may show either the first 27 characters or nothing.
bool name_shown_right(int row, const uint8_t* record)
{
    // A length byte of 200 reads as -56, so no name is expected and all 27 cells must be blank.
    const int length = int8_t(record[NAME_LENGTH_OFFSET]);
    const int n = length < 0 ? 0 : (length > NAME_SHOWN ? NAME_SHOWN : length);
    if (cells_hold(row, NAME_COLUMN, record + NAME_OFFSET, n, NAME_SHOWN)) return true;
    return length > NAME_HELD_MAX && cells_hold(row, NAME_COLUMN, record, 0, NAME_SHOWN);
}

// Without all_fields, only the mark column and flag group D are compared, since an open window may
// lie over the other columns.
void check_user_rows(Problem& p, bool all_fields)
{
    static const char DASHES[] = "--------";
    const bool front = layout.active_list == layout.user_window;
    // The span is the distance from the first row to the last, so the loop includes it.
    for (int r = 0; r <= lists.user_span; ++r) {
        const int i = lists.user_top + r;
        const int row = USER_ROW0 + r;
        // The highlight belongs to the active list alone; the other list's cursor row is drawn
        // like its neighbours.
        const bool bar = front && i == lists.current_user;
        const uint8_t attr = bar ? highlight_attr() : list_attr();
        if (i > users.last_user) {
            if (screen.cells[row][MARK_COLUMN].ch != ' ' || !cells_hold(row, FLAG_COLUMN[3], DASHES, 8, 8))
                report(p, "empty row %d of the user list does not show blanks and dashes", r + 1);
            if (all_fields)
                for (int g = 0; g < 4; ++g)
                    if (!cells_hold(row, FLAG_COLUMN[g], DASHES, 8, 8) ||
                        !cells_hold(row, NAME_COLUMN, DASHES, 0, 35))
                        report(p, "empty row %d of the user list shows data", r + 1);
            continue;
        }
        const uint8_t* record = fixture_record(i);
        // The mark column keeps the plain list attribute even on the highlighted cursor row.
        if (screen.cells[row][MARK_COLUMN].ch != mark_glyph(fixture_marks()[i]) ||
            screen.cells[row][MARK_COLUMN].attr != list_attr())
            report(p, "user %d (row %d) shows mark glyph %d for mark byte %d", i, r + 1,
                   screen.cells[row][MARK_COLUMN].ch, fixture_marks()[i]);
        const int groups_checked = all_fields ? 4 : 1;
        for (int k = 0; k < groups_checked; ++k) {
            // Counting down from group D makes the single group checked under an open menu the
            // rightmost one.
            const int g = 3 - k;
            char text[9];
            flag_text(record[FLAG_BYTES_OFFSET + g], text);
            if (!cells_hold(row, FLAG_COLUMN[g], text, 8, 8))
                report(p, "user %d (row %d) shows flags %c as %s for byte 0x%02X", i, r + 1, 'A' + g,
                       cells_text(row, FLAG_COLUMN[g], 8).c_str(), record[FLAG_BYTES_OFFSET + g]);
            if (!cells_attr(row, FLAG_COLUMN[g], 8, attr))
                report(p, "user %d (row %d): flag group %c in attribute 0x%02X, not 0x%02X%s", i, r + 1,
                       'A' + g, screen.cells[row][FLAG_COLUMN[g]].attr, attr,
                       bar ? " (the highlighted cursor row)" : "");
        }
        if (!all_fields) continue;
        if (!name_shown_right(row, record) || !cells_attr(row, NAME_COLUMN, NAME_SHOWN, attr))
            report(p, "user %d (row %d) does not show its name in attribute 0x%02X", i, r + 1, attr);
        char level[8];
        const int n = std::snprintf(level, sizeof level, "%d", int(level_in(record)));
        // A short level must be followed by blanks up to five cells, so that digits of a longer
        // one drawn earlier are noticed. A six-character level is compared in full.
        if (!cells_hold(row, LEVEL_COLUMN, level, n, n < LEVEL_WIDTH ? LEVEL_WIDTH : n) ||
            !cells_attr(row, LEVEL_COLUMN, LEVEL_WIDTH, attr))
            report(p, "user %d (row %d) shows level \"%s\" for %d", i, r + 1,
                   cells_text(row, LEVEL_COLUMN, LEVEL_WIDTH).c_str(), int(level_in(record)));
    }
}

void check_flag_rows(Problem& p, bool all_fields)
{
    const bool front = layout.active_list == layout.flag_window;
    for (int r = 0; r <= FLAG_SPAN; ++r) {
        const int f = lists.flag_top + r;
        const int row = low(FLAG_ROW0) + r;
        const uint8_t attr = front && f == lists.current_flag ? highlight_attr() : list_attr();
        if (!cells_hold(row, FLAG_LABEL_COLUMN, flag_labels[f], 2, 2) ||
            !cells_attr(row, FLAG_LABEL_COLUMN, 2, attr))
            report(p, "flag row %d does not show label %s in attribute 0x%02X", r + 1, flag_labels[f], attr);
        if (screen.cells[row][SR_COLUMN].ch != uint8_t(flags.set_reset[f]) ||
            screen.cells[row][SR_COLUMN].attr != attr)
            report(p, "flag %s shows set/reset %d for '%c'", flag_labels[f], screen.cells[row][SR_COLUMN].ch,
                   flags.set_reset[f]);
        if (!all_fields) continue;
        // A slot can be full with no zero byte, so the search stops at the slot's size; strlen
        // would run on into the next name.
        const void* zero = std::memchr(flags.flag_names[f], 0, FLAG_NAME_SIZE);
        int length = zero ? int(static_cast<const char*>(zero) - flags.flag_names[f]) : FLAG_NAME_MAX;
        if (length > FLAG_NAME_MAX) length = FLAG_NAME_MAX;
        if (!cells_hold(row, FLAG_NAME_COLUMN, flags.flag_names[f], length, FLAG_NAME_MAX) ||
            !cells_attr(row, FLAG_NAME_COLUMN, FLAG_NAME_MAX, attr))
            report(p, "flag %s does not show its name in attribute 0x%02X", flag_labels[f], attr);
    }
}

// The title bar's counts: right-aligned up to column 78 in the title's attribute, blanks before.
void check_title_counts(Problem& p)
{
    // Counted afresh from the mark bytes. One user can add to both counts, since the two bits are
    // independent.
    long marked = 0, unwritten = 0;
    for (int i = 0; i <= users.last_user; ++i) {
        marked += (users.mark_table[i] & MARK_ON) != 0;
        unwritten += (users.mark_table[i] & MARK_CHANGED) != 0;
    }
    char text[80];
    const int n =
        std::snprintf(text, sizeof text, "%d users  %ld marked  %ld unwritten%s", users.last_user + 1, marked,
                      unwritten, file_mode.read_only ? "  read-only" : "");
    constexpr int FIRST = 29, LAST = 78;
    if (n > LAST - FIRST + 1) return;  // a board too large for these checks
    // "300 users  2 marked  1 unwritten" has 32 characters, so it starts at column 47 and columns
    // 29 to 46 must be blank. Without the blank test, the remains of a longer earlier count would
    // go unseen.
    if (!cells_hold(0, LAST + 1 - n, text, n, n) || !cells_hold(0, FIRST, "", 0, LAST + 1 - n - FIRST) ||
        !cells_attr(0, FIRST, LAST - FIRST + 1, title_attr()))
        report(p, "the title bar shows \"%s\", not \"%s\" in attribute 0x%02X",
               cells_text(0, FIRST, LAST - FIRST + 1).c_str(), text, title_attr());
}

void check_titles(Problem& p)
{
    if (!cells_hold(USER_TOP_ROW, 35, "User Flags", 10, 10) ||
        !cells_hold(low(FLAG_TOP_ROW), 17, "Flag Names", 10, 10))
        report(p, "a list title is missing from its border");
}

void check_records(Problem& p, const Bytes& original, bool whole_table)
{
    // The division drops a partial record at the end of the file, which has no entry in memory.
    const long records = long(original.size() / USER_RECORD_SIZE);
    if (records != users.last_user + 1) {
        report(p, "last_user %d for a file of %ld records", users.last_user, records);
        return;
    }
    for (int i = 0; i <= users.last_user; ++i) {
        const uint8_t* now = fixture_record(i);
        const uint8_t* was = original.data() + size_t(i) * USER_RECORD_SIZE;
        // A level outside the range is accepted while it equals the file's: -1 read and left alone
        // passes, but a changed level must lie within 0..32000.
        const bool level_changed = now[SECURITY_OFFSET] != was[SECURITY_OFFSET] ||
                                   now[SECURITY_OFFSET + 1] != was[SECURITY_OFFSET + 1];
        if (level_changed && !in_range(level_in(now)))
            report(p, "user %d holds level %d, stored by the program outside 0..32000", i,
                   int(level_in(now)));
        // Levels are checked for all users on each call; the other bytes are compared for the
        // current user alone unless the whole table is asked for.
        if ((whole_table || i == lists.current_user) && !same_fixed_bytes(now, was))
            report(p, "user %d in memory differs from the file outside flags and level", i);
    }
}

// Leading blanks stay, so text compared with a message line must include its indent. A line of
// blanks becomes empty.
std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// These are the six bytes that same_fixed_bytes leaves out; a change to one function needs the
// same change in the other.
bool changeable_record_byte(int offset)
{
    return (offset >= FLAG_BYTES_OFFSET && offset < FLAG_BYTES_OFFSET + 4) || offset == SECURITY_OFFSET ||
           offset == SECURITY_OFFSET + 1;
}

// original_users must hold the file's records as the program last read or wrote them, because the
// record check compares memory with them.
std::string check_waiting_state(const Bytes& original_users, bool whole_table)
{
    Problem p;
    check_marks(p);
    check_set_reset(p);
    check_positions(p);
    check_windows(p);
    check_title_counts(p);
    // The row checks index tables and screen cells by the positions just tested, so they must not
    // run once one of those is known to be wrong.
    if (p.found()) return p.text;
    // The key help lies over the lists until the next key, which closes it and brings the
    // screen back as it was.
    const WindowInfo front = wn_info(wn_front());
    // The help window is recognised by its place and size. While it is in front the list cells
    // cannot be compared, but the records in memory still can.
    if (front.row == low(KEY_HELP_ROW) && front.col == KEY_HELP_COL && front.width == KEY_HELP_WIDTH &&
        front.height == KEY_HELP_HEIGHT) {
        check_records(p, original_users, whole_table);
        return p.text;
    }
    check_front_list(p);
    const bool lists_uncovered = wn_open_count() == FIXED_WINDOWS;
    check_user_rows(p, lists_uncovered);
    check_flag_rows(p, lists_uncovered);
    if (lists_uncovered) check_titles(p);
    check_records(p, original_users, whole_table);
    return p.text;
}

std::string check_users_file(const Bytes& original, const Bytes& now)
{
    Problem p;
    // The comparisons below use offsets taken from the original, so a shorter file has to be
    // turned away first.
    if (now.size() != original.size()) {
        report(p, "USERS.BBS is %zu bytes, was %zu", now.size(), original.size());
        return p.text;
    }
    // Rounds down to whole records: 250 records and 100 further bytes give 250 record lengths, and
    // the 100 bytes are compared separately as the tail.
    const size_t whole = original.size() / USER_RECORD_SIZE * USER_RECORD_SIZE;
    for (size_t at = 0; at < whole; at += USER_RECORD_SIZE)
        if (!same_fixed_bytes(now.data() + at, original.data() + at))
            report(p, "record %zu of USERS.BBS changed outside flags and level", at / USER_RECORD_SIZE);
    if (!std::equal(now.begin() + long(whole), now.end(), original.begin() + long(whole)))
        report(p, "the partial record at the end of USERS.BBS changed");
    return p.text;
}

// Meant for when no change is waiting to be written, since an unsaved edit would be reported as a
// difference.
std::string check_users_saved(const Bytes& now, const std::vector<bool>* other_wrote)
{
    Problem p;
    for (int i = 0; i <= users.last_user; ++i) {
        // A record another program wrote may rightly differ from memory. With a null pointer, or
        // past the end of the vector, no record is skipped.
        if (other_wrote != nullptr && size_t(i) < other_wrote->size() && (*other_wrote)[size_t(i)]) continue;
        const size_t at = size_t(i) * USER_RECORD_SIZE;
        if (at + USER_RECORD_SIZE > now.size()) {
            report(p, "USERS.BBS holds no record %d", i);
            break;
        }
        const uint8_t* mem = fixture_record(i);
        const uint8_t* file = now.data() + at;
        // Memory holds the flags and the level as the file does (the other bytes only as read
        // at start-up: a write takes the fields it may change, nothing else).
        const bool same_flags =
            std::memcmp(mem + FLAG_BYTES_OFFSET, file + FLAG_BYTES_OFFSET, FLAG_GROUPS) == 0;
        if (same_flags && level_in(mem) == level_in(file)) continue;
        // A file level outside the range may stand in memory as the maximum: 32001 or -1 in the
        // file matches 32000 in memory, provided that the flags agree.
        const bool shown_as_max = !in_range(level_in(file)) && level_in(mem) == LEVEL_MAX && same_flags;
        if (!shown_as_max)
            report(p,
                   "users_dirty is 0 but user %d in memory (level %d, flags %02X%02X%02X%02X, mark %d) is "
                   "not in the "
                   "file (level %d, flags %02X%02X%02X%02X)",
                   i, int(level_in(mem)), mem[120], mem[121], mem[122], mem[123], fixture_marks()[i],
                   int(level_in(file)), file[120], file[121], file[122], file[123]);
    }
    return p.text;
}

std::string check_flags_file(const Bytes& original, bool created, const Bytes& now, bool saved)
{
    Problem p;
    // A file the program created has no original length to keep, so it must have exactly the size
    // of the full name table.
    const size_t length = created ? size_t(FLAGS_FILE_SIZE) : original.size();
    if (now.size() != length) {
        report(p, "FLAGS.BBS is %zu bytes, was %zu", now.size(), length);
        return p.text;
    }
    // Bytes after the name table belong to no flag, and a write must leave them as they were.
    if (!created && length > size_t(FLAGS_FILE_SIZE) &&
        !std::equal(now.begin() + FLAGS_FILE_SIZE, now.end(), original.begin() + FLAGS_FILE_SIZE))
        report(p, "bytes of FLAGS.BBS past the 32 names changed");
    // The names are compared as one block, whole slots with the bytes after each zero included. A
    // file shorter than the table is not compared.
    if (saved && length >= size_t(FLAGS_FILE_SIZE) &&
        std::memcmp(now.data(), flags.flag_names, FLAGS_FILE_SIZE) != 0)
        report(p, "flags_dirty is 0 but FLAGS.BBS does not hold the names in memory");
    return p.text;
}

// Returns one entry for each row of the message window, top to bottom, with blank rows as empty
// strings.
std::vector<std::string> message_lines()
{
    std::vector<std::string> out;
    for (int r = 0; r < MESSAGE_ROWS; ++r)
        out.push_back(trimmed(cells_text(low(MESSAGE_ROW0) + r, MESSAGE_COL0, MESSAGE_WIDTH)));
    return out;
}

// Takes the row the window's cursor stands on as the latest message, not the lowest row, and
// returns an empty string when the window is closed.
std::string last_message_line()
{
    const WindowInfo info = wn_info(layout.message_window);
    if (!info.open) return {};
    return trimmed(cells_text(low(MESSAGE_ROW0) + info.cursor_row, MESSAGE_COL0, MESSAGE_WIDTH));
}
