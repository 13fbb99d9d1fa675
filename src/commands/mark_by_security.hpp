#pragma once
// Marks every user whose security level equals a typed number.
void mark_by_security();
