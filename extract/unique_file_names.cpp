/*
 * Gives each key one file name: files_ keeps the answer by key, taken_ the names in use, reserved
 * ones included.
 */
#include "extract/unique_file_names.h"

#include "platform/os/paths.h"

namespace quaver {

void TUniqueFileNames::Clear() {
  files_.clear();
  taken_.clear();
}

void TUniqueFileNames::Reserve(const std::string& fileName) { taken_.insert(fileName); }

std::string TUniqueFileNames::For(const std::string& key, const std::string& base, const std::string& extension) {
  if (const auto known = files_.find(key); known != files_.end()) return known->second;
  const std::string safe = SafeFileName(base);
  std::string name = safe + extension;
  // With t.sql and t_2.sql taken, a new key of base t gets t_3.sql.
  for (int suffix = 2; taken_.contains(name); ++suffix) name = safe + "_" + std::to_string(suffix) + extension;
  taken_.insert(name);
  files_.emplace(key, name);
  return name;
}

}  // namespace quaver
