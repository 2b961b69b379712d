// Block comments built from names and texts of the model.
#pragma once

#include <string>

#include "engine/sql_quoting.h"

namespace quaver {

// "/* " + text + " */", the text made comment-safe.
std::string MakeCommentText(const std::string& text);

// A comment of the model's UTF-8 text in the script's set, a character at
// a time: one '?' for each character the set cannot hold. Text of no set
// (not UTF-8) and a script of no set keep their bytes.
std::string CommentInSet(const std::string& text, const std::string& set);

}  // namespace quaver
