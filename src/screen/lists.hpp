#pragma once
// The two list views: positions, row drawing, scrolling and which list is in front.
#include <cstdint>

constexpr int USER_SPAN = 12;
constexpr int FLAG_SPAN = 3;

struct ListPositions {
    int flag_max = 31;
    int flag_min = 0;
    int current_flag = 0;
    int flag_top = 0;
    int flag_bottom = 3;
    int user_min = 0;
    int current_user = 0;
    int user_top = 0;
    int user_bottom = 12;
};
inline ListPositions lists;
inline void reset_lists() { lists = {}; }

void draw_user_list();
void draw_user_cursor(int index, uint8_t attr);
void draw_flag_list();
void draw_flag_cursor(int index, uint8_t attr);
void scroll_step(int direction, int max, int min, int& current, int& top, int& bottom, int span);
void scroll_page(int direction, int max, int min, int& current, int& top, int& bottom, int span);
void activate_user_list(int with_help);
void activate_flag_list(int with_help);

// The refresh every command makes after changing users or flags.
void refresh_user_list();
void refresh_flag_list();
