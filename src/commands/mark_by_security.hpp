#pragma once
// Marks every user whose security level equals a typed number.
// Records one undo step under the name `step`.
void mark_by_security(const char* step);
