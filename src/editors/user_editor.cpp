#include "editors/user_editor.hpp"

void edit_users() {}
void edit_user_key(int, int&, int&) {}
