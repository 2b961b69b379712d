#include "engine/script_engine.h"

#include <chrono>

#include "engine/handle_stream64.h"
#include "engine/protected_script.h"
#include "engine/script_text.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/query.h"
#include "platform/fib/stop_watch.h"
#include "platform/fib/transaction.h"
#include "platform/os/paths.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

int64_t TickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Clears a flag when the scope ends, also by an exception.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TpFIBScript::TpFIBScript()
    : transaction_(std::make_unique<TFIBTransaction>()),
      query_(std::make_unique<TFIBQuery>()),
      dataSet_(std::make_unique<TpFIBDataSet>()) {
  query_->SetTransaction(transaction_.get());
  query_->ParamCheck = false;
  query_->GoToFirstRecordOnExecute = false;
  dataSet_->SetTransaction(transaction_.get());
  ReservedWords.SetSorted(true);
  ReservedWords.Duplicates = TDuplicates::dupIgnore;
}

// The dataset and the queries go before the transaction they run on.
TpFIBScript::~TpFIBScript() {
  preparedInsert_.Drop();
  dataSet_.reset();
  query_.reset();
}

void TpFIBScript::SetDatabase(TpFIBDatabase* value) {
  preparedInsert_.Drop();
  database_ = value;
  if (transaction_->Active()) transaction_->Rollback();
  transaction_->SetDefaultDatabase(value);
  query_->SetDatabase(value);
  query_->SetTransaction(transaction_.get());
  dataSet_->SetDatabase(value);
  dataSet_->SetTransaction(transaction_.get());
  if (value && value->Connected()) CheckVersionHistoryTable();
}

void TpFIBScript::Execute() { ExecuteScript(std::make_unique<TTextScriptSource>(ScriptText.Text())); }

void TpFIBScript::ExecuteFile(const std::string& fileName) {
  TFlagGuard readingFile(readingFile_);
  const std::string dir = Trim(ExcludeTrailingPathDelimiter(ExtractFilePath(fileName)));
  if (!dir.empty()) ScriptDirectory = dir;
  if (!FileExists(fileName)) {
    ReportError(nullptr, "Cannot open file: " + fileName, "");
    return;
  }
  runningFile_ = CanonicalFileName(fileName);
  std::unique_ptr<TFileStream64> file;
  // The open of a FIFO waits in steps, and a file without end (a device,
  // a FIFO whose writer never stops) is read in chunks: each asks.
  readMark_ = TStopMark();
  const auto stopIfCame = [this] {
    if (readMark_.StopCame() || TStopWatchRun::Stopped()) throw Exception(StoppedMessage);
  };
  try {
    file = std::make_unique<TFileStream64>(fileName, fmOpenRead | fmShareDenyWrite, 0666, stopIfCame);
  } catch (const Exception& e) {
    ReportError(nullptr, e.Message(), "");
    return;
  }
  ExecuteScript(std::make_unique<TProtectedScriptSource>(
                    *file, KeyBlock, ScriptPassword,
                    [this](const std::string& message) { ReportError(nullptr, message, "", 0, true); }),
                stopIfCame);
}

void TpFIBScript::ExecuteScript(std::unique_ptr<TScriptSource> source, std::function<void()> eachChunk) {
  if (running_) return;
  Statements.Clear();
  KeyBlock.clear();
  Directives.Clear();
  if (!Reader.Start(std::move(source), std::move(eachChunk))) return;
  kind_ = ssOtherStatement;
  statementStart_ = 0;
  ExecutedSinceCommit = 0;
  const int64_t started = TickCount();
  running_ = true;
  try {
    ReadingLoop();
  } catch (...) {
    ElapsedTime = TickCount() - started;
    FinishRun();
    throw;
  }
  ElapsedTime = TickCount() - started;
  FinishRun();
}

void TpFIBScript::FinishRun() {
  preparedInsert_.Drop();
  Reader.Finish();
  BlobFile.Close();
  if (!Nested) CloseOutput(nullptr, "");
  Reader.Terminator.assign(1, ';');
  ExecutionEnabled = true;
  if (AfterScriptExecuted) AfterScriptExecuted(*this);
  if (!running_) return;
  running_ = false;
  if (!UseCurrentConnect && database_ && !KeepConnection) CloseConnection();
}

void TpFIBScript::ReadingLoop() {
  Reader.TokenType = ttNone;
  while (Reader.TokenType != ttEnd && running_) {
    Reader.NextToken();
    if (Reader.TokenType == ttWord) {
      statementStart_ = Reader.Position - Reader.TokenLength();
      Reader.NulInQuotes = false;
      Reader.InStatement = true;
      ClassifyStatement();
      Reader.InStatement = false;
    } else if (Reader.TokenType == ttDirective) {
      ReadDirectiveStatement();
    }
  }
  if (Reader.Unclosed) ReportUnreadable(nullptr);
}

