/*
 * Compares and converts texts whose line ends may differ. NextSourceChar reads any line end as one
 * LF, and both StoredTextWithCrLf and SameStoredText step through their texts with it.
 * CodeWithLineFeeds has its own scanner, because it must tell literals from the code around them.
 */
#include "DBComparer/stored_text.h"

namespace quaver {
namespace {

// The character at i, a line end of any kind read as LF; i moves past it.
char NextSourceChar(const std::string& text, size_t& i) {
  const char c = text[i++];
  if (c != '\r') return c;
  if (i < text.size() && text[i] == '\n') ++i;
  return '\n';
}

}  // namespace

std::string StoredTextWithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = NextSourceChar(text, i);
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

bool SameStoredText(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  // Each text has its own index, since a line end may take one or two characters: CR LF moves i by
  // 2 while LF moves j by 1.
  while (i < a.size() && j < b.size())
    if (NextSourceChar(a, i) != NextSourceChar(b, j)) return false;
  // Both must be used up, or a text would equal its own beginning.
  return i == a.size() && j == b.size();
}

std::string CodeWithLineFeeds(const std::string& code) {
  // Comments are tracked so that the apostrophe in a line such as -- don't opens no literal.
  enum { kCode, kLiteral, kLineComment, kBlockComment } state = kCode;
  char quote = 0;
  std::string out;
  out.reserve(code.size());
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i], next = i + 1 < code.size() ? code[i + 1] : 0;
    switch (state) {
      case kLiteral:
        // A doubled quote closes the literal and opens it again at once, so the text after it
        // still counts as literal.
        if (c == quote) state = kCode;
        break;
      case kLineComment:
        if (c == '\r' || c == '\n') state = kCode;
        break;
      case kBlockComment:
        if (c == '*' && next == '/') state = kCode;
        break;
      case kCode:
        if (c == '-' && next == '-') {
          state = kLineComment;
        } else if (c == '/' && next == '*') {
          state = kBlockComment;
        } else if (c == '\'' || c == '"') {
          state = kLiteral;
          quote = c;
        }
        break;
    }
    // Drops only a CR with an LF behind it; a lone CR stays.
    if (state == kLiteral || c != '\r' || next != '\n') out += c;
  }
  return out;
}

bool EndsLinesWithCrLf(const std::string& text) {
  // Only the first LF decides; a text without one, even with lone CRs, gives false.
  const size_t at = text.find('\n');
  return at != std::string::npos && at > 0 && text[at - 1] == '\r';
}

}  // namespace quaver
