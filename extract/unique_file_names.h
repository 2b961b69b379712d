// The names of the files a run writes into one folder, made from object
// names: safe as file names and unique within the folder.
#pragma once

#include <map>
#include <set>
#include <string>

namespace quaver {

class TUniqueFileNames {
 public:
  void Clear();
  // Keeps a name the run writes itself (its own scripts) from every object.
  void Reserve(const std::string& fileName);
  // The file of key (the same file every time it is asked): base made safe
  // plus extension, with "_2", "_3" ... after the base when that file is
  // already another key's or reserved.
  std::string For(const std::string& key, const std::string& base, const std::string& extension);

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> taken_;
};

}  // namespace quaver
