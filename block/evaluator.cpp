#include "block/evaluator.h"

#include <memory>
#include <vector>

#include "block/block_error.h"
#include "block/block_functions.h"
#include "block/statement.h"
#include "block/var.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

[[noreturn]] void InvalidOperation() { throw EVariantError(SInvalidVarOp); }

TVar* CheckedVar(TCodeStream& code) {
  TVar* var = code.ReadPointer<TVar>();
  if (!var) throw EVLMBlockError("Unknown variable");
  return var;
}

Variant Text(const Variant& a, const Variant& b) { return Variant(VarToStr(a) + VarToStr(b)); }

// One run of one code stream. The result cell of built-in calls belongs to
// the run: a built-in that writes no result yields the previous call's.
class Machine {
 public:
  Machine(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, TVarItemList& stack)
      : owner_(owner), block_(block), code_(code), stack_(stack) {}

  void Run() {
    while (!code_.AtEnd()) {
      const uint8_t op = code_.ReadByte();
      if (op == ocEnd) return;
      Step(op);
    }
  }

 private:
  void Step(uint8_t op) {
    switch (op) {
      case ocVariable: {
        TVar* var = CheckedVar(code_);
        return stack_.Push(var->Value(), var);
      }
      case ocNumber:
      case ocInteger: return stack_.Push(Variant(code_.ReadNumber()));
      case ocString: return stack_.Push(Variant(code_.ReadString()));
      case ocNull: return stack_.Push(Variant::Null());
      case ocIndexedItem: return PushItem();
      case ocRowCount: return stack_.Push(Variant(block_ ? block_->RowsAffected() : 0));
      case ocFalse: return stack_.Push(Variant(false));
      case ocTrue: return stack_.Push(Variant(true));
      case ocOperator: return ApplyOperator(code_.ReadByte());
      case ocCall: return Call();
      default: return;  // unknown opcodes carry no operands
    }
  }

  // With several indexes written the last one counts.
  void PushItem() {
    TVar* var = CheckedVar(code_);
    Variant key;
    EvaluateExpression(owner_, block_, code_, key, nullptr, false);
    stack_.Push(var->GetItem(key), var);
  }

  void Call() {
    const TBlockFunc* entry = code_.ReadPointer<const TBlockFunc>();
    if (!entry || !entry->Func) throw EVLMBlockError("Unknown function.");
    if (owner_) owner_->TargetName = entry->Name;
    if (entry->ArgCount < 0) stack_.Push(Variant(code_.ReadInt32()));
    try {
      entry->Func(stack_, block_ ? block_->Block() : nullptr, callResult_);
    } catch (...) {
      if (block_) block_->CallFailed(owner_);
      throw;
    }
    stack_.Push(callResult_);
  }

  Variant Pop() {
    Variant value = stack_.Pop().Value;
    if (value.IsEmpty()) InvalidOperation();
    return value;
  }

  void ApplyOperator(uint8_t op) {
    const Variant r = Pop();
    switch (op) {
      case opNegate: return stack_.Push(Variant(-1) * r);
      case opPlus: return stack_.Push(r);
      case opNot: return stack_.Push(VarNot(r));
      case opIsNull: return stack_.Push(Variant(r.IsNull()));
      case opIsNotNull: return stack_.Push(Variant(!r.IsNull()));
      case opIn: return stack_.Push(Variant(InList(r)));
      default: break;
    }
    const Variant l = Pop();
    stack_.Push(Binary(op, l, r));
  }

  static Variant Binary(uint8_t op, const Variant& l, const Variant& r) {
    switch (op) {
      case opAdd: return l + r;
      case opSubtract: return l - r;
      case opDivide: return l / r;
      case opMultiply: return l * r;
      case opConcat: return VarConcat(l, r);
      case opLess: return Variant(VarCompare(l, r) < 0);
      case opLessEqual:
      case opNotGreater: return Variant(VarCompare(l, r) <= 0);
      case opGreater: return Variant(VarCompare(l, r) > 0);
      case opGreaterEqual:
      case opNotLess: return Variant(VarCompare(l, r) >= 0);
      case opNotEqual: return Variant(VarCompare(l, r) != 0);
      case opEqual: return Variant(VarCompare(l, r) == 0);
      case opAnd: return VarAnd(l, r);
      case opOr: return VarOr(l, r);
      default: InvalidOperation();
    }
  }

  // The items follow in the code, each ending with ocEnd; the operand is the
  // position after the list. The first equal item ends the search.
  bool InList(const Variant& tested) {
    const int32_t end = code_.ReadInt32();
    if (end < 0 || static_cast<size_t>(end) < code_.Position || static_cast<size_t>(end) > code_.Size())
      throw EVLMBlockError("Invalid expression code");
    bool found = false;
    while (!found && code_.Position + 1 < static_cast<size_t>(end)) {
      Variant item;
      EvaluateExpression(owner_, block_, code_, item, nullptr, false);
      found = VarCompare(item, tested) == 0;
    }
    code_.Position = static_cast<size_t>(end);
    return found;
  }

