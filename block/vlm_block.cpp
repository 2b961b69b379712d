#include "block/vlm_block.h"

#include <algorithm>

#include "block/block_error.h"
#include "block/parse_context.h"
#include "block/parse_entry.h"
#include "platform/fib/stop_watch.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Every statement runs with "." as the decimal separator; the caller's comes
// back however the statement ends.
class TDecimalSeparatorGuard {
 public:
  TDecimalSeparatorGuard() : saved_(FormatSettings.DecimalSeparator) { FormatSettings.DecimalSeparator = '.'; }
  ~TDecimalSeparatorGuard() { FormatSettings.DecimalSeparator = saved_; }
  TDecimalSeparatorGuard(const TDecimalSeparatorGuard&) = delete;
  TDecimalSeparatorGuard& operator=(const TDecimalSeparatorGuard&) = delete;

 private:
  char saved_;
};

bool HasParseErrors(const TParseContext* context) { return !context || context->Errors.ErrorCount() > 0; }

}  // namespace

TVLMBlock::TVLMBlock() { connections_.SetBlock(this); }

TVLMBlock::~TVLMBlock() {
  // Parameters and statements refer into the parse result; owned objects
  // may refer to anything, so they go last.
  inputVars_.clear();
  outputVars_.clear();
  context_.reset();
  FreeCursors();
  datasets_.Clear();
  connections_.Clear();
  FreeOwnedObjects();
}

void TVLMBlock::SetText(const std::string& text) {
  text_ = text;
  state_ = bsNotPrepared;
}

void TVLMBlock::Parse() {
  context_ = ParseBlock(text_, dialect_, svUnknown);
  // What a stop left of the parse is not the block.
  if (context_->Stopped) {
    context_.reset();
    throw EVLMBlockError(StoppedMessage);
  }
}

void TVLMBlock::Prepare() {
  Unprepare();
  Parse();
  if (HasParseErrors(context_.get())) return;
  connections_.AddDefaultConnection();
  InitVariables();
  context_->Statements.ResolveTexts(text_);
  MapStatements();
  pc_ = context_->Statements.Items(0);
  state_ = bsPrepared;
}

// The links between statements never change after parsing: each one's
// structural successor and the end of what it encloses are looked up once.
void TVLMBlock::MapStatements() {
  const TVLMProcStatements& list = context_->Statements;
  successors_ = list.Successors();
  extents_.assign(static_cast<size_t>(list.Count()), list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    if (const TVLMProcStatement* next = list.NextSibling(list.Items(i))) extents_[static_cast<size_t>(i)] = list.IndexOf(next);
  }
}

void TVLMBlock::InitVariables() {
  for (int i = 0; i < context_->Vars.Count(); ++i) context_->Vars.Items(i)->InitValue(this);
}

// What a run leaves: its error and exit state, arguments, connections and
// owned objects.
void TVLMBlock::ClearRunState() {
  errorPending_ = false;
  exitPending_ = false;
  arguments_.Clear();
  ClearDatasets();
  connections_.Clear();
  FreeOwnedObjects();
  pc_ = nullptr;
  lastRun_ = nullptr;
}

void TVLMBlock::Unprepare() {
  ClearRunState();
  FreeCursors();
  successors_.clear();
  extents_.clear();
  inputVars_.clear();
  outputVars_.clear();
  parametersBuilt_ = false;
  context_.reset();
  state_ = bsNotPrepared;
}

void TVLMBlock::Reprepare() { Prepare(); }

void TVLMBlock::Reset() {
  ClearRunState();
  errors_.Clear();
  if (HasParseErrors(context_.get())) {
    // Nothing parsed, nothing to run.
    state_ = bsNotPrepared;
    return;
  }
  for (int i = 0; i < context_->Vars.Count(); ++i) context_->Vars.Items(i)->Clear(false);
  InitVariables();
  for (int i = 0; i < context_->Statements.Count(); ++i) {
    TVLMProcStatement* stmt = context_->Statements.Items(i);
    stmt->LoopPosition = 0;
    stmt->KeptQuery.reset();
    if (stmt->Kind == skForTo) stmt->DatasetName.clear();
  }
  connections_.AddDefaultConnection();
  pc_ = context_->Statements.Items(0);
  state_ = bsPrepared;
}

