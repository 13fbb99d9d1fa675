#pragma once
// p in the user list: the window of the presets (name and changes) over the lists. Up and Down
// choose, Enter applies the chosen one to the user under the cursor as one undo step named after
// it, Esc closes. Lines of the presets files that do not parse are named below them.

// The window's place: over the lists, clear of the title bar and the menu bar.
constexpr int PRESET_WINDOW_ROW = 3, PRESET_WINDOW_COL = 7, PRESET_WINDOW_WIDTH = 64,
              PRESET_WINDOW_HEIGHT = 14;

void presets_window();
