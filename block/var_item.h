// TVarItem and TVarItemList: the argument stack of the evaluator and the
// built-ins. A cell holds a value and the block variable it was read from
// (none for computed values), so that a built-in can write back into a
// variable passed as an argument. The top of the stack is the end of the list.
#pragma once

#include <vector>

#include "platform/rtl/variant.h"

namespace quaver {

class TVar;

struct TVarItem {
  Variant Value;
  TVar* Var = nullptr;
};

class TVarItemList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const TVarItem& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }

  void Push(Variant value, TVar* var = nullptr) { items_.push_back({std::move(value), var}); }
  // Removes the top cell and gives it; an empty stack gives an unassigned
  // value without a variable.
  TVarItem Pop() {
    if (items_.empty()) return {};
    TVarItem top = std::move(items_.back());
    items_.pop_back();
    return top;
  }
  void Clear() { items_.clear(); }

 private:
  std::vector<TVarItem> items_;
};

}  // namespace quaver