void TVLMBlock::Execute() {
  errorPending_ = false;
  state_ = bsRunning;
  stopRequested_ = false;
  stopMark_ = TStopMark();
  const TCurrentWork current(stopMark_);
  lastRun_ = nullptr;
  struct TRunEnd {
    ~TRunEnd() {
      block.state_ = bsNotPrepared;
      block.pc_ = nullptr;
      block.current_ = nullptr;
    }
    TVLMBlock& block;
  } runEnd{*this};
  while (pc_) {
    if (stopMark_.StopCame()) return EndStopped(pc_);
    ExecuteStatement(pc_);
  }
}

// Nothing of the block may keep a stopped run going, an EXCEPT part least.
void TVLMBlock::EndStopped(TVLMProcStatement* stmt) {
  errorPending_ = true;
  RecordError(EVLMBlockError(stmt, StoppedMessage, StatementText(stmt)), stmt, false);
}

void TVLMBlock::RaiseIfStopped() const {
  if (StopCame()) throw EVLMBlockError(StoppedMessage);
}

void TVLMBlock::Stop() {
  if (pc_ && pc_->Kind == skExecuteBlock)
    for (TNestedBlock& nested : pc_->NestedBlocks)
      if (nested.Block) nested.Block->Stop();
  stopRequested_ = true;
}

void TVLMBlock::Progress(const std::string& message) {
  if (OnProgress) OnProgress(*this, message);
}

