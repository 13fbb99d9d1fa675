#pragma once
// Marking all users, clearing marks, marking the previous set again.
void mark_all();
void clear_marks();
void mark_previous();
