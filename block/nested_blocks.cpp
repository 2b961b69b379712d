// Parameters, SUSPEND and EXECUTE VLMBLOCK: a block running the block text
// held in one of its variables as a nested block of its own statement.
#include "block/block_error.h"
#include "block/parse_context.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Reports a mismatch between arguments or results and the nested block's parameters.
[[noreturn]] void ListIndexError(size_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// An array or a record arrives whole: every item and every key.
void CopyItems(const TVar& from, TVar& to) {
  to.Clear(false);
  for (int32_t i = 0; i < from.RawItemCount(); ++i) to.SetItemByIndex(i, from.GetItemByIndex(i));
  for (const TItemKey& key : from.ItemKeys()) to.AddKey(key.Key, key.Index);
}

}  // namespace

// Fills the target's inputs from this block's variables of exactly the same name, beginning at
// fromIndex, where a negative index counts as 0. An input without a match keeps its value and is
// not counted.
int TVLMBlock::PassVarsToBlock(TVLMBlock& target, int fromIndex) {
  if (!context_) return 0;
  const std::vector<TVar*>& inputs = target.InputVars();
  int passed = 0;
  for (size_t i = static_cast<size_t>(std::max(fromIndex, 0)); i < inputs.size(); ++i) {
    if (const TVar* source = context_->Vars.FindByName(inputs[i]->Name, true)) {
      inputs[i]->SetValue(source->Value());
      ++passed;
    }
  }
  return passed;
}

void TVLMBlock::ExecSuspend(TVLMProcStatement* stmt) {
  LastStatementText.clear();
  if (OnSuspend) OnSuspend(*this);
  // Moved on only after the handler returns, so one that throws leaves pc_ where it was.
  pc_ = NextStatement(stmt);
}

// The statement keeps its nested block between runs: the same text is only
// reset, a changed one parsed again.
TVLMBlock& TVLMBlock::NestedBlock(TVLMProcStatement* stmt, TVar& source) {
  for (TNestedBlock& nested : stmt->NestedBlocks) {
    if (nested.Name != stmt->Name || !nested.Block) continue;
    if (source.Changed) {
      nested.Block->SetText(VarToStr(source.Value()));
      nested.Block->Reprepare();
    } else {
      nested.Block->Reset();
    }
    return *nested.Block;
  }
  auto* block = new TVLMBlock;
  // The statement owns the block before Prepare runs, so an exception there does not leak it.
  stmt->NestedBlocks.push_back({stmt->Name, LateOwned(block)});
  // With MaxNestingDepth 3, blocks at depths 0, 1 and 2 may run a nested one; ExecuteNestedBlock
  // refuses at depth 3.
  block->NestingDepth = NestingDepth + 1;
  block->MaxNestingDepth = MaxNestingDepth;
  block->ShellTimeout = ShellTimeout;
  block->OnProgress = OnProgress;
  block->SetText(VarToStr(source.Value()));
  block->Prepare();
  return *block;
}

void TVLMBlock::PassArguments(TVLMProcStatement* stmt, TVLMBlock& nested) {
  EvaluateStatementArgs(*stmt, this, nested.arguments_);
  const std::vector<TVar*>& inputs = nested.InputVars();
  const auto count = static_cast<size_t>(nested.arguments_.Count());
  // Fewer arguments than inputs are accepted, and the inputs left over are not touched here.
  if (count > inputs.size()) ListIndexError(inputs.size());
  for (size_t i = 0; i < count; ++i) {
    const TVarItem& argument = nested.arguments_[static_cast<int>(i)];
    // SetValue passes a single value; a variable with two or more items needs the full copy.
    if (argument.Var && argument.Var->RawItemCount() >= 2)
      CopyItems(*argument.Var, *inputs[i]);
    else
      inputs[i]->SetValue(argument.Value);
  }
}

void TVLMBlock::TakeResults(TVLMProcStatement* stmt, TVLMBlock& nested) {
  const std::vector<TVar*>& outputs = nested.OutputVars();
  for (size_t i = 0; i < stmt->AssignedVars.size(); ++i) {
    // Pairs go by position: with three targets and two outputs, the first two are set before index
    // 2 raises. Surplus outputs are ignored.
    if (i >= outputs.size()) ListIndexError(i);
    stmt->AssignedVars[i]->SetValue(outputs[i]->Value());
  }
}

void TVLMBlock::ExecuteNestedBlock(TVLMProcStatement* stmt) {
  TVar* source = context_->Vars.FindByName(stmt->Name, true);
  if (!source) throw EVLMBlockError(stmt, "Cannot find VLMBlock: " + stmt->Name, StatementText(stmt));
  if (NestingDepth >= MaxNestingDepth)
    throw EVLMBlockError(stmt, "Blocks nested deeper than " + std::to_string(MaxNestingDepth) + " levels",
                         StatementText(stmt));
  TVLMBlock& nested = NestedBlock(stmt, *source);
  // Cleared once NestedBlock has taken in the text, so the next run of this statement only resets
  // the block.
  source->Changed = false;
  if (!nested.IsPrepared())
    throw EVLMBlockError(stmt, "Cannot execute VLMBlock: " + stmt->Name, StatementText(stmt));
  // The caller's database and transaction are lent for this run only.
  struct TLoan {
    // Runs on exceptions too, so the kept block holds no borrowed connection or arguments between
    // runs.
    ~TLoan() {
      nested.arguments_.Clear();
      if (TVLMBlockConnection* connection = nested.DefaultConnection()) {
        connection->Database = nullptr;
        connection->Transaction = nullptr;
      }
    }
    TVLMBlock& nested;
  } loan{nested};
  TVLMBlockConnection* mine = DefaultConnection();
  TVLMBlockConnection* theirs = nested.DefaultConnection();
  if (mine && theirs) {
    theirs->Database = mine->Database;
    theirs->Transaction = mine->Transaction;
  }
  PassArguments(stmt, nested);
  nested.Execute();
  TakeResults(stmt, nested);
  // Results are taken first, so the caller's variables are already set when a pending error is
  // raised.
  if (nested.ErrorPending() && nested.LastError())
    throw EVLMBlockError(stmt, nested.LastError()->Message, StatementText(stmt));
  pc_ = NextStatement(stmt);
}

}  // namespace quaver
