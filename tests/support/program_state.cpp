#include "support/program_state.hpp"

#include "editors/flag_editor.hpp"
#include "kit/screen.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/scripted_terminal.hpp"
#include "support/table_memory_faults.hpp"

void reset_all_state()
{
    reset_data_state();
    reset_file_io();
    reset_table_memory();
    reset_windows();
    screen = ScreenState{};
    layout = ScreenLayout{};
    lists = ListPositions{};
    menus = MenuTables{};
    flag_editor = FlagEditorState{};
    scripted = ScriptedTerminal{};
}
