// TVLMBlock: the interpreter of the block language, one object per block
// text. A caller sets Text, calls Prepare (which parses it), lends the
// DEFAULT connection a database and transaction, and calls Execute, which
// runs the parsed statements one at a time under a program counter. The
// events tell the caller about errors, SUSPEND rows and progress messages.
//
// The member functions live in one file per concern: lifecycle, dispatch
// and the choice of the next statement in vlm_block.cpp, control flow and
// error routing in control_flow.cpp, parameters and nested blocks in
// nested_blocks.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "block/block_connections.h"
#include "block/block_datasets.h"
#include "block/sql_cursor.h"
#include "block/block_error_list.h"
#include "block/evaluator.h"
#include "block/var_item.h"
#include "platform/fib/stop_watch.h"

namespace quaver {

class Exception;
class TParseContext;
class TVar;
class TVLMBlock;
class TVLMBlockConnectionQuery;
class TVLMProcStatement;

using TVLMBlockErrorEvent =
    std::function<void(TVLMBlock& sender, TVLMProcStatement* stmt, const Exception& e, bool dontRaise)>;
using TVLMBlockProgressEvent = std::function<void(TVLMBlock& sender, const std::string& message)>;
using TVLMBlockNotifyEvent = std::function<void(TVLMBlock& sender)>;

// How deep blocks may run blocks before the innermost call fails.
inline constexpr int DefaultMaxNestingDepth = 64;

enum TVLMBlockState : uint8_t { bsNotPrepared = 0, bsPrepared = 1, bsRunning = 3 };

class TVLMBlock : public TBlockRuntime {
 public:
  TVLMBlock();
  ~TVLMBlock() override;
  TVLMBlock(const TVLMBlock&) = delete;
  TVLMBlock& operator=(const TVLMBlock&) = delete;

  // Published properties and events.
  const std::string& Text() const { return text_; }
  // Stores the text; the block is not prepared until Prepare.
  void SetText(const std::string& text);
  std::string LastStatementText;
  const TVLMBlockError* LastError() const { return errors_.Last(); }
  TVLMBlockNotifyEvent OnSuspend;
  TVLMBlockErrorEvent OnError;
  TVLMBlockProgressEvent OnProgress;
  // Nested blocks deeper than this fail; nested blocks inherit it.
  int MaxNestingDepth = DefaultMaxNestingDepth;
  int NestingDepth = 0;  // 0 for a block nobody's block runs
  // Milliseconds a child process that a built-in runs is waited for;
  // negative: no limit. Nested and callback blocks inherit it.
  int ShellTimeout = 3600 * 1000;

  // Lifecycle.
  void Parse();
  // Parses; on parser errors the block stays unprepared and the errors wait
  // in ParseResult(). Nothing is raised for them. A stop of the work the
  // block is part of ends a long parse with StoppedMessage raised.
  void Prepare();
  void Unprepare();
  void Reprepare();
  // Readies a prepared block for another run without parsing again. A block
  // whose text did not parse stays unprepared with nothing to run.
  void Reset();
  // Runs from the program counter until it is empty. Errors no EXCEPT part
  // takes are recorded and end the run; exceptions that are no Exception,
  // and one raised by an OnError handler, leave Execute.
  void Execute();
  // Requests the end of the run after the running statement.
  void Stop();
  // True once a stop signal came while the run was under way (see
  // TStopMark): the run then ends with StoppedMessage before its next
  // statement, past every EXCEPT and FINALLY part. A built-in that waits
  // ends its wait on it. The run is its thread's current work: a block
  // run inside it (a callback, a handler) is part of it.
  bool StopCame() const { return stopMark_.StopCame(); }
  static constexpr const char* StoppedMessage = "The block was stopped by a signal";
  // Raises StoppedMessage once a stop came: what a built-in waits for or
  // works through at length asks it as it goes, between bounded steps.
  void RaiseIfStopped() const;
  void Progress(const std::string& message);

