// TVarItem and TVarItemList: the argument stack of the evaluator and the
// built-ins. A cell holds a value and the block variable it was read from
// (none for computed values), so that a built-in can write back into a
// variable passed as an argument. The top of the stack is the end of the list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace quaver {

class TVar;

struct TVarItem {
  TVarItem() = default;
  TVarItem(const Variant& value, TVar* var) : Value(value), Var(var) {}
  TVarItem(Variant&& value, TVar* var) : Value(std::move(value)), Var(var) {}

  Variant Value;
  TVar* Var = nullptr;
  // An integer literal, or a value computed from integer literals alone,
  // held as the double a block's number is: it counts as the exact integer
  // it stands for beside another exact number and in a variable of an exact
  // type.
  bool WholeLiteral = false;
  // A value of a SMALLINT, INTEGER, BIGINT, NUMERIC or DECIMAL variable, or
  // computed from one: its arithmetic fails past 64 bits, as the server's.
  bool Typed = false;
  // Of a computed value: the declared type (TVarTypeCode) it has from the
  // DATE, TIME, TIMESTAMP, BOOLEAN, FLOAT or DOUBLE values it was computed
  // from (each below 256); 0 otherwise. A variable's value has its
  // variable's type.
  uint8_t Declared = 0;
};

class TVarItemList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const TVarItem& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }

  void Push(const Variant& value, TVar* var = nullptr) { items_.emplace_back(value, var); }
  void Push(Variant&& value, TVar* var = nullptr) { items_.emplace_back(std::move(value), var); }
  // Removes the top cell and gives it; an empty stack gives an unassigned
  // value without a variable.
  TVarItem Pop() {
    if (items_.empty()) return {};
    TVarItem top = std::move(items_.back());
    items_.pop_back();
    return top;
  }
  // The top cell's value, removed; unassigned on an empty stack.
  Variant PopValue() {
    if (items_.empty()) return {};
    Variant top = std::move(items_.back().Value);
    items_.pop_back();
    return top;
  }
  void Clear() { items_.clear(); }

  // For the evaluator, which works on the top cells in place: the cell
  // count cells below the top (0 is the top), and removing the top cell.
  TVarItem& FromTop(int count) { return items_[items_.size() - 1 - static_cast<size_t>(count)]; }
  void Drop() { items_.pop_back(); }

 private:
  std::vector<TVarItem> items_;
};

}  // namespace quaver
