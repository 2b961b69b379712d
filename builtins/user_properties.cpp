// User properties: named values block code hangs on the objects it holds as
// handles (connections, cursors, datasets, sessions). A dataset is reached
// through the variable its AS DATASET bound as well, since block code never
// sees a dataset's handle.
#include "block/block_datasets.h"
#include "block/block_object.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"

namespace quaver {
namespace {

// The object the argument names; none for 0, NULL and values that name no
// block object. Text that is no number fails with the conversion error.
TVLMBlockObject* PopBlockObject(TVarItemList& args, TVLMBlock* block) {
  const TVarItem object = args.Pop();
  if (TVLMBlockObject* found = BlockObjectOf<TVLMBlockObject>(object.Value)) return found;
  return block && object.Var ? block->BoundDataset(*object.Var) : nullptr;
}

void vlmc_GetUserProp(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  const std::string name = VarToStr(PopValue(args));
  if (const TVLMBlockObject* object = PopBlockObject(args, block)) result = object->GetUserProp(name);
}

void vlmc_SetUserProp(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  const Variant value = PopValue(args);
  const std::string name = VarToStr(PopValue(args));
  if (TVLMBlockObject* object = PopBlockObject(args, block)) object->SetUserProp(name, value);
}

}  // namespace

void RegisterUserPropertyBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_GetUserProp", 2, "\"Object : variant\", \"PropName : string\"", vlmc_GetUserProp},
      {"vlmc_SetUserProp", 3, "\"Object : variant\", \"PropName : string\", \"PropValue : variant\"", vlmc_SetUserProp},
  });
}

}  // namespace quaver
