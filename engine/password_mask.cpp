#include "engine/password_mask.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/my_string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool IsWordChar(char c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '$'; }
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

// A parameter string in a literal ('DBName=x;password=y', 'DSN=d;PWD=y'),
// its items found as the option reader finds them: the value of each
// password item shown as ***, an ODBC value in braces up to its close. The
// literal's closing quote stays.
std::string MaskPasswordItems(const std::string& literal) {
  const size_t stop = literal.size() > 1 && literal.back() == literal.front() ? literal.size() - 1 : literal.size();
  const std::string body = literal.substr(1, stop - 1);
  std::string result = literal.substr(0, 1);
  size_t copied = 0;
  for (const TOptionItem& item : ReadBracedOptionItems(body)) {
    const size_t equals = item.Text.find('=');
    if (equals == std::string::npos || !IsPasswordItem(Trim(item.Text.substr(0, equals)))) continue;
    const size_t value = body.find('=', item.Begin) + 1;
    result.append(body, copied, value - copied);
    result += "***";
    copied = item.End;
  }
  result.append(body, copied);
  return result + literal.substr(stop);
}

// Whether the statement opens a database (CONNECT, CREATE DATABASE or
// SCHEMA) or makes or changes a user (CREATE, ALTER, CREATE OR ALTER or
// RECREATE USER, ALTER CURRENT USER): only there a PASSWORD may take a
// value without quotes.
bool TakesBarePassword(const std::string& text) {
  std::vector<std::string> words;
  for (size_t i = SkipBlanksAndComments(text, 0); words.size() < 4 && i < text.size() && IsWordChar(text[i]);) {
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    words.push_back(UpperCase(text.substr(i, end - i)));
    i = SkipBlanksAndComments(text, end);
  }
  const auto opens = [&](std::initializer_list<const char*> lead) {
    return words.size() >= lead.size() && std::equal(lead.begin(), lead.end(), words.begin());
  };
  return opens({"CONNECT"}) || opens({"CREATE", "DATABASE"}) || opens({"CREATE", "SCHEMA"}) ||
         opens({"CREATE", "USER"}) || opens({"ALTER", "USER"}) || opens({"RECREATE", "USER"}) ||
         opens({"CREATE", "OR", "ALTER", "USER"}) || opens({"ALTER", "CURRENT", "USER"});
}

// A string literal whose text is a statement, as EXECUTE STATEMENT takes
// one, with that statement masked and its quotes doubled again.
std::string MaskQuotedStatement(const std::string& literal) {
  const char quote = literal.front();
  // Unclosed, the last quote may be half of a doubled one.
  size_t stop = 1;
  while (stop < literal.size() && !(literal[stop] == quote && (stop + 1 == literal.size() || literal[stop + 1] != quote)))
    stop += literal[stop] == quote ? 2 : 1;
  stop = std::min(stop, literal.size());
  const std::string single(1, quote), doubled(2, quote);
  const std::string inner = StringReplace(literal.substr(1, stop - 1), doubled, single, {true, false});
  return single + StringReplace(MaskPasswordLiterals(inner), single, doubled, {true, false}) + literal.substr(stop);
}

// The index after an unquoted value: up to a blank, ";" or a comment.
size_t BareValueEnd(const std::string& text, size_t i) {
  while (i < text.size() && !IsBlank(text[i]) && text[i] != ';' && CommentEnd(text, i) == i) ++i;
  return i;
}

// The spans of the arguments of a call whose "(" is at open, up to its ")"
// (or the end): quoted runs, comments and nested brackets skipped.
std::vector<std::pair<size_t, size_t>> CallArguments(const std::string& text, size_t open) {
  std::vector<std::pair<size_t, size_t>> arguments;
  size_t begin = open + 1;
  int depth = 0;
  size_t i = begin;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      i = QuotedEnd(text, i);
      continue;
    }
    if (CommentEnd(text, i) != i) {
      i = CommentEnd(text, i);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      arguments.emplace_back(begin, i);
      begin = i + 1;
    }
    ++i;
  }
  arguments.emplace_back(begin, i);
  return arguments;
}

// The part of text with each quoted literal in it shown as '***'.
std::string MaskQuotedRuns(const std::string& text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'' || text[i] == '"') {
      result += text[i] + std::string("***") + text[i];
      i = QuotedEnd(text, i);
    } else {
      const size_t end = std::max(CommentEnd(text, i), i + 1);
      result.append(text, i, end - i);
      i = end;
    }
  }
  return result;
}

// The SMTP password, vlmc_smtp_SendMail's fourth argument, for a call whose
// name ends at nameEnd: the index after the argument and the argument
// masked, or nameEnd and nothing when there is no such argument.
size_t MaskMailPassword(const std::string& text, size_t nameEnd, std::string& result) {
  const size_t open = SkipBlanksAndComments(text, nameEnd);
  if (open >= text.size() || text[open] != '(') return nameEnd;
  const auto arguments = CallArguments(text, open);
  if (arguments.size() < 4) return nameEnd;
  const auto [begin, end] = arguments[3];
  result.append(text, nameEnd, begin - nameEnd);
  result += MaskQuotedRuns(text.substr(begin, end - begin));
  return end;
}

