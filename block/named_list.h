// TNamedList: an owning list of named parse-model objects (variables,
// cursors) in the order they were added, found by name. Names are
// normalised by the dialect of the parse that made them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block/identifiers.h"

namespace quaver {

template <class T>
class TNamedList {
 public:
  // dialect points at the owning parse's dialect; without one dialect 3.
  explicit TNamedList(const int32_t* dialect = nullptr) : dialect_(dialect) {}

  int Count() const { return static_cast<int>(items_.size()); }
  // None outside the list.
  T* Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
  }
  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  // The first item whose Name equals name unchanged (exact) or normalised,
  // compared case-sensitively.
  T* FindByName(const std::string& name, bool exact = false) const {
    const std::string wanted = exact ? name : NormalizeIdent(name, Dialect());
    for (const auto& item : items_)
      if (item->Name == wanted) return item.get();
    return nullptr;
  }
  int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i)
      if (items_[static_cast<size_t>(i)].get() == item) return i;
    return -1;
  }
  void Delete(int index) {
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
  }
  void Clear() { items_.clear(); }
  int32_t Dialect() const { return dialect_ ? *dialect_ : 3; }

 private:
  const int32_t* dialect_;
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace quaver
