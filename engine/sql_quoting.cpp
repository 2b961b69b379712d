#include "engine/sql_quoting.h"

#include <algorithm>

#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

bool IsPlainNameChar(char c) {
  return c == '$' || c == '%' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool NeedsQuotes(const std::string& name, const TStringList* keyWords) {
  if (keyWords && keyWords->IndexOf(name) >= 0) return true;
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_') return true;
  return !std::all_of(name.begin(), name.end(), IsPlainNameChar);
}

}  // namespace

std::string FormatIdentifier(const std::string& name, std::optional<int> serverDialect,
                             const TStringList* keyWords) {
  if (name.empty()) return {};
  // Dialects 1 and 2 know no quoted names.
  if (serverDialect && *serverDialect < 3) return name;
  return NeedsQuotes(name, keyWords) ? QuoteIdentifier(name) : name;
}

std::string QuoteIdentifier(const std::string& name) { return AnsiQuotedStr(name, '"'); }

std::string QuoteStringValue(const std::string& text, bool controlsToBlanks, bool trimRight) {
  std::string copy = text;
  for (char& c : copy)
    if (c == '\0' || (controlsToBlanks && static_cast<unsigned char>(c) < 32)) c = ' ';
  if (trimRight) copy = TrimRight(copy);
  return QuotedStr(copy);
}

std::string ExpandTabs(const std::string& text, int tabWidth) {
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
