// Block packages: created, filled with resources, written to and read
// from their XML file, and freed by block code, which alone owns them.
#include <memory>

#include "builtins/arguments.h"
#include "builtins/block_package.h"
#include "builtins/builtins.h"
#include "builtins/handle_objects.h"

namespace quaver {
namespace {

const char* const kPackage = "block package";

std::shared_ptr<TVLMBlockPackage> PackageOf(const Variant& handle) {
  return HandleObject<TVLMBlockPackage>(handle, kPackage);
}

// Options have no effect.
void vlmc_pkg_Create(TVarItemList& args, TVLMBlock*, Variant& result) {
  PopValue(args);
  result = Variant::Null();
  result = NewHandle(std::make_unique<TVLMBlockPackage>());
}

// Sets no result.
void vlmc_pkg_Free(TVarItemList& args, TVLMBlock*, Variant&) {
  FreeHandleObject<TVLMBlockPackage>(PopValue(args), kPackage);
}

// Attributes have no effect.
void vlmc_pkg_AddResource(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  PopValue(args);
  const std::string data = PopValue(args).AsString();
  const std::string name = PopValue(args).AsString();
  result = PackageOf(PopValue(args))->AddResource(name, data);
}

// NULL for a package without a root (a load that did not parse).
void vlmc_pkg_GetAsString(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const auto package = PackageOf(PopValue(args));
  if (package->Root()) result = package->GetAsString();
}

// The counterpart of vlmc_pkg_GetAsString: the text replaces the tree as
// a file's content does on loading.
void vlmc_pkg_SetAsString(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const std::string text = PopValue(args).AsString();
  PackageOf(PopValue(args))->SetAsString(text);
}

void vlmc_pkg_SaveToFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const std::string fileName = PopValue(args).AsString();
  PackageOf(PopValue(args))->SaveToFile(fileName);
}

void vlmc_pkg_LoadFromFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const std::string fileName = PopValue(args).AsString();
  PackageOf(PopValue(args))->LoadFromFile(fileName);
}

}  // namespace

void RegisterPackageBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_pkg_Create", 1, "\"Options : string\"", vlmc_pkg_Create},
      {"vlmc_pkg_Free", 1, "\"Package : variant\"", vlmc_pkg_Free},
      {"vlmc_pkg_LoadFromFile", 2, "\"Package : variant\", \"FileName : string\"", vlmc_pkg_LoadFromFile},
      {"vlmc_pkg_SaveToFile", 2, "\"Package : variant\", \"FileName : string\"", vlmc_pkg_SaveToFile},
      {"vlmc_pkg_GetAsString", 1, "\"Package : variant\"", vlmc_pkg_GetAsString},
      {"vlmc_pkg_SetAsString", 2, "\"Package : variant\", \"Value : string\"", vlmc_pkg_SetAsString},
      {"vlmc_pkg_AddResource", 4,
       "\"Package : variant\", \"ResourceName : string\", \"ResourceData : variant\", \"Attributes : string\"",
       vlmc_pkg_AddResource},
  });
}

}  // namespace quaver