  bool IsPrepared() const { return state_ == bsPrepared; }
  uint8_t State() const { return state_; }
  TParseContext* ParseResult() const { return context_.get(); }
  const TVLMBlockErrorList& Errors() const { return errors_; }
  bool ErrorPending() const { return errorPending_; }

  TVLMBlockConnections& Connections() { return connections_; }
  TVLMBlockConnection* DefaultConnection() const { return connections_.DefaultConnection(); }
  TVLMBlockConnection* CurrentConnection() const { return connections_.CurrentConnection(); }

  // Workers of the connection built-ins (connection_workers.cpp). A value
  // that is no handle of a connection of this block is refused.
  TVLMBlockConnection& ConnectionByHandle(const Variant& handle);
  Variant GetDefaultConnection();
  Variant CreateConnection(const Variant& connectionType, const Variant& params);
  Variant CloneConnection(const Variant& handle);
  // 0 when the connection was closed and freed, 1 when it stays (DEFAULT).
  Variant CloseConnection(const Variant& handle);
  // Answers the handle made current.
  Variant UseConnection(const Variant& handle);
  Variant GetConnectionProp(const Variant& handle, const Variant& name);
  Variant SetConnectionProp(const Variant& handle, const Variant& name, const Variant& value);
  Variant GetUserDBConnection();

  // Datasets filled by AS DATASET; cleared by Reset and Unprepare.
  TVLMBlockDatasets& Datasets() { return datasets_; }
  // The live dataset of this block that the variable is bound to; none when
  // it was never bound or its dataset was closed.
  TVLMBlockDataset* BoundDataset(const TVar& var) const;
  // Frees the dataset of that name; no variable keeps it. Nothing for an
  // unknown name.
  void CloseDataset(const std::string& name);

  // The cursors the cursor built-ins open, by handle. Every one but
  // OpenCursor refuses a value that names no live cursor of this block with
  // "Wrong value specified as SQL cursor". They live until CloseCursor,
  // Unprepare or the block's end.
  // A NULL connection is DEFAULT. Answers the cursor's handle.
  Variant OpenCursor(const Variant& connection, const std::string& sql);
  int32_t CloseCursor(const Variant& cursor);
  // Answers the rows fetched so far.
  int32_t CursorNext(const Variant& cursor);
  bool CursorEof(const Variant& cursor);
  int32_t CursorFieldCount(const Variant& cursor);
  // NULL for an index outside the columns.
  Variant CursorFieldName(const Variant& cursor, const Variant& index);
  // A text names the column, anything else is its index.
  Variant CursorFieldValue(const Variant& cursor, const Variant& column);
  // Copies Count columns (NULL or negative: all) from From (NULL or
  // negative: 0) of the current row into the items of values, keyed by
  // column names; answers how many.
  int32_t CursorFetch(const Variant& cursor, TVar* values, const Variant& from, const Variant& count);

  // Parameters, in declaration order; built once per parse.
  const std::vector<TVar*>& InputVars();
  const std::vector<TVar*>& OutputVars();
  // Gives target's input parameters from fromIndex on the values of this
  // block's variables of the same names; answers how many were given.
  int PassVarsToBlock(TVLMBlock& target, int fromIndex);

  // The statement running now (none between runs) and its source text.
  TVLMProcStatement* CurrentStatement() const { return current_; }
  std::string StatementText(const TVLMProcStatement* stmt) const;
  // The statement text an error of stmt is reported with: its kind text,
  // or, when a built-in it called failed, the statement as written up to
  // its ';' (the kind text holds an assignment's value or a call's
  // arguments alone).
  std::string ErrorStatementText(const TVLMProcStatement* stmt) const;