// The end of the script cut a string, name, comment or directive short, or
// a string or name holds a NUL byte: what it holds is not what the author
// meant, so it is reported, not run.
void TpFIBScript::ReportUnreadable(TScriptStatement* stmt) {
  const std::string message = Reader.Unclosed
                                  ? "Unterminated " + std::string(Reader.Unclosed) + " at the end of the script"
                                  : std::string("NUL character inside a string or quoted name");
  Reader.Unclosed = nullptr;
  Reader.NulInQuotes = false;
  ReportError(stmt, message, stmt ? Trim(GetStatementText(true)) : "");
}

void TpFIBScript::ReadDirectiveStatement() {
  const int64_t start = Reader.Position - Reader.TokenLength();
  const int index = Statements.Add(ssDirective, start, Reader.Line, "", Reader.Position);
  EvaluateDirective(Statements[index], Reader.Accumulator);
  if (readingFile_) Statements.Delete(index);
  kind_ = ssOtherStatement;
  Reader.ClearAccumulator();
}

void TpFIBScript::CollectStatement() {
  while (Reader.TokenType != ttTerminator && Reader.TokenType != ttEnd) Reader.NextToken();
  AddAndExecute(Reader.Position - Reader.TokenLength());
}

void TpFIBScript::AddAndExecute(int64_t endPos) {
  const int index = Statements.Add(kind_, statementStart_, Reader.Line, objectName_, endPos);
  if (kind_ == ssCreateException) Statements[index].SecondName = secondName_;
  kind_ = ssOtherStatement;
  if (Reader.Unclosed || Reader.NulInQuotes)
    ReportUnreadable(&Statements[index]);
  else
    ExecuteStatement(index);
  if (readingFile_) Statements.Delete(index);
  Reader.ClearAccumulator();
}

bool TpFIBScript::ReadHeaderOnlyTriggerChange() {
  Reader.NextToken();
  if (!Reader.TokenIs("INACTIVE") && !Reader.TokenIs("ACTIVE") && !Reader.TokenIs("POSITION")) return false;
  for (;;) {
    Reader.NextToken();
    if (Reader.TokenType == ttEnd || Reader.TokenText == ";" || Reader.TokenText == Reader.Terminator) return true;
    if (Reader.TokenIs("AS")) return false;
  }
}

void TpFIBScript::CollectBodyStatement() {
  const TScriptStatementKind kind = kind_;
  Reader.Depth = 0;
  Reader.AsCount = 0;
  if ((kind == ssExecuteBlock || kind == ssExecuteVLMBlock) && Reader.TokenIs("AS")) Reader.AsCount = 1;
  struct TKeepTerminator {
    explicit TKeepTerminator(TScriptReader& r) : reader(r) { reader.KeepTerminator = true; }
    ~TKeepTerminator() { reader.KeepTerminator = false; }
    TScriptReader& reader;
  } keep(Reader);
  const bool headerOnly = kind == ssAlterTrigger && ReadHeaderOnlyTriggerChange();
  if (!headerOnly) {
    while (Reader.Depth != 1 && Reader.TokenType != ttEnd) Reader.NextToken();
    if (Reader.TokenType == ttEnd) {
      // An unfinished body is neither added nor executed, but the host hears
      // that the rest of the script went into it.
      kind_ = ssOtherStatement;
      Reader.Unclosed = nullptr;
      ReportError(nullptr, "Unexpected end of the script inside a body without BEGIN", "");
      Reader.ClearAccumulator();
      return;
    }
    if (Reader.AsCount > 0) {
      while (Reader.Depth > 0 && Reader.TokenType != ttEnd) {
        Reader.NextToken();
        if (Reader.TokenType == ttWord &&
            (Reader.TokenIs("CASE") || (kind == ssExecuteVLMBlock && Reader.TokenIs("TRY"))))
          ++Reader.Depth;
      }
    }
    while (Reader.TokenType != ttTerminator && Reader.TokenType != ttEnd) Reader.NextToken();
  }
  AddAndExecute(Reader.Position - static_cast<int64_t>(Reader.Terminator.size()));
}

