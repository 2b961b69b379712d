/*
 * Cuts the SHELL word off the front of a statement, then a closing NOWAIT off what remains.
 */
#include "engine/shell_command.h"

#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {

TShellCommand ParseShellCommand(const std::string& text) {
  TShellCommand result;
  TRegExpr shell("^[\\x01-\\x20]*(?i)SHELL[\\x01-\\x20]+");
  result.Command = Trim(shell.Replace(text, "", false));
  TRegExpr noWait("[\\x01-\\x20]+(?i)NOWAIT$");
  if (noWait.Exec(result.Command)) {
    result.NoWait = true;
    // MatchPos counts from 1: in "dir NOWAIT" it is 4, so three characters stay.
    result.Command = Trim(result.Command.substr(0, static_cast<size_t>(noWait.MatchPos(0) - 1)));
  }
  return result;
}

}  // namespace quaver
