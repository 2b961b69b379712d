#include "DBComparer/comment_text.h"

namespace quaver {

std::string CommentSafe(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') result += ' ';
  }
  return result;
}

std::string MakeCommentText(const std::string& text) { return "/* " + CommentSafe(text) + " */"; }

}  // namespace quaver
