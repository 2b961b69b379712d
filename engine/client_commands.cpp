// SHELL and DISPLAY: the statements that reach outside the database, to the
// operating system and to the host.
#include "engine/display_command.h"
#include "engine/script_engine.h"
#include "engine/shell_command.h"
#include "platform/os/code_page.h"
#include "platform/os/process.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

std::string WaitText(int milliseconds) {
  if (milliseconds % 1000 == 0) return IntToStr(milliseconds / 1000) + " seconds";
  return IntToStr(milliseconds) + " ms";
}

}  // namespace

// Both pipes are drained while the command runs, so a command that writes a
// lot never waits on a full pipe; what it writes to standard output is
// dropped.
void TpFIBScript::ExecuteShell(TScriptStatement& stmt) {
  const std::string text = GetStatementText(true);
  const TShellCommand shell = ParseShellCommand(text);
  ProcessOptions options;
  options.CommandLine = shell.Command;
  options.NoWait = shell.NoWait;
  options.CaptureLimit = ShellErrorLimit;
  options.TimeoutMs = ShellTimeout;
  const ProcessResult result = RunProcess(options);
  if (!result.Started) {
    ReportError(&stmt, "Cannot run the command: " + result.ErrorMessage, text);
  } else if (result.TimedOut) {
    ReportError(&stmt, "The command did not end within " + WaitText(ShellTimeout) + " and was stopped.", text);
  } else if (!result.Err.empty()) {
    ReportError(&stmt, OemToAnsi(result.Err), text);
  }
  FireAfterExecute(stmt, text, result.Started);
}

// Without a handler DISPLAY does nothing; no after-statement report follows.
void TpFIBScript::ExecuteDisplay(TScriptStatement& stmt) {
  if (!OnDisplay) return;
  bool handled = false;
  OnDisplay(*this, stmt, DisplayName(GetStatementText(true)), handled);
}

}  // namespace quaver
