#include "builtins/arguments.h"

namespace quaver {

void PopArgument(TVarItemList& args, Variant& value) {
  if (!args.Empty()) value = args.Pop().Value;
}

TVar* PopVarArgument(TVarItemList& args) { return args.Pop().Var; }

}  // namespace quaver
