/*
 * Blanks part of a C string in place, clamping the range to its length.
 */
#include "platform/os/command_line.h"

#include <algorithm>
#include <cstring>

namespace quaver {

void BlankArgument(char* argument, size_t begin, size_t end) {
  const size_t size = std::strlen(argument);
  if (begin < size) std::fill(argument + begin, argument + std::min(end, size), ' ');
}

}  // namespace quaver
