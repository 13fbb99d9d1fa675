#include "editors/find_prompt.hpp"

#include <cstring>
#include <string_view>

#include "data/table/users.hpp"
#include "kit/field.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"

namespace {

// Placed and coloured like the other prompts over the user list; the row below the field
// holds the answer to a search that found nobody.
constexpr int PROMPT_ROW = 13, PROMPT_COL = 11, PROMPT_WIDTH = FIND_TEXT_MAX + 2, PROMPT_HEIGHT = 2;
constexpr int FIELD_ROW = 0, FIELD_COL = 1, ANSWER_ROW = 1, ANSWER_COL = 1;

// The field gives back untyped places as blanks: the text ends at its last other character.
std::string_view typed_text(const char* entry)
{
    size_t n = std::strlen(entry);
    while (n > 0 && entry[n - 1] == ' ') --n;
    return {entry, n};
}

void remember(std::string_view text)
{
    std::memmove(find_state.last_text, text.data(), text.size());  // may be the last text itself
    find_state.last_text[text.size()] = '\0';
    find_state.last_length = int(text.size());
}

}  // namespace

bool find_user_prompt()
{
    const int window = wn_open_anchored(ANCHOR_BOTTOM, 0, PROMPT_ROW, PROMPT_COL, PROMPT_WIDTH, PROMPT_HEIGHT,
                                        menu_attr(), menu_attr());
    wn_title(window, " Find User ");
    char entry[FIND_TEXT_MAX + 1] = "";
    int found = USER_NOT_FOUND;
    for (;;) {
        const int key = wn_gtext(2, 0, 0, window, FIELD_ROW, FIELD_COL, "", highlight_attr(), '_',
                                 FIND_TEXT_MAX, entry, "", "");
        if (key == FIELD_ESCAPE) break;
        if (key != FIELD_ENTER) continue;  // Up, Down and Tab keep the field as it is
        std::string_view text = typed_text(entry);
        if (text.empty()) {
            if (find_state.last_length == 0) {
                kit_beep();
                continue;
            }
            text = std::string_view(find_state.last_text, size_t(find_state.last_length));
        }
        remember(text);
        found = find_user(users.user_table, users.last_user, lists.current_user, text);
        if (found != USER_NOT_FOUND) break;
        kit_beep();
        wn_puts(window, ANSWER_ROW, ANSWER_COL, "Not found");
        entry[0] = '\0';
    }
    wn_close(window);
    if (found == USER_NOT_FOUND) return false;
    move_user_cursor_to(found);
    draw_user_list();
    draw_user_cursor(lists.current_user, highlight_attr());
    return true;
}
