#pragma once
// The fixed screen: attribute scheme, borders, the fixed windows and the help texts.
#include <cstdint>

// Screen roles: entries of attribute_table.
enum AttributeRole {
    LIST_ATTR,
    LIST_BORDER_ATTR,
    MENU_ATTR,
    TITLE_ATTR,
    HIGHLIGHT_ATTR,
    MESSAGE_ATTR,
    CONFIRM_ATTR,
    MENU_BAR_BORDER_ATTR,
};
constexpr int ATTRIBUTE_ROLES = 8;

struct AttributePair {
    uint16_t colour;
    uint16_t mono;
};
extern const AttributePair attribute_table[ATTRIBUTE_ROLES];

// The characters of a window border (code page 437).
struct BorderChars {
    uint16_t upper_left, upper_right, horizontal, lower_left, lower_right, vertical;
};
extern const BorderChars single_border;
extern const BorderChars double_border;

constexpr int HELP_MENU = 0;
constexpr int HELP_SECURITY = 1;
constexpr int HELP_LIST = 2;

struct ScreenLayout {
    int16_t mono = 0;  // 1 selects the monochrome column of attribute_table
    int user_window = 0;
    int flag_window = 0;
    int message_window = 0;
    int title_bar = 0;
    int active_list = 0;  // the list window in front
};
inline ScreenLayout layout;
inline void reset_layout() { layout = {}; }

// The attribute of a role in the scheme in force.
uint8_t attr_of(AttributeRole role);
inline uint8_t list_attr() { return attr_of(LIST_ATTR); }
inline uint8_t list_border_attr() { return attr_of(LIST_BORDER_ATTR); }
inline uint8_t menu_attr() { return attr_of(MENU_ATTR); }
inline uint8_t title_attr() { return attr_of(TITLE_ATTR); }
inline uint8_t highlight_attr() { return attr_of(HIGHLIGHT_ATTR); }
inline uint8_t message_attr() { return attr_of(MESSAGE_ATTR); }
inline uint8_t confirm_attr() { return attr_of(CONFIRM_ATTR); }
inline uint8_t menu_bar_border_attr() { return attr_of(MENU_BAR_BORDER_ATTR); }

// Redraws a window's border with one of the two styles.
void set_border(int handle, const BorderChars& style);
// Opens the three fixed windows of the lists and messages with their titles and headings.
void create_windows();
void show_help(int mode);
// Appends one line to the Messages window, as every report does.
void show_message(const char* text);
