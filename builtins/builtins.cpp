/*
 * Fills the shared function registry family by family, then sorts it and adds the constants.
 * Registration and FinalizeBuiltins are a pair guarded by one flag: a second registration does
 * nothing until the registry has been cleared. Families that only compute in memory go through a
 * wrapper that marks their rows.
 */
#include "builtins/builtins.h"

#include "builtins/host_hook.h"
#include "builtins/reserved_words.h"

namespace quaver {
namespace {

bool registered = false;

}  // namespace

void RegisterRows(TVLMBlockFunctions& functions, std::initializer_list<TBuiltinRow> rows) {
  for (const TBuiltinRow& row : rows)
    RegisterBlockFunction(functions, row.Name, row.ArgCount, row.Flag, row.Params, row.Func);
}

// Built-ins that only compute in the block's memory.
void RegisterInMemory(TVLMBlockFunctions& functions, void (*add)(TVLMBlockFunctions&)) {
  // The count taken beforehand is the position of the first row that add appends, so the marking
  // starts there. With 40 functions present, it starts at index 40. This works only while rows are
  // still in the order they were added.
  const int first = functions.Count();
  add(functions);
  functions.MarkInMemory(first);
}

void RegisterBuiltins() {
  if (registered) return;
  registered = true;
  BuildReservedWords();
  TVLMBlockFunctions& functions = BlockFunctions();
  RegisterInMemory(functions, RegisterStringBuiltins);
  RegisterInMemory(functions, RegisterMathBuiltins);
  RegisterInMemory(functions, RegisterArrayBuiltins);
  RegisterInMemory(functions, RegisterDateBuiltins);
  RegisterDialogBuiltins(functions);
  RegisterBlockStateBuiltins(functions);
  RegisterInMemory(functions, RegisterRegExprBuiltins);
  RegisterProcedureTextBuiltins(functions);
  RegisterArchiveBuiltins(functions);
  RegisterFileBuiltins(functions);
  RegisterFileStreamBuiltins(functions);
  RegisterProcessBuiltins(functions);
  RegisterIniFileBuiltins(functions);
  RegisterRegistryBuiltins(functions);
  RegisterConnectionBuiltins(functions);
  RegisterCursorBuiltins(functions);
  RegisterDataCopyBuiltins(functions);
  RegisterMetadataExtractionBuiltins(functions);
  RegisterTableComparisonBuiltins(functions);
  RegisterMetadataComparisonBuiltins(functions);
  RegisterRecompileBuiltins(functions);
  RegisterDesignModelBuiltins(functions);
  RegisterDatasetBuiltins(functions);
  RegisterUserPropertyBuiltins(functions);
  RegisterPackageBuiltins(functions);
  RegisterDatabaseEventBuiltins(functions);
  RegisterServerServiceBuiltins(functions);
  RegisterServerUserBuiltins(functions);
  RegisterCubeBuiltins(functions);
  RegisterUserFormBuiltins(functions);
  RegisterHttpBuiltins(functions);
  RegisterPop3Builtins(functions);
  RegisterSmtpBuiltins(functions);
  // Sorting has to wait until all families are in, because the marking above relies on positions
  // that sorting changes.
  functions.Sort();
  RegisterBuiltinConstants();
  // Switches set by an earlier use do not survive a new registration.
  EnableAllFeatures();
}

void FinalizeBuiltins() {
  BlockFunctions().Clear();
  BlockConstants().Clear();
  FreeReservedWords();
  // Resetting the flag lets RegisterBuiltins fill the emptied tables again.
  registered = false;
}

}  // namespace quaver
