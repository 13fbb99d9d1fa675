#pragma once
// Marks every user who has a typed flag set (which = 1) or reset (which = 0).
void mark_by_flag(int which);
