/*
 * Brings the global state of the program's modules and of the test supports back to its start
 * values by calling their resets one after another.
 */
#include "support/program_state.hpp"

#include "editors/find_prompt.hpp"
#include "editors/flag_editor.hpp"
#include "kit/screen.hpp"
#include "kit/terminal_notes.hpp"
#include "kit/window.hpp"
#include "menu/menus.hpp"
#include "screen/fatal_cause.hpp"
#include "screen/key_help.hpp"
#include "screen/layout.hpp"
#include "screen/lists.hpp"
#include "screen/title_counts.hpp"
#include "support/data_state.hpp"
#include "support/file_io_faults.hpp"
#include "support/scripted_terminal.hpp"
#include "support/table_memory_faults.hpp"

// Each module's own reset, declared beside its state.
void reset_all_state()
{
    reset_data_state();
    // Runs after the data reset, so seam calls made there leave no counts behind.
    reset_file_io();
    reset_table_memory();
    reset_windows();
    reset_screen();
    reset_layout();
    reset_lists();
    reset_title_counts();
    reset_menus();
    reset_flag_editor();
    reset_find_state();
    reset_fatal_cause();
    reset_key_help();
    reset_terminal_notes();
    // Replaces the whole struct, so keys and a generator set earlier are gone.
    reset_scripted();
}
