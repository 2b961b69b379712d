// The library's built-in functions: registered once when the library
// starts (test programs call RegisterBuiltins before they parse blocks),
// freed when it is unloaded. Each family registers its own functions.
#pragma once

namespace quaver {

class TVLMBlockFunctions;

// Does nothing the second time.
void RegisterBuiltins();
void FinalizeBuiltins();

// The families.
void RegisterDialogBuiltins(TVLMBlockFunctions& functions);
void RegisterBlockStateBuiltins(TVLMBlockFunctions& functions);

}  // namespace quaver
