/*
 * Gives blocks a built-in that turns a handle into a model object and reads one property of it by
 * name; registering adds it to the shared function table once.
 */
#include "tests/support/model/object_prop_builtin.h"

#include "block/block_functions.h"
#include "CASE/case_table.h"
#include "CASE/db_objects.h"
#include "platform/rtl/handle_table.h"

namespace quaver::test {
namespace {

void GetObjectProp(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Arguments come off in reverse order, so the property name, passed last, is popped first.
  const std::string prop = args.Pop().Value.AsString();
  const Variant object = args.Pop().Value;
  result = Variant::Null();
  if (object.IsNull() || object.IsEmpty()) return;
  const int32_t id = object.AsInteger();
  const HandleTable& handles = HandleTable::Instance();
  // A handle that fits neither type leaves the NULL set above.
  if (auto table = handles.Lookup<TCaseTable>(id)) result = table->GetPropValue(prop);
  else if (auto item = handles.Lookup<TCCollectionItem>(id)) result = item->GetPropValue(prop);
}

}  // namespace

void RegisterObjectPropBuiltin() {
  if (IsBuiltinFunction("vlmc_test_GetObjectProp")) return;
  RegisterBlockFunction(BlockFunctions(), "vlmc_test_GetObjectProp", 2, 1, "\"Object : variant\", \"PropName : string\"",
                        GetObjectProp);
  BlockFunctions().Sort();
}

}  // namespace quaver::test
