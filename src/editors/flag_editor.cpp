#include "editors/flag_editor.hpp"

void edit_flag_names() {}
void edit_flag_key(int, int, int&) {}
