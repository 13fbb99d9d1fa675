#pragma once
// Marking all users, clearing marks, marking the previous set again.
// Each records one undo step under the name `step`.
void mark_all(const char* step);
void clear_marks(const char* step);
void mark_previous(const char* step);
