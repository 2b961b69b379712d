// How a built-in takes its arguments: from the top of the argument stack,
// last argument first.
#pragma once

#include <vector>

#include "block/var_item.h"

namespace quaver {

class TVar;
class TVLMBlock;
class TVLMBlockConnection;

// Copies the top cell's value into value and removes the cell; an empty
// stack leaves value unchanged.
void PopArgument(TVarItemList& args, Variant& value);
// Removes the top cell and gives the variable the argument was written as;
// none for a computed value or an empty stack.
TVar* PopVarArgument(TVarItemList& args);
// The top cell's value (unassigned on an empty stack), removed.
Variant PopValue(TVarItemList& args);
// The count a variadic built-in finds on top, then its arguments in call
// order.
std::vector<Variant> PopVariadic(TVarItemList& args);
// The variable an argument must be written as; fails when it was not.
TVar& PopVariable(TVarItemList& args, const char* parameter);

// The Firebird connection of the block whose handle the value holds; none
// for anything else. A value that is no number fails with the conversion
// error.
TVLMBlockConnection* FirebirdConnectionOf(TVLMBlock& block, const Variant& handle);

}  // namespace quaver
