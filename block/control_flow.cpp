// The statements that steer the program counter, and the routing of an
// error to the EXCEPT or FINALLY part that takes it.
//
// A statement inside an EXCEPT or FINALLY part is not protected by that
// part's own TRY: its errors, its RAISE and its EXIT go to the next TRY
// outwards, so no part can run again and again.
#include "block/block_error.h"
#include "block/parse_context.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

bool IsTry(const TVLMProcStatement* stmt) { return stmt->Kind == skTryExcept || stmt->Kind == skTryFinally; }

// EXCEPTION without a name is written where the error is to be raised again.
bool IsReraise(const TVLMProcStatement* stmt) {
  return stmt->Kind == skRaise || (stmt->Kind == skException && stmt->Name.empty());
}

bool IsTrue(const Variant& value) {
  if (value.IsBoolean()) return value.AsBoolean();  // a comparison's result, the common case
  return !value.IsNull() && !value.IsEmpty() && value == Variant(true);
}

}  // namespace

bool TVLMBlock::InHandlerPart(const TVLMProcStatement* tryStmt, const TVLMProcStatement* stmt) const {
  const TVLMProcStatement* part = tryStmt->Kind == skTryExcept ? tryStmt->FirstOfElse : tryStmt->FirstOfFinally;
  if (!part) return false;
  return context_->Statements.IndexOf(stmt) >= context_->Statements.IndexOf(part);
}

TVLMProcStatement* TVLMBlock::HandlingTry(const TVLMProcStatement* stmt) const {
  for (TVLMProcStatement* p = stmt->Enclosing; p; p = p->Enclosing)
    if (IsTry(p) && !InHandlerPart(p, stmt)) return p;
  return nullptr;
}

// Whether an EXCEPT part takes the error in the end, after the FINALLY
// parts on its way.
bool TVLMBlock::TakenByExcept(const TVLMProcStatement* tryStmt) const {
  for (const TVLMProcStatement* t = tryStmt; t; t = HandlingTry(t))
    if (t->Kind == skTryExcept) return true;
  return false;
}

TVLMProcStatement* TVLMBlock::MarkerOf(const TVLMProcStatement* tryStmt) const {
  const TVLMProcStatements& list = context_->Statements;
  for (int i = list.IndexOf(tryStmt) + 1; i < list.Count() && list.Items(i)->Level > tryStmt->Level; ++i)
    if (list.Items(i)->Kind == skTryMarker && list.Items(i)->Enclosing == tryStmt) return list.Items(i);
  return nullptr;
}

// Where the run goes on once tryStmt takes the pending error.
TVLMProcStatement* TVLMBlock::HandlerPart(TVLMProcStatement* tryStmt) {
  state_ = bsRunning;
  if (tryStmt->Kind == skTryExcept) {
    errorPending_ = false;
    return tryStmt->FirstOfElse ? tryStmt->FirstOfElse : Successor(tryStmt);
  }
  return tryStmt->FirstOfFinally ? tryStmt->FirstOfFinally : MarkerOf(tryStmt);
}

TVLMProcStatement* TVLMBlock::FinallyPartAbove(const TVLMProcStatement* stmt) const {
  for (TVLMProcStatement* p = stmt->Enclosing; p; p = p->Enclosing)
    if (p->Kind == skTryFinally && !InHandlerPart(p, stmt)) return p->FirstOfFinally ? p->FirstOfFinally : MarkerOf(p);
  return nullptr;
}

void TVLMBlock::RouteError(const Exception& e, TVLMProcStatement* stmt) {
  errorPending_ = true;
  TVLMProcStatement* handler = HandlingTry(stmt);
  const bool dontRaise = handler && TakenByExcept(handler);
  if (IsReraise(stmt)) {
    // Recorded again under the statement that failed first.
    TVLMProcStatement* first = LastError() ? LastError()->Statement : stmt;
    RecordError(e, first, dontRaise);
    state_ = bsRunning;
    if (!stmt->Enclosing) {
      pc_ = Successor(stmt);
      return;
    }
  } else {
    RecordError(e, stmt, dontRaise);
  }
  pc_ = handler ? HandlerPart(handler) : nullptr;
  if (!pc_) state_ = bsNotPrepared;
}

// After a FINALLY part: a pending error goes to the next handler outwards,
// a pending EXIT to the next FINALLY part; otherwise the run goes on.
TVLMProcStatement* TVLMBlock::ResolveMarkers(TVLMProcStatement* marker) {
  TVLMProcStatement* tryStmt = marker->Enclosing;
  if (errorPending_) {
    TVLMProcStatement* handler = tryStmt ? HandlingTry(tryStmt) : nullptr;
    return handler ? HandlerPart(handler) : nullptr;
  }
  if (exitPending_) return tryStmt ? FinallyPartAbove(tryStmt) : nullptr;
  return stopRequested_ ? nullptr : Successor(marker);
}