void TpFIBScript::ExecuteStatement(int index) {
  // The parameter mark belongs to this statement alone, also when it is
  // suppressed, batched or skipped.
  struct TParamsGuard {
    ~TParamsGuard() { reader.HasParams = false; }
    TScriptReader& reader;
  } params{Reader};
  LastErrorMessage.clear();
  LastErrorCode = 0;
  LastErrorSQLCode = 0;
  LastErrorGDSCode = 0;
  if (index < 0 || index >= Statements.Count() || !ExecutionEnabled) return;
  TScriptStatement& stmt = Statements[index];
  if (BatchMode && stmt.Kind != ssBatchExecute) {
    BatchList.Add(Trim(GetStatementText(false)));
    return;
  }
  // The text goes with its memory: a statement may be large, and it stays
  // in the list while it runs.
  struct TTextGuard {
    ~TTextGuard() { engine.ReturnStatementText(stmt); }
    TpFIBScript& engine;
    TScriptStatement& stmt;
  };
  // The statement's work begins before the host is asked about it: a stop
  // that comes after the host chose to go on ends what the statement waits
  // for (INPUT of a FIFO, a block) however soon after it comes; one that
  // came before is the host's to act on.
  CountHeldStop();
  const TStopMark work;
  readMark_ = work;
  {
    TTextGuard guard{*this, stmt};
    LendStatementText(stmt);
    if (OnBeforeExecuteStatement) OnBeforeExecuteStatement(*this, stmt);
  }
  if (stmt.Skip) return;
  // Only a run of INSERT statements keeps its prepared statement: anything
  // else may change what it was prepared for.
  if (stmt.Kind != ssInsert && stmt.Kind != ssReinsert) preparedInsert_.Drop();
  {
    const TCurrentWork current(work);
    RunStatementHandler(stmt);
  }
  // The host has answered for the statement: reading on asks afresh.
  readMark_ = TStopMark();
}

void TpFIBScript::HandleScriptError(EScriptError& error, bool force) {
  LastErrorMessage = error.Message();
  LastErrorCode = error.ErrorCode;
  LastErrorSQLCode = error.SQLCode;
  LastErrorGDSCode = error.GDSCode;
  ++ErrorCount;
  error.FromFile = readingFile_;
  if (OnError) OnError(*this, error);
  if (IgnoreNextError) {
    IgnoreNextError = false;
    return;
  }
  if (!force && !AbortOnError) return;
  error.Aborted = true;
  AbortRun();
}

void TpFIBScript::AbortRun() {
  if (running_) {
    running_ = false;
    if (!UseCurrentConnect) CloseConnection();
  }
  if (RollbackOnAbort && transaction_->Active()) transaction_->Rollback();
}

bool TpFIBScript::ReportError(TScriptStatement* stmt, const std::string& message, const std::string& text, int code,
                              bool force) {
  EScriptError error(stmt, message, text, code);
  HandleScriptError(error, force);
  return error.Aborted;
}

void TpFIBScript::FireAfterExecute(TScriptStatement& stmt, const std::string& source, bool wasSuccess) {
  if (OnAfterExecuteStatement) OnAfterExecuteStatement(*this, stmt, source, wasSuccess);
}

void TpFIBScript::CloseConnection() {
  if (!database_ || !database_->Connected()) return;
  try {
    database_->Close();
  } catch (const Exception&) {
    // The attachment is released whatever the server answered.
  }
  if (!database_->Connected()) return;
  // An attachment the server has ended cannot roll back the transaction
  // still open on it, and that kept it attached: the transaction goes, and
  // the engine works on with a fresh one.
  ReplaceTransaction();
  try {
    database_->Close();
  } catch (const Exception&) {
    // Detached all the same.
  }
}

void TpFIBScript::ReplaceTransaction() {
  auto fresh = std::make_unique<TFIBTransaction>();
  fresh->TRParams.Assign(transaction_->TRParams);
  fresh->SetDefaultDatabase(database_);
  std::swap(fresh, transaction_);
  fresh.reset();
  query_->SetTransaction(transaction_.get());
  dataSet_->SetTransaction(transaction_.get());
}

std::string TpFIBScript::GetStatementText(bool strip) const {
  // Lent, the text has no comment and has its blank.
  if (lentText_) return strip ? *lentText_ : lentText_->substr(0, lentText_->size() - 1);
  if (!strip) return Reader.Accumulator;
  return StripComments(Reader.Accumulator, false) + " ";
}

void TpFIBScript::LendStatementText(TScriptStatement& stmt) {
  std::string& read = Reader.Accumulator;
  if (HoldsComments(read, false) || read.capacity() == read.size()) {
    stmt.Text = GetStatementText(true);
    return;
  }
  stmt.Text.swap(read);
  stmt.Text += ' ';
  lentText_ = &stmt.Text;
}

void TpFIBScript::ReturnStatementText(TScriptStatement& stmt) {
  if (lentText_) {
    stmt.Text.pop_back();
    Reader.Accumulator.swap(stmt.Text);
    lentText_ = nullptr;
  }
  std::string().swap(stmt.Text);
}

void TpFIBScript::EnsureTransaction() {
  TFIBTransaction* transaction = query_->Transaction();
  if (transaction->Active()) return;
  if (trParamsPending_) ApplyTrParams();
  transaction->StartTransaction();
}

}  // namespace quaver