  TVLMProcStatement* owner_;
  TBlockRuntime* block_;
  TCodeStream& code_;
  TVarItemList& stack_;
  Variant callResult_ = Variant::Null();  // a built-in that writes nothing gives NULL
};

// Evaluation stacks are kept for the next expression, so that evaluating
// one allocates nothing once a few have run.
class TStackLease {
 public:
  TStackLease() : owned_(Acquire()), Stack(*owned_) {}
  ~TStackLease() {
    Stack.Clear();
    spare.push_back(std::move(owned_));
  }
  TStackLease(const TStackLease&) = delete;
  TStackLease& operator=(const TStackLease&) = delete;

 private:
  static std::unique_ptr<TVarItemList> Acquire() {
    if (spare.empty()) return std::make_unique<TVarItemList>();
    std::unique_ptr<TVarItemList> stack = std::move(spare.back());
    spare.pop_back();
    return stack;
  }

  static thread_local std::vector<std::unique_ptr<TVarItemList>> spare;
  std::unique_ptr<TVarItemList> owned_;

 public:
  TVarItemList& Stack;
};

thread_local std::vector<std::unique_ptr<TVarItemList>> TStackLease::spare;

// The text of a literal or a variable at the code's position, which passes
// it; false for other code, for unknown variables and for values that do not
// join as text (NULL, unassigned, arrays).
bool ReadPieceText(TCodeStream& code, std::string& text) {
  switch (code.ReadByte()) {
    case ocString: text += code.ReadString(); return true;
    case ocNumber:
    case ocInteger: text += Variant(code.ReadNumber()).AsString(); return true;
    case ocVariable: {
      const TVar* var = code.ReadPointer<TVar>();
      if (!var) return false;
      const Variant& value = var->Value();
      if (value.IsNull() || value.IsEmpty() || value.IsArray()) return false;
      text += value.AsString();
      return true;
    }
    default: return false;
  }
}

// "T = T || a || b ..." with literals and variables for a, b ...: their
// texts go onto the end of T's text in place. False, with nothing changed,
// for any other code, and when the general way must decide (NULL pieces,
// errors, a target that holds no text).
bool ConcatInPlace(TVar& target, TCodeStream& code) {
  if (code.Size() < 1 + sizeof(void*) || code.Bytes()[0] != ocVariable) return false;
  code.Position = 1;
  if (code.ReadPointer<TVar>() != &target) return false;
  std::string tail;
  bool joined = false;
  while (!code.AtEnd()) {
    if (!ReadPieceText(code, tail) || code.Position + 2 > code.Size() || code.ReadByte() != ocOperator ||
        code.ReadByte() != opConcat)
      return false;
    joined = true;
  }
  return joined && target.AppendText(tail);
}

}  // namespace

void EvaluateExpression(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, Variant& result,
                        TVarItemList* argStack, bool rewind) {
  result = Variant::Null();
  if (code.Empty()) return;
  TStackLease lease;
  TVarItemList& ownStack = lease.Stack;
  TVarItemList& stack = argStack ? *argStack : ownStack;
  if (rewind) code.Position = 0;
  try {
    Machine(owner, block, code, stack).Run();
  } catch (...) {
    if (!argStack) result = ownStack.Pop().Value;
    throw;
  }
  if (!argStack) result = ownStack.Pop().Value;
}

Variant EvaluateStatementExpression(TVLMProcStatement& stmt, TBlockRuntime* block, TCodeStream* code) {
  Variant result;
  EvaluateExpression(&stmt, block, code ? *code : stmt.MainCode, result, nullptr, true);
  return result;
}

void EvaluateStatementArgs(TVLMProcStatement& stmt, TBlockRuntime* block, TVarItemList& args) {
  Variant unused;
  EvaluateExpression(&stmt, block, stmt.MainCode, unused, &args, true);
}

void EvaluateAssignment(TVLMProcStatement& stmt, TBlockRuntime* block) {
  const bool simple = stmt.MainCode.Empty() && !stmt.AssignedVars.empty() && stmt.AssignedVars.front();
  if (simple && !(stmt.Flags & sfAppend) && ConcatInPlace(*stmt.AssignedVars.front(), stmt.ValueCode)) return;
  Variant value = EvaluateStatementExpression(stmt, block, &stmt.ValueCode);
  const bool append = (stmt.Flags & sfAppend) != 0;
  if (stmt.MainCode.Empty()) {
    if (stmt.AssignedVars.empty() || !stmt.AssignedVars.front()) throw EVLMBlockError("Unknown variable");
    TVar* target = stmt.AssignedVars.front();
    if (append) {
      if (target->AppendText(VarToStr(value))) return;
      value = Text(target->Value(), value);
    }
    return target->AssignValue(value);
  }
  TCodeStream& code = stmt.MainCode;
  code.Position = 0;
  if (code.ReadByte() != ocIndexedItem) return;
  TVar* target = CheckedVar(code);
  Variant key;
  EvaluateExpression(&stmt, block, code, key, nullptr, false);
  if (append) value = Text(target->GetItem(key), value);
  target->SetItem(key, value);
}

}  // namespace quaver
