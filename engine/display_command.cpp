/*
 * Cuts the command word off a DISPLAY statement and returns the trimmed rest, without its quotes
 * if it starts with a single or double one.
 */
#include "engine/display_command.h"

#include "engine/script_text.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string DisplayName(const std::string& text) {
  TRegExpr display("^[\\x01-\\x20]*(?i)DISPLAY[\\x01-\\x20]+");
  const std::string name = Trim(display.Replace(text, "", false));
  if (!name.empty() && (name[0] == '"' || name[0] == '\'')) return DequoteString(name, name[0]);
  return name;
}

}  // namespace quaver
