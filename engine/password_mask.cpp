#include "engine/password_mask.h"

#include <algorithm>
#include <cctype>

#include "engine/my_string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; }

// The index after a quoted run that starts at i (to the end when unclosed).
size_t QuotedEnd(const std::string& text, size_t i) {
  const char quote = text[i];
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] != quote) continue;
    if (j + 1 < text.size() && text[j + 1] == quote) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return text.size();
}

// The index after a comment that starts at i, or i when none starts there.
size_t CommentEnd(const std::string& text, size_t i) {
  if (text.compare(i, 2, "--") == 0) {
    size_t end = text.find_first_of("\r\n", i);
    return end == std::string::npos ? text.size() : end;
  }
  if (text.compare(i, 2, "/*") == 0) {
    size_t end = text.find("*/", i + 2);
    return end == std::string::npos ? text.size() : end + 2;
  }
  return i;
}

size_t SkipBlanksAndComments(const std::string& text, size_t i) {
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return i;
    const size_t end = CommentEnd(text, i);
    if (end == i) return i;
    i = end;
  }
}

// Every documented name of a password item: connections and services
// (PASSWORD, PAS), mail sessions (PASS), ODBC (PWD).
bool IsPasswordItem(const std::string& name) {
  for (const char* password : {"PASSWORD", "PAS", "PASS", "PWD"})
    if (SameText(name, password)) return true;
  return false;
}

// After an ODBC value in braces that starts at i (blanks first; "}}" stays
// inside), or i when none starts there.
size_t BracedEnd(const std::string& text, size_t i) {
  const size_t open = text.find_first_not_of(" \t\r\n", i);
  if (open == std::string::npos || text[open] != '{') return i;
  for (size_t j = open + 1; j < text.size(); ++j) {
    if (text[j] != '}') continue;
    if (j + 1 < text.size() && text[j + 1] == '}') {
      ++j;
      continue;
    }
    return j + 1;
  }
  return text.size();
}

// A parameter string in a literal ('DBName=x;password=y', 'DSN=d;PWD=y'),
// its items found as the option reader finds them: the value of each
// password item shown as ***, an ODBC value in braces up to its close. The
// literal's closing quote stays.
std::string MaskPasswordItems(const std::string& literal) {
  const size_t stop = literal.size() > 1 && literal.back() == literal.front() ? literal.size() - 1 : literal.size();
  const std::string body = literal.substr(1, stop - 1);
  std::string result = literal.substr(0, 1);
  size_t copied = 0;
  for (const TOptionItem& item : ReadOptionItems(body)) {
    const size_t equals = item.Text.find('=');
    if (item.Begin < copied || equals == std::string::npos || !IsPasswordItem(Trim(item.Text.substr(0, equals))))
      continue;
    const size_t value = body.find('=', item.Begin) + 1;
    result.append(body, copied, value - copied);
    result += "***";
    copied = std::max(item.End, BracedEnd(body, value));
  }
  result.append(body, copied);
  return result + literal.substr(stop);
}

}  // namespace

std::string MaskPasswordLiterals(const std::string& text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    size_t end = i + 1;
    if (c == '\'') {
      end = QuotedEnd(text, i);
      result += MaskPasswordItems(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '"') {
      end = QuotedEnd(text, i);
    } else if (CommentEnd(text, i) != i) {
      end = CommentEnd(text, i);
    } else if (IsWordChar(c)) {
      while (end < text.size() && IsWordChar(text[end])) ++end;
      if (SameText(text.substr(i, end - i), "PASSWORD")) {
        const size_t literal = SkipBlanksAndComments(text, end);
        if (literal < text.size() && (text[literal] == '\'' || text[literal] == '"')) {
          const char quote = text[literal];
          result.append(text, i, literal - i);
          result += quote + std::string("***") + quote;
          i = QuotedEnd(text, literal);
          continue;
        }
      }
    }
    result.append(text, i, end - i);
    i = end;
  }
  return result;
}

}  // namespace quaver
