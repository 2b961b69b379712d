#include "engine/hack_class.h"

#include "engine/password_mask.h"
#include "platform/fib/stop_watch.h"

namespace quaver {

void THackClass::Hook(TpFIBScript& engine) {
  engine.OnError = [this](TpFIBScript& sender, EScriptError& error) { ScriptError(sender, error); };
  engine.OnBeforeExecuteStatement = [this](TpFIBScript& sender, TScriptStatement& stmt) {
    BeforeExecuteStatement(sender, stmt);
  };
  engine.OnAfterExecuteStatement = [this](TpFIBScript& sender, TScriptStatement& stmt, const std::string& source,
                                          bool wasSuccess) { AfterExecuteStatement(sender, stmt, source, wasSuccess); };
  engine.OnProgress = [this](TpFIBScript&, const std::string& message) { ScriptProgress(message); };
}

void THackClass::ScriptError(TpFIBScript& sender, EScriptError& error) {
  ++ErrorCount;
  if (slots_.StatementErrorProc) {
    std::string masked;
    const int32_t answer =
        slots_.StatementErrorProc(MaskPasswordLiterals(error.StatementText, masked).c_str(),
                                  MaskPasswordsOfStatement(error.Message(), error.StatementText).c_str());
    if (answer == 1)
      sender.Stop();
    else if (answer == 2)
      sender.IgnoreNextError = true;
  }
  // A run stopped from outside ends with the error it was told of.
  if (TStopWatchRun::Stopped()) sender.Stop();
}

// A run stopped from outside (a signal the host does not hold): the host is
// told through its error callback instead of running the statement, and the
// run ends, leaving nothing more to commit.
void THackClass::EndStoppedRun(TpFIBScript& sender, TScriptStatement& stmt) {
  stmt.Skip = true;
  sender.ReportError(&stmt, TpFIBScript::StoppedMessage, stmt.Text);
  sender.Stop();
}

void THackClass::BeforeExecuteStatement(TpFIBScript& sender, TScriptStatement& stmt) {
  if (TStopWatchRun::Stopped()) return EndStoppedRun(sender, stmt);
  const std::string progress = StatementProgressText(sender, stmt);
  if (!slots_.BeforeStatementProc) return;
  std::string masked;
  if (slots_.BeforeStatementProc(MaskPasswordLiterals(stmt.Text, masked).c_str(), MaskPasswordLiterals(progress).c_str()))
    stmt.Skip = true;
  // The host may have signalled its own thread (raise) as it answered.
  CountHeldStop();
  if (TStopWatchRun::Stopped()) EndStoppedRun(sender, stmt);
}

void THackClass::AfterExecuteStatement(TpFIBScript& sender, TScriptStatement&, const std::string& source,
                                       bool wasSuccess) {
  if (!slots_.AfterStatementProc) return;
  std::string masked;
  if (slots_.AfterStatementProc(MaskPasswordLiterals(source, masked).c_str(), wasSuccess ? 1 : 0)) sender.Stop();
}

void THackClass::ScriptProgress(const std::string& message) {
  if (slots_.ProgressProc) slots_.ProgressProc(MaskPasswordLiterals(message).c_str());
}

std::string StatementProgressText(const TpFIBScript& engine, const TScriptStatement& stmt) {
  std::string text = ProgressActionText(stmt.Kind);
  if (text.empty()) return text;
  if (stmt.Kind != ssCommit && stmt.Kind != ssRollback) text += " " + stmt.ObjectName + "...";
  if (stmt.Kind == ssConnect || stmt.Kind == ssCreateDatabase) text += " using " + engine.ClientLib + "...";
  if (stmt.Kind == ssConnect) text += ", " + stmt.SecondName;
  return text;
}

}  // namespace quaver
