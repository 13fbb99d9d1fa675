#pragma once
// The writable view of the user table, the marks and the touches, for the setters alone:
// data/table/users.cpp and the bulk mark changes of data/table/mark_words.cpp (tools/check_layers.sh fails
// on any other file that includes this).
#include <cstdint>

#include "data/table/users.hpp"

uint8_t* writable_record(int i);
uint8_t* writable_marks();
UserTouch* writable_touches();
