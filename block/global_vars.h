// GlobalVars: the process-wide global variables of blocks. A sorted list,
// names compared without regard to case, each name with one value cell.
// The list outlives every block and script; it is freed, with its cells,
// when the library is unloaded. There is no locking: the library runs one
// script at a time per process.
#pragma once

#include <string>

#include "block/var_item.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TGlobalVars {
 public:
  TGlobalVars();
  ~TGlobalVars();
  TGlobalVars(const TGlobalVars&) = delete;
  TGlobalVars& operator=(const TGlobalVars&) = delete;

  int Count() const { return names_.Count(); }
  // Stores a copy of the value, replacing the one of an entry of that name.
  void SetValue(const std::string& name, const Variant& value);
  // The cell of that name; none when there is no entry.
  const TVarItem* Find(const std::string& name) const;
  // Removes the entry; false when there is none.
  bool Remove(const std::string& name);
  // Removes every entry; answers how many there were.
  int Clear();

 private:
  TVarItem* Cell(int index) const { return static_cast<TVarItem*>(names_.Objects(index)); }

  TStringList names_;
};

// The one list of the process.
TGlobalVars& GlobalVars();

}  // namespace quaver
