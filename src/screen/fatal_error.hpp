#pragma once
// A condition the program cannot go on from: the numbered line in the Messages window, the
// terminal given back with that screen left readable, exit status 3. Any layer may call it.
[[noreturn]] void fatal_error(int code);
