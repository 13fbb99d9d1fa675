#pragma once
// Editing flag names and single set/reset choices by hand in the flag list.

struct FlagEditorState {
    bool insert_mode = true;  // typed characters insert; Ins inverts it for the whole run
};
inline FlagEditorState flag_editor;
inline void reset_flag_editor() { flag_editor = {}; }

void edit_flag_names();
// Applies a typed character (32..126) or a control key's scan code to the current flag's name.
void edit_flag_key(int character, int scan, int& name_pos);
