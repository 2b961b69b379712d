#include "engine/generator_names.h"

#include <algorithm>

#include "engine/script_text.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// A character that cannot be part of a name (the underscore can), GEN_ID(,
// blanks and the name, bare or in double quotes.
constexpr const char* GenIdCall =
    R"([\x01-\x23\x25-\x2F\x3A-\x40\x5B-\x60\x7B-\xFF]+(?i)GEN_ID\([\x01-\x20]*([$0-9A-Za-z_]+|"([^"]|"")*"))";

std::string NameAsWritten(const std::string& name, bool keepQuotes) {
  if (!name.empty() && name[0] == '"') return keepQuotes ? name : DequoteString(name, '"');
  return UpperCase(name);
}

}  // namespace

void CollectGeneratorNames(const std::string& text, TStringList& list, bool clearFirst, bool keepQuotes) {
  if (clearFirst) list.Clear();
  TRegExpr re(GenIdCall);
  for (bool found = re.Exec(text); found; found = re.ExecNext()) {
    const std::string name = NameAsWritten(re.Match(1), keepQuotes);
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.Add(name);
  }
}

}  // namespace quaver