// A user and password written into a URL ("scheme://user:password@host")
// shown as user:***@.
std::string MaskUrlPasswords(const std::string& text) {
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const size_t user = at + 3;
    const size_t end = text.find_first_of("@/?#'\" \t\r\n;", user);
    if (end == std::string::npos || text[end] != '@') continue;
    const size_t colon = text.find(':', user);
    if (colon > end) continue;
    result.append(text, copied, colon + 1 - copied);
    result += "***";
    copied = end;
  }
  return result + text.substr(copied);
}

}  // namespace

std::string MaskPasswordLiterals(const std::string& text) {
  const bool takesBarePassword = TakesBarePassword(text);
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    size_t end = i + 1;
    if (c == '\'') {
      end = QuotedEnd(text, i);
      result += MaskQuotedStatement(MaskPasswordItems(text.substr(i, end - i)));
      i = end;
      continue;
    }
    if (c == '"') {
      end = QuotedEnd(text, i);
    } else if (CommentEnd(text, i) != i) {
      end = CommentEnd(text, i);
    } else if (IsWordChar(c)) {
      while (end < text.size() && IsWordChar(text[end])) ++end;
      const std::string word = text.substr(i, end - i);
      if (SameText(word, "vlmc_smtp_SendMail")) {
        result += word;
        i = MaskMailPassword(text, end, result);
        continue;
      }
      if (SameText(word, "PASSWORD")) {
        const size_t literal = SkipBlanksAndComments(text, end);
        if (literal < text.size() && (text[literal] == '\'' || text[literal] == '"')) {
          const char quote = text[literal];
          result.append(text, i, literal - i);
          result += quote + std::string("***") + quote;
          i = QuotedEnd(text, literal);
          continue;
        }
        if (takesBarePassword && literal < text.size() && BareValueEnd(text, literal) > literal) {
          result.append(text, i, literal - i);
          result += "***";
          i = BareValueEnd(text, literal);
          continue;
        }
      }
    }
    result.append(text, i, end - i);
    i = end;
  }
  return MaskUrlPasswords(result);
}

namespace {

// The runs of text that MaskPasswordLiterals shows as ***.
std::vector<std::string> HiddenRuns(const std::string& text) {
  const std::string masked = MaskPasswordLiterals(text);
  std::vector<std::string> hidden;
  size_t i = 0;
  size_t j = 0;
  for (size_t star = masked.find("***"); star != std::string::npos; star = masked.find("***", j)) {
    i += star - j;
    const size_t next = masked.find("***", star + 3);
    const std::string after = masked.substr(star + 3, next == std::string::npos ? std::string::npos : next - star - 3);
    size_t end = after.empty() ? text.size() : text.find(after, i);
    if (end == std::string::npos) end = text.size();
    if (end > i) hidden.push_back(text.substr(i, end - i));
    i = end;
    j = star + 3;
  }
  return hidden;
}

// A letter of any script goes on a word as an ASCII one does.
bool IsTokenChar(char c) { return IsWordChar(c) || static_cast<unsigned char>(c) >= 0x80; }

// Whether the run of size bytes at pos stands as a token of its own: no
// word of the text goes on across either of its ends.
bool StandsAlone(const std::string& text, size_t pos, size_t size) {
  if (IsTokenChar(text[pos]) && pos > 0 && IsTokenChar(text[pos - 1])) return false;
  const size_t end = pos + size;
  return !(IsTokenChar(text[end - 1]) && end < text.size() && IsTokenChar(text[end]));
}

// The text with each place where run stands alone shown as ***; the same
// letters inside other words stay, or a short value would show where it
// is missing.
std::string MaskRun(const std::string& text, const std::string& run) {
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(run); at != std::string::npos;) {
    if (!StandsAlone(text, at, run.size())) {
      at = text.find(run, at + 1);
      continue;
    }
    result.append(text, from, at - from);
    result += "***";
    from = at + run.size();
    at = text.find(run, from);
  }
  return result.append(text, from);
}

}  // namespace

std::string MaskPasswordsOfStatement(const std::string& message, const std::string& statementText) {
  const std::vector<std::string> hidden = HiddenRuns(statementText);
  std::string text = MaskPasswordLiterals(message);
  for (const std::string& run : hidden) text = MaskRun(text, run);
  // A server names the token it stopped at, which may be part of a value.
  std::string result;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    if (end == i) {
      result += text[i++];
      continue;
    }
    const std::string word = text.substr(i, end - i);
    const bool inValue = word.size() >= 3 && std::ranges::any_of(hidden, [&](const std::string& run) {
                           return run.find(word) != std::string::npos;
                         });
    result += inValue ? "***" : word;
    i = end;
  }
  return result;
}

}  // namespace quaver
