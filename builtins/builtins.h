// The library's built-in functions: registered once when the library
// starts (test programs call RegisterBuiltins before they parse blocks),
// freed when it is unloaded. Each family registers its own functions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "block/block_functions.h"

namespace quaver {

// Does nothing the second time.
void RegisterBuiltins();
void FinalizeBuiltins();

// One registry entry as a family lists it.
struct TBuiltinRow {
  const char* Name;
  int32_t ArgCount;
  const char* Params;
  TBlockFuncProc Func;
  uint8_t Flag = 1;
};
void RegisterRows(TVLMBlockFunctions& functions, std::initializer_list<TBuiltinRow> rows);

// The families.
void RegisterStringBuiltins(TVLMBlockFunctions& functions);
void RegisterMathBuiltins(TVLMBlockFunctions& functions);
void RegisterDateBuiltins(TVLMBlockFunctions& functions);
void RegisterArrayBuiltins(TVLMBlockFunctions& functions);
void RegisterDialogBuiltins(TVLMBlockFunctions& functions);
void RegisterBlockStateBuiltins(TVLMBlockFunctions& functions);
void RegisterRegExprBuiltins(TVLMBlockFunctions& functions);
void RegisterProcedureTextBuiltins(TVLMBlockFunctions& functions);
void RegisterArchiveBuiltins(TVLMBlockFunctions& functions);
void RegisterFileBuiltins(TVLMBlockFunctions& functions);
void RegisterFileStreamBuiltins(TVLMBlockFunctions& functions);
void RegisterProcessBuiltins(TVLMBlockFunctions& functions);
void RegisterIniFileBuiltins(TVLMBlockFunctions& functions);
void RegisterRegistryBuiltins(TVLMBlockFunctions& functions);
void RegisterConnectionBuiltins(TVLMBlockFunctions& functions);
void RegisterCursorBuiltins(TVLMBlockFunctions& functions);
void RegisterDataCopyBuiltins(TVLMBlockFunctions& functions);
void RegisterMetadataExtractionBuiltins(TVLMBlockFunctions& functions);
void RegisterTableComparisonBuiltins(TVLMBlockFunctions& functions);
void RegisterMetadataComparisonBuiltins(TVLMBlockFunctions& functions);
void RegisterRecompileBuiltins(TVLMBlockFunctions& functions);
void RegisterDesignModelBuiltins(TVLMBlockFunctions& functions);
void RegisterDatasetBuiltins(TVLMBlockFunctions& functions);
void RegisterUserPropertyBuiltins(TVLMBlockFunctions& functions);
void RegisterPackageBuiltins(TVLMBlockFunctions& functions);
void RegisterDatabaseEventBuiltins(TVLMBlockFunctions& functions);
void RegisterServerServiceBuiltins(TVLMBlockFunctions& functions);
void RegisterServerUserBuiltins(TVLMBlockFunctions& functions);
void RegisterCubeBuiltins(TVLMBlockFunctions& functions);
void RegisterUserFormBuiltins(TVLMBlockFunctions& functions);
void RegisterHttpBuiltins(TVLMBlockFunctions& functions);
void RegisterPop3Builtins(TVLMBlockFunctions& functions);
void RegisterSmtpBuiltins(TVLMBlockFunctions& functions);
void RegisterBuiltinConstants();

// Name in double quotes (inner ones doubled) unless it is all capitals,
// digits, "$" and "_" and starts with a capital.
std::string QuoteIdentIfNeeded(const std::string& name);

}  // namespace quaver
