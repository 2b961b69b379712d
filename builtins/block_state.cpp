// Block state: the last error the running block recorded.
#include "block/block_functions.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"

namespace quaver {
namespace {

const char* const kNoParameters = "\"** No parameters expected **\"";

const TVLMBlockError* LastErrorOf(TVLMBlock* block) { return block ? block->LastError() : nullptr; }

void vlmc_GetLastError(TVarItemList&, TVLMBlock* block, Variant& result) {
  const TVLMBlockError* error = LastErrorOf(block);
  result = error ? Variant(error->Message) : Variant::Null();
}

void vlmc_err_SQLCode(TVarItemList&, TVLMBlock* block, Variant& result) {
  const TVLMBlockError* error = LastErrorOf(block);
  result = error ? Variant(error->SQLCode) : Variant::Null();
}

void vlmc_err_Name(TVarItemList&, TVLMBlock* block, Variant& result) {
  const TVLMBlockError* error = LastErrorOf(block);
  result = error ? Variant(error->ExceptionName) : Variant::Null();
}

}  // namespace

void RegisterBlockStateBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_GetLastError", 0, "", vlmc_GetLastError},
      {"vlmc_err_SQLCode", 0, kNoParameters, vlmc_err_SQLCode},
      {"vlmc_err_Message", 0, kNoParameters, vlmc_GetLastError},
      {"vlmc_err_Name", 0, kNoParameters, vlmc_err_Name},
  });
}

}  // namespace quaver
