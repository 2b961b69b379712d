// The program's own arguments as other processes read them (ps,
// /proc/PID/cmdline): a secret is blanked there, in place, once the program
// holds its own copy, as isql-fb blanks the value of its -password.
#pragma once

#include <cstddef>
#include <string>

namespace quaver {

// Overwrites the bytes [begin, end) of a program argument with blanks, up
// to its end when end lies beyond it; its length stays.
void BlankArgument(char* argument, size_t begin = 0, size_t end = std::string::npos);

}  // namespace quaver
