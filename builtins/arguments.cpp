/*
 * Takes the arguments of the built-ins off the stack one cell at a time, so a caller asks for its
 * parameters from last to first. PopVariable and PopVariadic are built on the single-cell pops.
 */
#include "builtins/arguments.h"

#include <algorithm>

#include "block/block_connections.h"
#include "block/vlm_block.h"
#include "platform/rtl/exceptions.h"

namespace quaver {

void PopArgument(TVarItemList& args, Variant& value) {
  if (!args.Empty()) value = args.PopValue();
}

TVar* PopVarArgument(TVarItemList& args) { return args.Pop().Var; }

Variant PopValue(TVarItemList& args) { return args.PopValue(); }

std::vector<Variant> PopVariadic(TVarItemList& args) {
  const int32_t count = std::max(0, PopValue(args).AsInteger());
  std::vector<Variant> values(static_cast<size_t>(count));
  // Filled from the back because the last argument is on top: a count of 3 fills slots 2, 1 and 0.
  // A negative count was raised to 0 and takes nothing.
  for (auto it = values.rbegin(); it != values.rend(); ++it) *it = PopValue(args);
  return values;
}

TVar& PopVariable(TVarItemList& args, const char* parameter) {
  TVar* var = PopVarArgument(args);
  if (!var) throw Exception(std::string(parameter) + " must be written as a variable");
  return *var;
}

TVLMBlockConnection* FirebirdConnectionOf(TVLMBlock& block, const Variant& handle) {
  handle.AsInteger();  // raises for a value that is no number
  TVLMBlockConnection* connection = block.Connections().FindByHandle(handle);
  return connection && connection->IsFirebird() && connection->Database ? connection : nullptr;
}

}  // namespace quaver
