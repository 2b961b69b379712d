#include "engine/script_text.h"

#include <algorithm>
#include <string_view>

#include "platform/regex/regexpr.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// The index after a quoted run that opens at text[i]: a doubled quote does
// not end it; an unclosed one runs to the end.
size_t QuotedRunEnd(std::string_view text, size_t i) {
  const char quote = text[i];
  for (size_t end = i + 1;; end += 2) {
    end = std::min(text.find(quote, end), text.size());
    if (end + 1 >= text.size() || text[end + 1] != quote) return std::min(end + 1, text.size());
  }
}

bool IsMark(std::string_view text, size_t i, char first, char second) {
  return text[i] == first && i + 1 < text.size() && text[i + 1] == second;
}

// A q or Q that starts a word and is followed by a quote.
bool StartsQLiteral(std::string_view text, size_t i) {
  return (IsMark(text, i, 'q', '\'') || IsMark(text, i, 'Q', '\'')) && (i == 0 || !IsScriptWordChar(text[i - 1]));
}

// The index after the q-literal that starts at text[i] (the end of the text
// when it is not closed).
size_t QLiteralEnd(std::string_view text, size_t i) {
  const size_t open = i + 2;
  if (open >= text.size()) return text.size();
  const size_t close = text.find(std::string{QLiteralCloser(text[open]), '\''}, open + 1);
  return close == std::string::npos ? text.size() : close + 2;
}

// Where the first comment at or after i starts, outside literals and
// quoted names: /* always, -- when lineComments is set; the end of the text
// when none does.
size_t NextComment(std::string_view text, size_t i, bool lineComments) {
  while (i < text.size()) {
    if (StartsQLiteral(text, i))
      i = QLiteralEnd(text, i);
    else if (text[i] == '"' || text[i] == '\'')
      i = QuotedRunEnd(text, i);
    else if (IsMark(text, i, '/', '*') || (lineComments && IsMark(text, i, '-', '-')))
      return i;
    else
      ++i;
  }
  return text.size();
}

// Whether two characters that a comment stood between would be read as one
// token or mark once it is gone: words, quotes, q', --, /* and ||.
bool WouldJoin(char left, char right) {
  const auto inWord = [](char c) { return IsScriptWordChar(c) || static_cast<unsigned char>(c) >= 0x80; };
  if (inWord(left) && inWord(right)) return true;
  if (right == '\'' && (left == '\'' || left == 'q' || left == 'Q')) return true;
  return (left == '"' && right == '"') || (left == '-' && right == '-') || (left == '/' && right == '*') ||
         (left == '|' && right == '|');
}

}  // namespace

bool IsScriptWordChar(char c) {
  return c == '$' || (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

char QLiteralCloser(char open) {
  switch (open) {
    case '(': return ')';
    case '{': return '}';
    case '[': return ']';
    case '<': return '>';
    default: return open;
  }
}

std::string StripComments(const std::string& input, bool stripLineComments) {
  const std::string_view text = std::string_view(input).substr(0, input.find('\0'));
  std::string result;
  // Room for the text and the blank a statement's text gets after it.
  result.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    const size_t comment = NextComment(text, i, stripLineComments);
    result.append(text.substr(i, comment - i));
    if (comment == text.size()) break;
    if (text[comment] == '-') {
      i = std::min(text.find_first_of("\r\n", comment), text.size());
      continue;
    }
    const size_t close = text.find("*/", comment + 2);
    i = close == std::string::npos ? text.size() : close + 2;
    // A comment keeps the words beside it apart, as the engine reads them.
    if (!result.empty() && i < text.size() && WouldJoin(result.back(), text[i])) result += ' ';
  }
  return result;
}

const std::string& StripComments(const std::string& text, bool stripLineComments, std::string& stripped) {
  if (!HoldsComments(text, stripLineComments)) return text;
  stripped = StripComments(text, stripLineComments);
  return stripped;
}

bool HoldsComments(const std::string& text, bool lineComments) {
  return text.find('\0') != std::string::npos || NextComment(text, 0, lineComments) < text.size();
}

bool EndsInLineComment(const std::string& text) {
  // A mark behind the text survives unless a comment swallows it.
  const std::string marked = StripComments(text + '\x01', true);
  return marked.empty() || marked.back() != '\x01';
}

std::string CloseLineComment(const std::string& text, const std::string& lineBreak) {
  return EndsInLineComment(text) ? text + lineBreak : text;
}

std::string DequoteString(const std::string& text, char quote) {
  size_t pos = 0;
  if (text.empty() || text[0] != quote) return text;
  return AnsiExtractQuotedStr(text, pos, quote);
}

std::string ExtractQuotedLiteral(const std::string& text, int pos, int& nextPos) {
  TRegExpr re(R"((\"([^"]|\"\")*\")|(\'([^']|\'\')*\'))");
  re.SetInputString(text);
  if (!re.ExecPos(std::max(pos, 1))) return {};
  nextPos = re.MatchPos(0) + re.MatchLen(0);
  const std::string literal = re.Match(0);
  const char quote = literal.front();
  return StringReplace(literal.substr(1, literal.size() - 2), std::string(2, quote), std::string(1, quote),
                       TReplaceFlags{.ReplaceAll = true});
}

void StripLeadingBlankLines(std::string& text) {
  TStringList lines;
  lines.SetText(text);
  while (lines.Count() > 0 && Trim(lines[0]).empty()) lines.Delete(0);
  text = lines.Text();
}

}  // namespace quaver
