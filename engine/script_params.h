// TScriptParams: the values of script parameters (":NAME") by name, as a
// parameter file defines them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quaver {

class TScriptParams {
 public:
  // The name is stored in upper case.
  void Add(const std::string& name, const std::string& value);
  // The value of the first parameter of that name (any case), or "NULL".
  std::string Find(const std::string& name) const;
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace quaver
