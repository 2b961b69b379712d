// Environment variables as script defaults read them, with %NAME% references.
#pragma once

#include <string>

namespace quaver {

// True when the variable is set and not empty; output then holds its value
// (with %NAME% references expanded when expand is set), else it is cleared.
bool GetEnvVariable(const std::string& name, std::string& output, bool expand);

// Replaces every %NAME% of a set variable by its value; references to unset
// variables stay as written.
bool ExpandEnvironmentVars(std::string& text);

}  // namespace quaver
