// What a host program can answer for block code: properties of its
// databases and its active database. The library installs none; without
// one the host built-ins answer NULL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/variant.h"

namespace quaver {

class TVLMBlock;

struct THostServiceHook {
  std::function<void(TVLMBlock*, int32_t databaseId, const std::string& name, Variant& result)> GetDatabaseProp;
  // result holds the value to set on entry.
  std::function<void(TVLMBlock*, int32_t databaseId, const std::string& name, Variant& result)> SetDatabaseProp;
  std::function<void(TVLMBlock*, Variant& result)> GetActiveDatabaseID;
};

// The hook stays the caller's; none uninstalls it.
void SetHostServiceHook(const THostServiceHook* hook);

// Feature switches -100 .. 3000, all on when the library starts.
bool FeatureEnabled(int32_t id);
void EnableAllFeatures();

}  // namespace quaver
