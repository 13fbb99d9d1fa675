#pragma once
// The encoding of the text the program prints and reads outside the screen: the locale's
// character type, as main takes it from the environment.

// Whether the locale's character type is UTF-8.
bool encoding_is_utf8();
