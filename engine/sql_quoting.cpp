/*
 * Turns names and stored values into SQL text. A name passes the dialect check, then the keyword
 * and character tests, before it gets double quotes. Stored text is judged by its own character
 * set first; when that is NONE or unknown, the script's set decides between a quoted literal and a
 * hexadecimal one. No state is kept between calls.
 */
#include "engine/sql_quoting.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/output_values.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

bool IsPlainNameChar(char c) {
  return c == '$' || c == '%' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// The name must not be empty, as its first character is read; FormatIdentifier returns earlier for
// an empty one.
bool NeedsQuotes(const std::string& name, const TStringList* keyWords) {
  if (keyWords && keyWords->IndexOf(name) >= 0) return true;
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_') return true;
  return !std::all_of(name.begin(), name.end(), IsPlainNameChar);
}

// The server's single-byte sets: it takes every byte as a character of them.
constexpr std::array<std::string_view, 39> SingleByteSets = {
    "CYRL",      "DOS437",    "DOS737",    "DOS775",    "DOS850",    "DOS852",    "DOS857",    "DOS858",
    "DOS860",    "DOS861",    "DOS862",    "DOS863",    "DOS864",    "DOS865",    "DOS866",    "DOS869",
    "ISO8859_1", "ISO8859_2", "ISO8859_3", "ISO8859_4", "ISO8859_5", "ISO8859_6", "ISO8859_7", "ISO8859_8",
    "ISO8859_9", "ISO8859_13", "KOI8R",    "KOI8U",     "NEXT",      "TIS620",    "WIN1250",   "WIN1251",
    "WIN1252",   "WIN1253",   "WIN1254",   "WIN1255",   "WIN1256",   "WIN1257",   "WIN1258"};

// Whether the server reads the bytes as a literal of the set. It checks
// UTF-8 strictly and ASCII; the other multi-byte sets and the aliases are
// trusted with ASCII only. No script carries a NUL.
bool IsLiteralTextOf(const std::string& bytes, const std::string& charSet) {
  if (bytes.find('\0') != std::string::npos) return false;
  const std::string set = UpperCase(charSet);
  // With no set declared there is nothing to check the bytes against, so they may stay quoted.
  if (set.empty() || set == "NONE") return true;
  if (set == "UTF8" || set == "UNICODE_FSS") return IsUtf8(bytes);
  if (std::ranges::find(SingleByteSets, set) != SingleByteSets.end()) return true;
  // A set not listed above gets here: one byte above 127 is enough to turn the whole text into
  // hexadecimal.
  return IsAscii(bytes);
}

}  // namespace

std::string FormatIdentifier(const std::string& name, std::optional<int> serverDialect,
                             const TStringList* keyWords) {
  if (name.empty()) return {};
  // Dialects 1 and 2 know no quoted names.
  if (serverDialect && *serverDialect < 3) return name;
  return NeedsQuotes(name, keyWords) ? QuoteIdentifier(name) : name;
}

std::string CommentSafe(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') result += ' ';
  }
  return result;
}

std::string QuoteIdentifier(const std::string& name) { return AnsiQuotedStr(name, '"'); }

std::string QuoteStringValue(const std::string& text, bool controlsToBlanks, bool trimRight) {
  std::string copy = text;
  for (char& c : copy)
    if (c == '\0' || (controlsToBlanks && static_cast<unsigned char>(c) < 32)) c = ' ';
  if (trimRight) copy = TrimRight(copy);
  return QuotedStr(copy);
}

std::string NoneTextLiteral(const std::string& bytes, const std::string& charSet) {
  return IsLiteralTextOf(bytes, charSet) ? QuotedStr(bytes) : HexLiteral(bytes);
}

std::string StoredTextLiteral(const std::string& bytes, const std::string& valueSet, const std::string& scriptSet) {
  const std::string set = UpperCase(valueSet);
  if (set == "OCTETS") return HexLiteral(bytes);
  if (set.empty() || set == "NONE") return NoneTextLiteral(bytes, scriptSet);
  if (bytes.find('\0') == std::string::npos) return QuotedStr(bytes);
  // The introducer keeps the set that hexadecimal digits alone would lose: "A" and a NUL in
  // WIN1252 give _WIN1252 X'4100'.
  return "_" + set + " " + HexLiteral(bytes);
}

std::string StoredNameLiteral(const std::string& bytes) {
  return IsAscii(bytes) ? QuotedStr(bytes) : HexLiteral(bytes);
}

std::string ExpandTabs(const std::string& text, int tabWidth) {
  // A negative width is raised to 0 first; converted as it is, it would ask for an enormous
  // string.
  const std::string blanks(static_cast<size_t>(std::max(tabWidth, 0)), ' ');
  std::string result;
  for (char c : text) {
    if (c == '\t')
      result += blanks;
    else
      result += c;
  }
  return result;
}

}  // namespace quaver