void TVLMBlock::ExecMarker(TVLMProcStatement* stmt) { pc_ = ResolveMarkers(stmt); }

// A TRY without a protected part goes on with its FINALLY part, or after it.
void TVLMBlock::ExecTry(TVLMProcStatement* stmt) {
  errors_.Clear();
  if (stmt->FirstOfBody)
    pc_ = stmt->FirstOfBody;
  else if (stmt->Kind == skTryFinally)
    pc_ = stmt->FirstOfFinally ? stmt->FirstOfFinally : MarkerOf(stmt);
  else
    pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecRaise(TVLMProcStatement* stmt) {
  if (const TVLMBlockError* last = LastError()) RaiseRecordedError(*last);
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecException(TVLMProcStatement* stmt) {
  if (IsReraise(stmt)) return ExecRaise(stmt);
  const std::string message = stmt->HasMessage ? VarToStr(EvaluateStatementExpression(*stmt, this)) : "";
  throw EVLMBlockError::CreateNamed(stmt, stmt->Name, message, StatementText(stmt));
}

void TVLMBlock::ExecExit(TVLMProcStatement* stmt) {
  exitPending_ = true;
  pc_ = FinallyPartAbove(stmt);
}

void TVLMBlock::ExecCondition(TVLMProcStatement* stmt) {
  if (!stmt->CanEvaluateLocally()) return ExecConditionOnServer(stmt);
  stmt->Active = IsTrue(EvaluateStatementExpression(*stmt, this));
  pc_ = NextStatement(stmt);
}

// A loop entered from outside its body starts afresh, also when BREAK, EXIT
// or an error left it half way.
bool TVLMBlock::EntersLoop(const TVLMProcStatement* loop) const { return !lastRun_ || !IsInside(lastRun_, loop); }

void TVLMBlock::ExecForTo(TVLMProcStatement* stmt) {
  TVar* counter = stmt->AssignedVars.empty() ? nullptr : stmt->AssignedVars.front();
  if (!counter) throw EVLMBlockError(stmt, "Unknown variable", StatementText(stmt));
  if (EntersLoop(stmt)) stmt->DatasetName.clear();
  if (stmt->DatasetName.empty()) {
    // The counter takes its declared type: a typed one counts in integers.
    counter->AssignValue(EvaluateStatementExpression(*stmt, this));
    stmt->DatasetName.assign(1, '*');  // the started mark
  } else {
    counter->SetValue(counter->Value() + Variant(1));
  }
  const Variant limit = EvaluateStatementExpression(*stmt, this, &stmt->ValueCode);
  // NULL never reaches a limit: without this test the loop would not end.
  stmt->Active = !counter->Value().IsNull() && !limit.IsNull() && VarCompare(counter->Value(), limit) <= 0;
  if (!stmt->Active) stmt->DatasetName.clear();
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecForEach(TVLMProcStatement* stmt) {
  if (stmt->AssignedVars.size() < 2) throw EVLMBlockError(stmt, "Unknown variable", StatementText(stmt));
  TVar& items = *stmt->AssignedVars[0];
  TVar& item = *stmt->AssignedVars[1];
  TVar* index = stmt->AssignedVars.size() > 2 ? stmt->AssignedVars[2] : nullptr;
  if (EntersLoop(stmt)) stmt->LoopPosition = 0;
  const int32_t count = items.ItemCount();
  stmt->Active = stmt->LoopPosition < count;
  if (stmt->Flags & sfSkipNulls)
    while (stmt->Active && items.GetItemByIndex(stmt->LoopPosition).IsNull())
      stmt->Active = ++stmt->LoopPosition < count;
  if (stmt->Active) {
    item.SetValue(items.GetItemByIndex(stmt->LoopPosition));
    if (index) index->SetValue(Variant(stmt->LoopPosition));
    ++stmt->LoopPosition;
  } else {
    stmt->LoopPosition = 0;
  }
  pc_ = NextStatement(stmt);
}

// BREAK and CONTINUE: the structural successor makes the jump.
void TVLMBlock::ExecJump(TVLMProcStatement* stmt) {
  if (stmt->Kind == skBreak) {
    TVLMProcStatement* loop = context_->Statements.Parent(stmt);
    while (loop && !IsLoopKind(loop->Kind)) loop = context_->Statements.Parent(loop);
    if (loop && loop->KeptQuery) {
      loop->Active = false;
      loop->KeptQuery.reset();
    }
  }
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecFunctionCall(TVLMProcStatement* stmt) {
  if (!stmt->CanEvaluateLocally()) {
    CallFailed(stmt);
    throw Exception("Unknown function.");
  }
  EvaluateStatementExpression(*stmt, this);
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecAssign(TVLMProcStatement* stmt) {
  if (!stmt->CanEvaluateLocally()) return ExecAssignOnServer(stmt);
  EvaluateAssignment(*stmt, this);
  pc_ = NextStatement(stmt);
}

}  // namespace quaver
