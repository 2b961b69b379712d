// The callback block of a tool built-in: made only for a text that is not
// blank, prepared once with the calling block's progress handler, and run
// once per event with the event in its first input parameter. It borrows
// the calling block's database while it runs and lives for one call.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace quaver {

class TVar;
class TVLMBlock;

using TCallbackRecord = std::vector<std::pair<std::string, Variant>>;

class TCallbackBlock {
 public:
  // text may be NULL: then there is no block.
  TCallbackBlock(TVLMBlock* caller, const Variant& text);
  ~TCallbackBlock();
  TCallbackBlock(const TCallbackBlock&) = delete;
  TCallbackBlock& operator=(const TCallbackBlock&) = delete;

  bool Exists() const { return block_ != nullptr; }
  // The record's items become named items of the first input parameter;
  // with passCallerVars, each further input parameter gets the value of the
  // calling block's variable of its name.
  void FireRecord(const TCallbackRecord& record, bool passCallerVars = false);
  // The value becomes the value of the first input parameter.
  void Fire(const Variant& value);
  // The message of the error that ended the last run; empty when none did.
  std::string LastRunError() const;

 private:
  // Resets the block; false when there is nothing to run.
  bool Ready();
  TVar* FirstInput();
  void Run();

  TVLMBlock* caller_;
  std::unique_ptr<TVLMBlock> block_;
};

}  // namespace quaver
