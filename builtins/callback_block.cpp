/*
 * Runs a block of script text once per event on behalf of a calling block. The constructor
 * prepares it with the caller's settings; each event then resets it, fills its first input and
 * executes it with the caller's database on loan. When there is no block or it is not prepared,
 * firing does nothing.
 */
#include "builtins/callback_block.h"

#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/rtl/strings.h"

namespace quaver {

TCallbackBlock::TCallbackBlock(TVLMBlock* caller, const Variant& text) : caller_(caller) {
  if (text.IsNull() || Trim(text.AsString()).empty()) return;
  block_ = std::make_unique<TVLMBlock>();
  if (caller) {
    block_->OnProgress = caller->OnProgress;
    // Counting one level deeper under the caller's maximum keeps callbacks that start callbacks
    // within the same limit.
    block_->NestingDepth = caller->NestingDepth + 1;
    block_->MaxNestingDepth = caller->MaxNestingDepth;
    block_->ShellTimeout = caller->ShellTimeout;
  }
  block_->SetText(text.AsString());
  block_->Prepare();
}

TCallbackBlock::~TCallbackBlock() = default;

bool TCallbackBlock::Ready() {
  if (!block_) return false;
  block_->Reset();
  return block_->IsPrepared();
}

TVar* TCallbackBlock::FirstInput() {
  const std::vector<TVar*>& inputs = block_->InputVars();
  return inputs.empty() ? nullptr : inputs.front();
}

void TCallbackBlock::FireRecord(const TCallbackRecord& record, bool passCallerVars) {
  if (!Ready()) return;
  if (TVar* input = FirstInput()) {
    // Items of the previous event would otherwise remain beside the new ones.
    input->Clear(false);
    for (const auto& [key, value] : record) input->AddNamedItem(key, value);
    // The 1 skips the first input, which already holds the record.
    if (passCallerVars && caller_) caller_->PassVarsToBlock(*block_, 1);
  }
  Run();
}

void TCallbackBlock::Fire(const Variant& value) {
  if (!Ready()) return;
  if (TVar* input = FirstInput()) input->SetValue(value);
  Run();
}

std::string TCallbackBlock::LastRunError() const {
  const bool failed = block_ && block_->ErrorPending() && block_->LastError();
  return failed ? block_->LastError()->Message : std::string();
}

// The caller's database and transaction are lent for the run only.
void TCallbackBlock::Run() {
  TVLMBlockConnection* mine = caller_ ? caller_->DefaultConnection() : nullptr;
  TVLMBlockConnection* theirs = block_->DefaultConnection();
  // The destructor takes the loan back even when Execute throws, so the callback's connection
  // keeps no pointer to the caller's database or transaction between runs. Nothing is lent or
  // cleared unless both blocks have a default connection.
  struct TLoan {
    ~TLoan() {
      if (Connection) {
        Connection->Database = nullptr;
        Connection->Transaction = nullptr;
      }
    }
    TVLMBlockConnection* Connection;
  } loan{mine && theirs ? theirs : nullptr};
  if (loan.Connection) {
    theirs->Database = mine->Database;
    theirs->Transaction = mine->Transaction;
  }
  block_->Execute();
}

}  // namespace quaver
