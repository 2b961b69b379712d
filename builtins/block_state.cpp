// Block state: the last error the running block recorded, the global
// variables, the feature switches, the host's version and the host's answers.
#include <array>

#include "block/global_vars.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/host_hook.h"
#include "engine/library.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

const char* const kNoParameters = "\"** No parameters expected **\"";

// Folds "no block" and "no recorded error" into one null pointer, which the three readers below
// answer with NULL.
const TVLMBlockError* LastErrorOf(TVLMBlock* block) { return block ? block->LastError() : nullptr; }

void vlmc_GetLastError(TVarItemList&, TVLMBlock* block, Variant& result) {
  const TVLMBlockError* error = LastErrorOf(block);
  result = error ? Variant(error->Message) : Variant::Null();
}

void vlmc_err_SQLCode(TVarItemList&, TVLMBlock* block, Variant& result) {
  const TVLMBlockError* error = LastErrorOf(block);
  result = error ? Variant(error->SQLCode) : Variant::Null();
}

void vlmc_err_Name(TVarItemList&, TVLMBlock* block, Variant& result) {
  const TVLMBlockError* error = LastErrorOf(block);
  result = error ? Variant(error->ExceptionName) : Variant::Null();
}

// A NULL name fails with the conversion error in all three.
void vlmc_SetGlobalVar(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Arguments come off the list last first: the value is on top and the name below it. The other
  // handlers here pop in the same reverse order of their parameter text.
  const Variant value = PopValue(args);
  GlobalVars().SetValue(PopValue(args).AsString(), value);
  result = 0;
}

void vlmc_GetGlobalVar(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant defaultValue = PopValue(args);
  const TVarItem* cell = GlobalVars().Find(PopValue(args).AsString());
  // The default stands in only for a name without an entry; a variable that exists and holds NULL
  // answers NULL.
  result = cell ? cell->Value : defaultValue;
}

// The empty name removes every entry and answers how many there were.
void vlmc_FreeGlobalVar(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string name = PopValue(args).AsString();
  // The cast gives both branches an integer, so removing one name answers with a count just as
  // clearing does.
  result = name.empty() ? GlobalVars().Clear() : static_cast<int32_t>(GlobalVars().Remove(name));
}

constexpr int32_t kFirstFeature = -100;
constexpr int32_t kLastFeature = 3000;
// One slot per identifier from -100 to 3000, 3101 in all: -100 is at index 0 and 3000 at index
// 3100. The slots start out false until EnableAllFeatures or a switch sets them.
std::array<bool, kLastFeature - kFirstFeature + 1> features;

// Only the pointer is kept, so the host's structure must stay alive while it is set. Null means no
// host answers, and each member is also tested before its call because a host may fill in just
// some of them.
const THostServiceHook* hostHook = nullptr;

// 0 switches every feature; other identifiers outside the table, and
// arguments that are no number, change nothing.
void SwitchFeature(TVarItemList& args, bool on) {
  int32_t id = 0;
  try {
    // A failed conversion is swallowed here, so a bad identifier does not end the block with an
    // error.
    id = PopValue(args).AsInteger();
  } catch (const Exception&) {
    return;
  }
  // Filling also sets the slot of 0 itself, at index 100, so a later query for 0 tells how the
  // last switch of all features went.
  if (id == 0) features.fill(on);
  if (id != 0 && id >= kFirstFeature && id <= kLastFeature) features[static_cast<size_t>(id - kFirstFeature)] = on;
}

// Set no result.
void vlmc_EnableFeature(TVarItemList& args, TVLMBlock*, Variant&) { SwitchFeature(args, true); }
void vlmc_DisableFeature(TVarItemList& args, TVLMBlock*, Variant&) { SwitchFeature(args, false); }

void vlmc_GetVLMVersion(TVarItemList&, TVLMBlock*, Variant& result) { result = VLMVersion; }

void vlmc_vlm_GetDatabaseProp(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // Both arguments are popped and converted before the hook is looked at, so a bad one fails the
  // same way with or without a host.
  const std::string name = PopValue(args).AsString();
  const int32_t id = PopValue(args).AsInteger();
  result = Variant::Null();
  // The result is already NULL here, so that is the answer when the hook leaves it alone.
  if (hostHook && hostHook->GetDatabaseProp) hostHook->GetDatabaseProp(block, id, name, result);
}

void vlmc_vlm_SetDatabaseProp(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant value = PopValue(args);
  const std::string name = PopValue(args).AsString();
  const int32_t id = PopValue(args).AsInteger();
  result = Variant::Null();
  if (!hostHook || !hostHook->SetDatabaseProp) return;
  // The value reaches the hook through result, so the block gets it back unless the hook changes
  // it. Without a hook the answer stays NULL, which lets a block tell the two cases apart for any
  // value but NULL.
  result = value;
  hostHook->SetDatabaseProp(block, id, name, result);
}

void vlmc_vlm_GetActiveDatabaseID(TVarItemList&, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  if (hostHook && hostHook->GetActiveDatabaseID) hostHook->GetActiveDatabaseID(block, result);
}

}  // namespace

void SetHostServiceHook(const THostServiceHook* hook) { hostHook = hook; }

bool FeatureEnabled(int32_t id) {
  // The range test must come before the index is formed: 3001 would give 3101, one past the last
  // slot. Identifiers outside the table therefore read as disabled, even after all features were
  // enabled.
  return id >= kFirstFeature && id <= kLastFeature && features[static_cast<size_t>(id - kFirstFeature)];
}

void EnableAllFeatures() { features.fill(true); }

void RegisterBlockStateBuiltins(TVLMBlockFunctions& functions) {
  // The number in each row equals the count of values its handler pops, so the two have to change
  // together. The trailing 0 on the two feature switches replaces the row's default Flag of 1.
  // vlmc_err_Message shares its handler with vlmc_GetLastError.
  RegisterRows(functions, {
      {"vlmc_GetLastError", 0, "", vlmc_GetLastError},
      {"vlmc_err_SQLCode", 0, kNoParameters, vlmc_err_SQLCode},
      {"vlmc_err_Message", 0, kNoParameters, vlmc_GetLastError},
      {"vlmc_err_Name", 0, kNoParameters, vlmc_err_Name},
      {"vlmc_SetGlobalVar", 2, "\"VarName : string\", \"VarValue : variant\"", vlmc_SetGlobalVar},
      {"vlmc_GetGlobalVar", 2, "\"VarName : string\", \"DefaultValue : variant\"", vlmc_GetGlobalVar},
      {"vlmc_FreeGlobalVar", 1, "\"VarName : string\"", vlmc_FreeGlobalVar},
      {"vlmc_EnableFeature", 1, "\"FeatureID : integer\"", vlmc_EnableFeature, 0},
      {"vlmc_DisableFeature", 1, "\"FeatureID : integer\"", vlmc_DisableFeature, 0},
      {"vlmc_GetVLMVersion", 0, kNoParameters, vlmc_GetVLMVersion},
      {"vlmc_vlm_GetDatabaseProp", 2, "\"DatabaseID : integer\", \"PropertyName : string\"", vlmc_vlm_GetDatabaseProp},
      {"vlmc_vlm_SetDatabaseProp", 3, "\"DatabaseID : integer\", \"PropertyName : string\", \"Value : variant\"",
       vlmc_vlm_SetDatabaseProp},
      {"vlmc_vlm_GetActiveDatabaseID", 0, kNoParameters, vlmc_vlm_GetActiveDatabaseID},
  });
}

}  // namespace quaver
