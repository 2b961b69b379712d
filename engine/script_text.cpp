#include "engine/script_text.h"

#include <algorithm>
#include <string_view>

#include "platform/regex/regexpr.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Where the first comment at or after i starts, outside literals and
// quoted names: /* always, -- when lineComments is set (else kept as it
// stands); the end of the text when none does.
size_t NextComment(std::string_view text, size_t i, bool lineComments) {
  while (i < text.size()) {
    const TSqlTextToken token = ReadSqlToken(text, i);
    if (token.Kind == TSqlToken::BlockComment || (lineComments && token.Kind == TSqlToken::LineComment)) return i;
    i = token.End;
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

std::string StripComments(const std::string& input, bool stripLineComments) {
  const std::string_view text = std::string_view(input).substr(0, input.find('\0'));
  std::string result;
  // Room for the text and the blank a statement's text gets after it.
  result.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    const size_t comment = NextComment(text, i, stripLineComments);
    result.append(text.substr(i, comment - i));
    if (comment == text.size()) break;
    i = ReadSqlToken(text, comment).End;
    if (text[comment] == '-') continue;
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
