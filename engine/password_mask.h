// Keeps passwords out of every text the library hands to its host.
#pragma once

#include <string>

namespace quaver {

// The text with the literal after each PASSWORD keyword (outside quoted
// strings and comments) shown as '***', and the value of each password
// item of a parameter string in a string literal ('...;password=x;...')
// shown as ***.
std::string MaskPasswordLiterals(const std::string& text);

}  // namespace quaver
