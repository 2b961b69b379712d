/*
 * Parameters sit in a list in order of arrival, searched linearly by upper-cased name.
 */
#include "engine/script_params.h"

#include "platform/rtl/strings.h"

namespace quaver {

void TScriptParams::Add(const std::string& name, const std::string& value) {
  // Nothing is replaced: after adding a=1 then A=2, Find gives 1.
  items_.emplace_back(AnsiUpperCase(name), value);
}

std::string TScriptParams::Find(const std::string& name) const {
  const std::string key = AnsiUpperCase(name);
  for (const auto& [itemName, value] : items_)
    if (itemName == key) return value;
  return "NULL";
}

}  // namespace quaver