std::string TVLMBlock::StatementText(const TVLMProcStatement* stmt) const {
  if (!stmt) return {};
  const auto size = static_cast<int64_t>(text_.size());
  const int64_t from = std::clamp<int64_t>(stmt->SourceStart - 1, 0, size);
  const int64_t to = std::clamp<int64_t>(stmt->SourceEnd, from, size);
  return text_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

std::string TVLMBlock::ErrorStatementText(const TVLMProcStatement* stmt) const {
  if (!stmt) return {};
  if (stmt != failedCall_) return stmt->KindText();
  std::string text = Trim(StatementText(stmt));
  if (text.ends_with(';')) text = TrimRight(text.substr(0, text.size() - 1));
  return text;
}

void TVLMBlock::RemoveOwnedObject(const void* object) {
  std::erase_if(owned_, [object](const TOwnedObject& o) { return o.Object == object; });
}

bool TVLMBlock::OwnsObject(const void* object) const {
  return std::any_of(owned_.begin(), owned_.end(), [object](const TOwnedObject& o) { return o.Object == object; });
}

void TVLMBlock::FreeOwnedObjects() {
  while (!owned_.empty()) {
    const TOwnedObject last = owned_.back();
    owned_.pop_back();
    last.Free(last.Object);
  }
}

void TVLMBlock::RecordError(const Exception& e, TVLMProcStatement* stmt, bool dontRaise) {
  const auto* blockError = dynamic_cast<const EVLMBlockError*>(&e);
  errors_.Add(std::make_unique<TVLMBlockError>(e, stmt, blockError ? blockError->ExceptionName : ""));
  pc_ = nullptr;
  state_ = bsNotPrepared;
  if (OnError) OnError(*this, stmt, e, dontRaise);
}

void TVLMBlock::ExecuteStatement(TVLMProcStatement* stmt) {
  TDecimalSeparatorGuard separator;
  current_ = stmt;
  failedCall_ = nullptr;
  try {
    Dispatch(stmt);
  } catch (const Exception& e) {
    // A failure once a stop came is the stop's doing (a server call it
    // cancelled, a wait it ended): the run ends as stopped.
    if (StopCame())
      EndStopped(stmt);
    else
      RouteError(e, stmt);
  } catch (const std::exception& e) {
    // Running out of memory is an error of the block like any other.
    if (!IsOutOfMemory(e)) throw;
    RouteError(EOutOfMemory(ErrorMessage(e)), stmt);
  }
  lastRun_ = stmt;
  current_ = nullptr;
}

void TVLMBlock::Dispatch(TVLMProcStatement* stmt) {
  switch (stmt->Kind) {
    case skAssign: return ExecAssign(stmt);
    case skException: return ExecException(stmt);
    case skExit: return ExecExit(stmt);
    case skIf:
    case skWhile: return ExecCondition(stmt);
    case skSuspend: return ExecSuspend(stmt);
    case skBreak:
    case skContinue: return ExecJump(stmt);
    case skFunctionCall: return ExecFunctionCall(stmt);
    case skExecuteBlock: return ExecuteNestedBlock(stmt);
    case skForTo: return ExecForTo(stmt);
    case skForEach: return ExecForEach(stmt);
    case skTryFinally:
    case skTryExcept: return ExecTry(stmt);
    case skRaise: return ExecRaise(stmt);
    case skTryMarker: return ExecMarker(stmt);
    case skCloseDataset: return ExecCloseDataset(stmt);
    // Events and cursor reads change no block data here.
    case skSkip:
    case skCreateDataset:
    case sk8:
    case skFetchCursor:
    case skCloseCursor: return PassOver(stmt);
    default: return DispatchReachingOut(stmt);
  }
}

// A stop that came ends the run before a statement that sends SQL or ends
// a transaction: the run's loop finds the mark set and the statement unrun.
// A built-in call asks as it is called.
void TVLMBlock::DispatchReachingOut(TVLMProcStatement* stmt) {
  if (stopMark_.StopCame()) return;
  switch (stmt->Kind) {
    case skInsert:
    case skUpdate:
    case skDelete:
    case skUpdateOrInsert:
    case skMerge: return ExecDml(stmt);
    case skSelect:
    case skWith: return ExecSelect(stmt);
    case skForSelect:
    case skForExecuteStatement: return ExecSelectLoop(stmt);
    case skExecuteProcedure: return ExecExecuteProcedure(stmt);
    case skExecuteStatement: return ExecExecuteStatement(stmt);
    case skSavepoint:
    case skReleaseSavepoint: return ExecSavepoint(stmt);
    case skRollback: return stmt->Name.empty() ? ExecRollback(stmt) : ExecSavepoint(stmt);
    case skCommit: return ExecCommit(stmt);
    case skCreateConnection: return ExecCreateConnection(stmt);
    case skUseConnection: return ExecUseConnection(stmt);
    case skCloseConnection: return ExecCloseConnection(stmt);
    case skCreateDatabase: return ExecCreateDatabase(stmt);
    case skDropDatabase: return ExecDropDatabase(stmt);
    case skExport: return ExecExport(stmt);
    case skOpenCursor: return ExecOpenCursor(stmt);
    default: Unsupported(stmt, StatementKindKeyword(stmt->Kind));
  }
}

void TVLMBlock::PassOver(TVLMProcStatement* stmt) { pc_ = NextStatement(stmt); }

void TVLMBlock::Unsupported(TVLMProcStatement* stmt, const std::string& what) {
  throw EVLMBlockError(stmt, "Statement not supported in client blocks: " + what, StatementText(stmt));
}

TVLMProcStatement* TVLMBlock::Successor(const TVLMProcStatement* stmt) const {
  const int index = context_->Statements.IndexOf(stmt);
  return index < 0 ? nullptr : successors_[static_cast<size_t>(index)];
}

// A loop with an empty body that counts (FOR ... TO, FOREACH) runs to its
// end on its own; any other ends.
TVLMProcStatement* TVLMBlock::NextStatement(TVLMProcStatement* stmt) {
  if (stopRequested_) return nullptr;
  switch (stmt->Kind) {
    case skException:
    case skExit:
    case skWhen:
    case skCase:
    case skLabel:
    case skTryMarker:
    case skNone:
      return nullptr;
    case skIf:
      if (stmt->Active) return stmt->FirstOfBody ? stmt->FirstOfBody : Successor(stmt);
      return stmt->FirstOfElse ? stmt->FirstOfElse : Successor(stmt);
    default:
      break;
  }
  if (!IsLoopKind(stmt->Kind) || !stmt->Active) return Successor(stmt);
  if (stmt->FirstOfBody) return stmt->FirstOfBody;
  return stmt->Kind == skForTo || stmt->Kind == skForEach ? stmt : Successor(stmt);
}

bool TVLMBlock::IsInside(const TVLMProcStatement* stmt, const TVLMProcStatement* compound) const {
  const int at = context_->Statements.IndexOf(stmt);
  const int start = context_->Statements.IndexOf(compound);
  return at >= 0 && start >= 0 && at >= start && at < extents_[static_cast<size_t>(start)];
}

const std::vector<TVar*>& TVLMBlock::InputVars() {
  if (!parametersBuilt_ && context_) {
    for (int i = 0; i < context_->Vars.Count(); ++i) {
      TVar* var = context_->Vars.Items(i);
      if (var->VarKind == vkInput) inputVars_.push_back(var);
      if (var->VarKind == vkOutput) outputVars_.push_back(var);
    }
    parametersBuilt_ = true;
  }
  return inputVars_;
}

const std::vector<TVar*>& TVLMBlock::OutputVars() {
  InputVars();
  return outputVars_;
}

}  // namespace quaver