  // Objects built-ins hand to the block; freed last first by Reset,
  // Unprepare and the destructor.
  template <class T>
  void AddOwnedObject(T* object) {
    if (object && !OwnsObject(object)) owned_.push_back({object, [](void* p) { delete static_cast<T*>(p); }});
  }
  // Takes an object out of the list without freeing it.
  void RemoveOwnedObject(const void* object);
  bool OwnsObject(const void* object) const;
  void FreeOwnedObjects();

  // Records an error: fires OnError, adds it to the error list and ends the
  // run (no program counter, not prepared). Raises nothing itself.
  void RecordError(const Exception& e, TVLMProcStatement* stmt, bool dontRaise);

  // TBlockRuntime.
  TVLMBlock* Block() override { return this; }
  int32_t RowsAffected() const override { return rowsAffected_; }
  void CallFailed(const TVLMProcStatement* stmt) override { failedCall_ = stmt; }

 private:
  struct TOwnedObject {
    void* Object;
    void (*Free)(void*);
  };

  // vlm_block.cpp
  void ClearRunState();
  void InitVariables();
  void MapStatements();
  void ExecuteStatement(TVLMProcStatement* stmt);
  void EndStopped(TVLMProcStatement* stmt);
  void Dispatch(TVLMProcStatement* stmt);
  void DispatchReachingOut(TVLMProcStatement* stmt);
  TVLMProcStatement* NextStatement(TVLMProcStatement* stmt);
  TVLMProcStatement* Successor(const TVLMProcStatement* stmt) const;
  bool IsInside(const TVLMProcStatement* stmt, const TVLMProcStatement* compound) const;
  [[noreturn]] void Unsupported(TVLMProcStatement* stmt, const std::string& what);
  void PassOver(TVLMProcStatement* stmt);

  // control_flow.cpp
  void RouteError(const Exception& e, TVLMProcStatement* stmt);
  TVLMProcStatement* HandlingTry(const TVLMProcStatement* stmt) const;
  bool TakenByExcept(const TVLMProcStatement* tryStmt) const;
  TVLMProcStatement* HandlerPart(TVLMProcStatement* tryStmt);
  TVLMProcStatement* FinallyPartAbove(const TVLMProcStatement* stmt) const;
  TVLMProcStatement* MarkerOf(const TVLMProcStatement* tryStmt) const;
  TVLMProcStatement* ResolveMarkers(TVLMProcStatement* stmt);
  bool InHandlerPart(const TVLMProcStatement* tryStmt, const TVLMProcStatement* stmt) const;
  bool EntersLoop(const TVLMProcStatement* loop) const;
  void ExecTry(TVLMProcStatement* stmt);
  void ExecRaise(TVLMProcStatement* stmt);
  void ExecException(TVLMProcStatement* stmt);
  void ExecExit(TVLMProcStatement* stmt);
  void ExecCondition(TVLMProcStatement* stmt);
  void ExecForTo(TVLMProcStatement* stmt);
  void ExecForEach(TVLMProcStatement* stmt);
  void ExecJump(TVLMProcStatement* stmt);
  void ExecFunctionCall(TVLMProcStatement* stmt);
  void ExecAssign(TVLMProcStatement* stmt);
  void ExecMarker(TVLMProcStatement* stmt);

  // sql_statements.cpp
  TVLMBlockConnection* FindConnection(TVLMProcStatement* stmt);
  TVLMBlockConnection& ActiveConnection(TVLMProcStatement* stmt, TVLMBlockConnection* connection);
  // Raises, naming the connection, when it was closed, or its transaction
  // ended, under an open query.
  void CheckQueryOpen(TVLMProcStatement* stmt, const TVLMBlockConnectionQuery& query);
  TVLMBlockConnectionQuery& StatementQuery(TVLMProcStatement* stmt, TVLMBlockConnection& connection,
                                           const std::string& sql, bool paramCheck);
  void BindOrInline(TVLMProcStatement* stmt, TVLMBlockConnectionQuery& query);
  bool RunRecorded(TVLMProcStatement* stmt, TVLMBlockConnectionQuery& query);
  std::string DmlText(TVLMProcStatement* stmt, const TVLMBlockConnection& connection);
  std::string DynamicText(TVLMProcStatement* stmt, TVLMBlockConnection& connection);
  void ExecDml(TVLMProcStatement* stmt);
  void ExecSelect(TVLMProcStatement* stmt);
  void ExecSelectLoop(TVLMProcStatement* stmt);
  void ExecExecuteProcedure(TVLMProcStatement* stmt);
  void ExecExecuteStatement(TVLMProcStatement* stmt);
  void ExecAssignOnServer(TVLMProcStatement* stmt);
  void ExecConditionOnServer(TVLMProcStatement* stmt);
  void ExecSavepoint(TVLMProcStatement* stmt);

