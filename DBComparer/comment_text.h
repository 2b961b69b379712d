// Block comments built from names and texts of the model.
#pragma once

#include <string>

#include "engine/sql_quoting.h"

namespace quaver {

// "/* " + text + " */", the text made comment-safe.
std::string MakeCommentText(const std::string& text);

}  // namespace quaver
