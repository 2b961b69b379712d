// Connections: thin entries into the running block's connection workers.
// A handle that names no connection of the running block is refused there.
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"

namespace quaver {
namespace {

const char* const kNoParameters = "\"** No parameters expected **\"";

// Without a running block there is no connection to work on.
bool Running(TVLMBlock* block, Variant& result) {
  // Setting NULL here gives every entry below its answer for a missing block, and it also stays in
  // place when the block's worker raises before returning a value.
  result = Variant::Null();
  return block != nullptr;
}

void vlmc_CreateConnection(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // The last declared parameter is popped first, so the parameters come before the type. The call
  // then puts them back in declared order. Both are handed on as variants, so no conversion can
  // fail here.
  const Variant params = PopValue(args);
  const Variant connectionType = PopValue(args);
  if (Running(block, result)) result = block->CreateConnection(connectionType, params);
}

void vlmc_UseConnection(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // Here and in the other entries with arguments, popping comes before the test for a block, so
  // the arguments are taken off the list even when there is nothing to run.
  const Variant connection = PopValue(args);
  if (Running(block, result)) result = block->UseConnection(connection);
}

void vlmc_CloseConnection(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant connection = PopValue(args);
  if (Running(block, result)) result = block->CloseConnection(connection);
}

void vlmc_GetConnectionProp(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant name = PopValue(args);
  const Variant connection = PopValue(args);
  if (Running(block, result)) result = block->GetConnectionProp(connection, name);
}

void vlmc_SetConnectionProp(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // For a call with connection, name and value, the pops yield value, name and connection in turn.
  // Swapping two of these lines would still compile, since all three are variants, but would hand
  // the worker the wrong arguments.
  const Variant value = PopValue(args);
  const Variant name = PopValue(args);
  const Variant connection = PopValue(args);
  if (Running(block, result)) result = block->SetConnectionProp(connection, name, value);
}

void vlmc_GetDefaultConnection(TVarItemList&, TVLMBlock* block, Variant& result) {
  // Without parameters there is nothing to pop, so the test for a block comes at once.
  if (Running(block, result)) result = block->GetDefaultConnection();
}

void vlmc_GetUserDBConnection(TVarItemList&, TVLMBlock* block, Variant& result) {
  if (Running(block, result)) result = block->GetUserDBConnection();
}

void vlmc_CloneConnection(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant source = PopValue(args);
  if (Running(block, result)) result = block->CloneConnection(source);
}

}  // namespace

void RegisterConnectionBuiltins(TVLMBlockFunctions& functions) {
  // The number in each row must equal the pops in its handler, for example 3 for
  // vlmc_SetConnectionProp and 0 for the two that only ask for a connection. The quoted text lists
  // the parameters in declared order, the reverse of the pops.
  RegisterRows(functions, {
      {"vlmc_CreateConnection", 2, "\"ConnectionType : integer\", \"ConnectionParams : string\"", vlmc_CreateConnection},
      {"vlmc_UseConnection", 1, "\"Connection : variant\"", vlmc_UseConnection},
      {"vlmc_CloseConnection", 1, "\"Connection : variant\"", vlmc_CloseConnection},
      {"vlmc_GetConnectionProp", 2, "\"Connection : variant\", \"PropertyName : string\"", vlmc_GetConnectionProp},
      {"vlmc_SetConnectionProp", 3, "\"Connection : variant\", \"PropertyName : string\", \"Value : variant\"",
       vlmc_SetConnectionProp},
      {"vlmc_GetDefaultConnection", 0, kNoParameters, vlmc_GetDefaultConnection},
      {"vlmc_GetUserDBConnection", 0, kNoParameters, vlmc_GetUserDBConnection},
      {"vlmc_CloneConnection", 1, "\"SourceConnection : variant\"", vlmc_CloneConnection},
  });
}

}  // namespace quaver
