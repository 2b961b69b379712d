// How a built-in takes its arguments: from the top of the argument stack,
// last argument first.
#pragma once

#include "block/var_item.h"

namespace quaver {

class TVar;

// Copies the top cell's value into value and removes the cell; an empty
// stack leaves value unchanged.
void PopArgument(TVarItemList& args, Variant& value);
// Removes the top cell and gives the variable the argument was written as;
// none for a computed value or an empty stack.
TVar* PopVarArgument(TVarItemList& args);

}  // namespace quaver
