// THackClass: the adapter between the engine's events and the host's
// callbacks. It builds the progress text of each statement, hides password
// literals, and applies each answer to the engine that raised the event.
#pragma once

#include <cstdint>
#include <string>

#include "engine/quaver.h"
#include "engine/script_engine.h"

namespace quaver {

// The host's callbacks of the current run; a missing one passes nothing on.
struct TCallbackSlots {
  TConnectErrorCallback ConnectErrorProc = nullptr;
  TStatementErrorCallback StatementErrorProc = nullptr;
  TBeforeStatementCallback BeforeStatementProc = nullptr;
  TAfterStatementCallback AfterStatementProc = nullptr;
  TProgressCallback ProgressProc = nullptr;
};

class THackClass {
 public:
  explicit THackClass(const TCallbackSlots& slots) : slots_(slots) {}

  // Assigns the four handlers to the engine's events.
  void Hook(TpFIBScript& engine);

  void ScriptError(TpFIBScript& sender, EScriptError& error);
  void BeforeExecuteStatement(TpFIBScript& sender, TScriptStatement& stmt);
  void AfterExecuteStatement(TpFIBScript& sender, TScriptStatement& stmt, const std::string& source,
                             bool wasSuccess);
  void ScriptProgress(const std::string& message);

  int32_t ErrorCount = 0;

 private:
  void EndStoppedRun(TpFIBScript& sender, TScriptStatement& stmt);

  const TCallbackSlots& slots_;
};

// "Creating table T...", "Connecting to: 'db'... using fbclient.dll..., ".
std::string StatementProgressText(const TpFIBScript& engine, const TScriptStatement& stmt);

}  // namespace quaver