  // connection_statements.cpp
  TVLMBlockConnection& NamedConnection(TVLMProcStatement* stmt);
  void ExecCreateConnection(TVLMProcStatement* stmt);
  void ExecUseConnection(TVLMProcStatement* stmt);
  void ExecCloseConnection(TVLMProcStatement* stmt);
  void ExecCommit(TVLMProcStatement* stmt);
  void ExecRollback(TVLMProcStatement* stmt);
  void ExecCreateDatabase(TVLMProcStatement* stmt);
  void ExecDropDatabase(TVLMProcStatement* stmt);

  // dataset_statements.cpp
  void FillDataset(TVLMProcStatement* stmt, TVLMBlockConnectionQuery& query);
  void ForgetDataset(const TVLMBlockDataset* dataset);
  void ClearDatasets();
  void ExecuteStatementIntoDataset(TVLMProcStatement* stmt, TVLMBlockConnection& connection, const std::string& text);
  void ExecCloseDataset(TVLMProcStatement* stmt);
  void ExecExport(TVLMProcStatement* stmt);
  void ExportODBC(TVLMProcStatement* stmt, TVLMBlockConnection& connection, const std::string& fileName,
                  const std::string& format, const std::string& options);

  // cursor_workers.cpp
  TSQLCursor& CursorOf(const Variant& value);
  TVLMBlockConnectionQuery& CursorQuery(const Variant& value);
  void FreeCursors();
  void ExecOpenCursor(TVLMProcStatement* stmt);

  // nested_blocks.cpp
  void ExecuteNestedBlock(TVLMProcStatement* stmt);
  TVLMBlock& NestedBlock(TVLMProcStatement* stmt, TVar& source);
  void PassArguments(TVLMProcStatement* stmt, TVLMBlock& nested);
  void TakeResults(TVLMProcStatement* stmt, TVLMBlock& nested);
  void ExecSuspend(TVLMProcStatement* stmt);

  std::string text_;
  bool errorPending_ = false;
  bool exitPending_ = false;
  TVarItemList arguments_;
  std::vector<TVar*> inputVars_;
  std::vector<TVar*> outputVars_;
  bool parametersBuilt_ = false;
  int32_t rowsAffected_ = 0;
  TVLMBlockErrorList errors_;
  uint8_t state_ = bsNotPrepared;
  std::unique_ptr<TParseContext> context_;
  TVLMBlockConnections connections_;
  TVLMBlockDatasets datasets_;
  TSQLCursors cursors_;
  int32_t dialect_ = 3;
  TVLMProcStatement* pc_ = nullptr;
  TVLMProcStatement* current_ = nullptr;
  TVLMProcStatement* lastRun_ = nullptr;  // the statement run before the running one
  const TVLMProcStatement* failedCall_ = nullptr;  // the running statement, once a built-in it called failed
  std::vector<TVLMProcStatement*> successors_;  // by statement index
  std::vector<int> extents_;                    // by statement index: the index after what it encloses
  std::vector<TOwnedObject> owned_;
  bool stopRequested_ = false;
  TStopMark stopMark_;
};

}  // namespace quaver
