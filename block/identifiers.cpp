/*
 * Both routines fold a name's case unless it is quoted; NormalizeIdent folds quoted names too in
 * dialect 1.
 */
#include "block/identifiers.h"

#include "platform/rtl/strings.h"

namespace quaver {

std::string NormalizeIdent(const std::string& name, int32_t dialect) {
  if (dialect == 1 || name.empty() || name.front() != '"') return UpperCase(name);
  // A lone quote gives an empty name; "a""b" becomes a"b.
  const std::string inner = name.size() < 2 ? std::string() : name.substr(1, name.size() - 2);
  return StringReplace(inner, "\"\"", "\"", {.ReplaceAll = true});
}

std::string UnquoteOrUpper(const std::string& name) {
  if (!name.empty() && name.front() == '"') return AnsiDequotedStr(name, '"');
  return AnsiUpperCase(name);
}

}  // namespace quaver
