/*
 * Keeps the name and cell pairs in one sorted string list whose objects are heap cells made in
 * SetValue. The class deletes those cells itself, always before the entry that holds the pointer
 * goes.
 */
#include "block/global_vars.h"

namespace quaver {

TGlobalVars::TGlobalVars() {
  names_.SetCaseSensitive(false);
  names_.SetSorted(true);
}

TGlobalVars::~TGlobalVars() { Clear(); }

void TGlobalVars::SetValue(const std::string& name, const Variant& value) {
  int index = 0;
  if (names_.Find(name, index)) {
    // Written in place, so a pointer obtained from Find stays valid and shows the new value.
    Cell(index)->Value = value;
    return;
  }
  names_.AddObject(name, new TVarItem{value, nullptr});
}

const TVarItem* TGlobalVars::Find(const std::string& name) const {
  int index = 0;
  return names_.Find(name, index) ? Cell(index) : nullptr;
}

bool TGlobalVars::Remove(const std::string& name) {
  int index = 0;
  if (!names_.Find(name, index)) return false;
  delete Cell(index);
  names_.Delete(index);
  return true;
}

int TGlobalVars::Clear() {
  const int count = names_.Count();
  // The pointers live only in the list, so the cells go before names_.Clear().
  for (int i = 0; i < count; ++i) delete Cell(i);
  names_.Clear();
  return count;
}

TGlobalVars& GlobalVars() {
  static TGlobalVars list;
  return list;
}

namespace {
// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
[[maybe_unused]] TGlobalVars& globalVarsMade = GlobalVars();
}  // namespace

}  // namespace quaver
