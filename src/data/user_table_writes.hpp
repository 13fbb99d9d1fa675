#pragma once
// The writable view of the user table, the marks and the touches, for the setters alone:
// data/users.cpp and the bulk mark changes of data/mark_words.cpp (tools/check_layers.sh fails
// on any other file that includes this).
#include <cstdint>

#include "data/users.hpp"

uint8_t* writable_record(int i);
uint8_t* writable_marks();
UserTouch* writable_touches();
