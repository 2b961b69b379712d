// Block comments built from names and texts of the model.
#pragma once

#include <string>

namespace quaver {

// The text with every "*/" written "* /", so that it cannot end the comment
// it is put in.
std::string CommentSafe(const std::string& text);

// "/* " + text + " */", the text made comment-safe.
std::string MakeCommentText(const std::string& text);

}  // namespace quaver
