/*
 * Wraps text as a block comment and re-encodes comments for the script's set, returning UTF-8
 * targets, unnamed sets and non-UTF-8 text unchanged.
 */
#include "DBComparer/comment_text.h"

#include "platform/fib/character_sets.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string MakeCommentText(const std::string& text) { return "/* " + CommentSafe(text) + " */"; }

std::string CommentInSet(const std::string& text, const std::string& set) {
  const std::string target = IconvName(set);
  if (target.empty() || target == "UTF-8" || !IsUtf8(text)) return text;
  return FromUtf8ByCharacter(text, target);
}

}  // namespace quaver
