// DISPLAY: a name handed to the host through the engine's OnDisplay event.
#pragma once

#include <string>

namespace quaver {

// The name of a DISPLAY statement's text (block comments removed): the rest
// after the word, trimmed, without its quotes when it is quoted.
std::string DisplayName(const std::string& text);

}  // namespace quaver
