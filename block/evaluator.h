// The local evaluator of client-block expressions: a stack machine that runs
// the code of a statement or of a variable's default value over variant
// values, calling built-ins with the argument stack they share.
#pragma once

#include <cstdint>

#include "block/code_stream.h"
#include "block/var_item.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TVLMBlock;
class TVLMProcStatement;

// What expression code reads of the block it runs for; the interpreter's
// block provides it.
class TBlockRuntime {
 public:
  virtual ~TBlockRuntime() = default;
  virtual TVLMBlock* Block() = 0;            // handed to built-ins
  virtual int32_t RowsAffected() const = 0;  // ROW_COUNT
  // A built-in called by stmt's code raised (stmt none for a default value).
  virtual void CallFailed(const TVLMProcStatement* /*stmt*/) {}
};

// Runs code for block (which may be none). owner is the statement the code
// belongs to (none for a variable's default): a call records the built-in's
// name in its TargetName. With argStack the values stay there and result is
// NULL; otherwise result is the top value (unassigned when nothing was
// pushed; NULL for empty code). rewind starts at the beginning of code,
// otherwise evaluation goes on from code.Position up to the next ocEnd.
// Errors of operators, conversions and built-ins pass to the caller.
void EvaluateExpression(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, Variant& result,
                        TVarItemList* argStack, bool rewind);
// The value of code from its start into result, as EvaluateExpression
// gives it; gives the declared type it has (TVarItem::Declared). With
// exact (for a variable of an exact type), a value that integer literals
// alone gave is its exact integer, not the double a block's number is.
int32_t EvaluateDeclared(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, Variant& result,
                         bool exact = false);
// The value of code (the statement's MainCode when none) from its start.
Variant EvaluateStatementExpression(TVLMProcStatement& stmt, TBlockRuntime* block, TCodeStream* code = nullptr);
// Evaluates MainCode onto args: one value per argument expression.
void EvaluateStatementArgs(TVLMProcStatement& stmt, TBlockRuntime* block, TVarItemList& args);
// The local assignment: ValueCode into the target variable or item.
void EvaluateAssignment(TVLMProcStatement& stmt, TBlockRuntime* block);

}  // namespace quaver
