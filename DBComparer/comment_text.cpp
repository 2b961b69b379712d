#include "DBComparer/comment_text.h"

namespace quaver {

std::string MakeCommentText(const std::string& text) { return "/* " + CommentSafe(text) + " */"; }

}  // namespace quaver
