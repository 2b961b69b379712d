// INPUT runs another script file in a nested engine that shares the
// database, the transaction, the query and the OUTPUT file of this one;
// OUTPUT opens the file that the rows of later selects are written to.
#include "engine/my_string_list.h"
#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/paths.h"
#include "platform/os/thread_stack.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Stack a level of INPUT keeps for the statements of its file, and the stack
// the chain goes on on when less is left.
constexpr size_t InputStackReserve = 4 << 20;
constexpr size_t InputOwnStack = 64 << 20;

// The statement text without block comments and without its command word.
std::string CommandRest(const std::string& word, const std::string& text) {
  TRegExpr head("^[\\x01-\\x20]*(?i)" + word + "[\\x01-\\x20]+");
  return Trim(head.Replace(text, "", false));
}

}  // namespace

// Lends the engine's transaction, query and output to a nested engine for
// the length of its run, and takes them back also when the run throws.
class TpFIBScript::TNestedRunGuard {
 public:
  TNestedRunGuard(TpFIBScript& outer, TpFIBScript& inner) : outer_(outer), inner_(inner) { Swap(); }
  ~TNestedRunGuard() { Swap(); }
  TNestedRunGuard(const TNestedRunGuard&) = delete;
  TNestedRunGuard& operator=(const TNestedRunGuard&) = delete;

 private:
  void Swap() {
    std::swap(outer_.transaction_, inner_.transaction_);
    std::swap(outer_.query_, inner_.query_);
    std::swap(outer_.Output, inner_.Output);
    inner_.dataSet_->SetTransaction(inner_.transaction_.get());
    outer_.dataSet_->SetTransaction(outer_.transaction_.get());
  }

  TpFIBScript& outer_;
  TpFIBScript& inner_;
};

void TpFIBScript::ExecuteInput(TScriptStatement& stmt) {
  const std::string text = GetStatementText(true);
  std::string name = CommandRest("INPUT", text);
  if (!name.empty() && (name[0] == '"' || name[0] == '\'')) name = DequoteString(name, name[0]);
  if (name.empty()) {
    ReportError(&stmt, "Invalid file name in input directive!", text);
    return;
  }
  // A file still being read further out would include itself for ever.
  if (!FileExists(name) || IsInputOpen(CanonicalFileName(name))) {
    ReportError(&stmt, "Cannot open file: " + name, text);
    return;
  }
  if (InputDepth() >= MaxInputDepth) {
    ReportError(&stmt, "INPUT files nested deeper than " + std::to_string(MaxInputDepth) + " levels: " + name, text);
    return;
  }
  auto nested = std::make_unique<TpFIBScript>();
  nested->SetDatabase(database_);
  nested->KeepConnection = true;
  nested->Nested = true;
  nested->Parent = this;
  nested->MaxInputDepth = MaxInputDepth;
  // The host's connection stays the host's, also for the file.
  nested->UseCurrentConnect = UseCurrentConnect;
  nested->ReservedWords.AddStrings(ReservedWords);
  nested->OnBeforeExecuteStatement = OnBeforeExecuteStatement;
  nested->OnAfterExecuteStatement = OnAfterExecuteStatement;
  nested->OnError = OnError;
  nested->AfterCommit = AfterCommit;
  nested->OnProgress = OnProgress;
  {
    TNestedRunGuard shared(*this, *nested);
    // Each level of INPUT nests a run: a deep chain goes on on a fresh
    // stack of the same thread rather than overflow the one it came in on.
    RunWithStackReserve(InputStackReserve, InputOwnStack, [&] { nested->ExecuteFile(name); });
  }
  if (nested->ErrorCount > 0 && AbortOnError) AbortRun();
}

bool TpFIBScript::IsInputOpen(const std::string& canonicalName) const {
  for (const TpFIBScript* engine = this; engine; engine = engine->Parent)
    if (engine->readingFile_ && engine->runningFile_ == canonicalName) return true;
  return false;
}

int TpFIBScript::InputDepth() const {
  int depth = 0;
  for (const TpFIBScript* engine = Parent; engine; engine = engine->Parent) ++depth;
  return depth;
}

void TpFIBScript::ExecuteOutput(TScriptStatement& stmt) {
  const std::string text = CommandRest("OUTPUT", GetStatementText(true));
  TMyStringList list;
  list.SetQuotedCommaText(text);
  if (list.Count() == 0) {
    const bool closed = CloseOutput(&stmt, text);
    Output.Reset();
    FireAfterExecute(stmt, text, closed);
    return;
  }
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  TOutputOptions options;
  std::string error;
  if (!ParseOutputOptions(items, options, error)) {
    ReportError(&stmt, error, "");
    return;
  }
  const bool closed = CloseOutput(&stmt, text);
  Output.Options = options;
  try {
    Output.Open();
  } catch (const std::exception& e) {
    // Rows meant for the file must not vanish unnoticed.
    ReportError(&stmt, ErrorMessage(e), text);
    FireAfterExecute(stmt, text, false);
    return;
  }
  FireAfterExecute(stmt, text, closed);
}

bool TpFIBScript::CloseOutput(TScriptStatement* stmt, const std::string& text) {
  try {
    Output.Close();
    return true;
  } catch (const std::exception& e) {
    // The file's last rows may not have reached it.
    ReportError(stmt, ErrorMessage(e), text);
    return false;
  }
}

TIdentifierRules TpFIBScript::OutputRules() const {
  TIdentifierRules rules;
  rules.KeyWords = &ReservedWords;
  if (Output.IsOpen() && database_ && database_->Connected()) rules.ServerDialect = database_->DBSQLDialect();
  return rules;
}

void TpFIBScript::FetchRows() {
  Output.BeginStatement();
  const TIdentifierRules rules = OutputRules();
  while (!dataSet_->Eof()) {
    Output.WriteRow(*dataSet_, rules);
    dataSet_->Next();
  }
  Output.EndStatement();
}

}  // namespace quaver
