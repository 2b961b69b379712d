// A script file or script text read by the engine without a database: the
// reader, SET TERM, the classifier, the statement texts and the directives
// all run; statements reach no handler but the SET commands that only
// change the engine's own state, so nothing leaves the process.
#include "engine/script_engine.h"
#include "fuzz/fuzz_input.h"

namespace {

bool RunsInsideTheEngine(quaver::TScriptStatementKind kind) {
  using namespace quaver;
  switch (kind) {
    case ssSetAutoDDL:
    case ssSetStopOnError:
    case ssSetSQLDialect:
    case ssSetNames:
    case ssSetGarbageCollect:
    case ssSetTrParams:
    case ssSetOther:
      return true;
    default:
      return false;
  }
}

void Prepare(quaver::TpFIBScript& engine) {
  engine.OnBeforeExecuteStatement = [](quaver::TpFIBScript& sender, quaver::TScriptStatement& stmt) {
    sender.GetStatementText(true);
    stmt.Skip = !RunsInsideTheEngine(stmt.Kind);
  };
  engine.OnError = [](quaver::TpFIBScript&, quaver::EScriptError&) {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = quaver::fuzz::InputText(data, size);
  {
    quaver::TpFIBScript engine;
    Prepare(engine);
    engine.ExecuteFile(quaver::fuzz::WriteInputFile(text));
  }
  quaver::TpFIBScript engine;
  Prepare(engine);
  engine.ScriptText.SetText(text);
  engine.Execute();
  return 0;
}
