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
  while (i < a.size() && j < b.size())
    if (NextSourceChar(a, i) != NextSourceChar(b, j)) return false;
  return i == a.size() && j == b.size();
}

}  // namespace quaver
