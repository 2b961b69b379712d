// EXECUTE VLMBLOCK: the engine hands the statement's text to a client block,
// lends it the engine's database and transaction, and turns what the block
// reports into script errors, OUTPUT rows and progress messages.
#include "engine/client_block.h"
#include "engine/script_engine.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"

namespace quaver {

void TpFIBScript::ExecuteClientBlock(TScriptStatement& stmt) {
  std::unique_ptr<TClientBlock> block = MakeClientBlock();
  if (!block) return ExecuteUnsupported(stmt);
  bool succeeded = true;
  block->OnError = [this, &stmt, &succeeded](const Exception& e, const std::string& statementText, bool dontRaise) {
    if (dontRaise) return;
    succeeded = false;
    BlockError(stmt, e, statementText);
  };
  block->OnSuspend = [this, &block] { WriteBlockOutput(*block); };
  block->OnProgress = [this](const std::string& message) { BlockProgress(message); };
  block->ShellTimeout = ShellTimeout;
  const std::string text = GetStatementText(false);
  block->SetText(text);
  bool ran = false;
  try {
    block->Prepare();
    const std::string parseError = block->FirstParserError();
    if (!parseError.empty()) {
      succeeded = false;
      ReportError(&stmt, parseError, text);
    } else if (block->IsPrepared()) {
      block->LendDefaultConnection(database_, transaction_.get());
      ran = true;
      block->Execute();
    }
  } catch (const std::exception& e) {
    succeeded = false;
    ReportStatementFailure(stmt, e, text, false);
  }
  // The engine's database and transaction stay the engine's.
  block->LendDefaultConnection(nullptr, nullptr);
  Output.EndBlock(ran);
  FireAfterExecute(stmt, block->Text(), succeeded);
}

void TpFIBScript::BlockError(TScriptStatement& stmt, const Exception& e, const std::string& statementText) {
  ReportStatementFailure(stmt, e, statementText, false);
}

void TpFIBScript::WriteBlockOutput(TClientBlock& block) {
  if (Output.IsOpen()) Output.WriteBlockRow(block.OutputColumns(), OutputRules());
}

void TpFIBScript::BlockProgress(const std::string& message) {
  if (OnProgress) OnProgress(*this, message);
}

}  // namespace quaver
