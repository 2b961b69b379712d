#include "builtins/builtins.h"

#include "block/block_functions.h"

namespace quaver {
namespace {

bool registered = false;

}  // namespace

void RegisterBuiltins() {
  if (registered) return;
  registered = true;
  TVLMBlockFunctions& functions = BlockFunctions();
  RegisterDialogBuiltins(functions);
  RegisterBlockStateBuiltins(functions);
  functions.Sort();
  BlockConstants();
}

void FinalizeBuiltins() {
  BlockFunctions().Clear();
  BlockConstants().Clear();
  registered = false;
}

}  // namespace quaver
