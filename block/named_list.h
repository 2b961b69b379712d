// TNamedList: an owning list of named parse-model objects (variables,
// cursors) in the order they were added, found by name through an index.
// Names are normalised by the dialect of the parse that made them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "block/identifiers.h"

namespace quaver {

class TItemNameIndex;

// What a TNamedList holds. While listed, the name changes only through
// SetListedName, so that the list finds the item by its new name.
class TNamedItem {
 public:
  TNamedItem() = default;
  TNamedItem(const TNamedItem&) = delete;
  TNamedItem& operator=(const TNamedItem&) = delete;

  std::string Name;

  void SetListedName(std::string name);

 private:
  friend class TItemNameIndex;
  TItemNameIndex* index_ = nullptr;
  uint64_t order_ = 0;  // the place among the items of its list
};

// The items of one list by their name as stored (compared exactly), those
// of one name in the order they were added.
class TItemNameIndex {
 public:
  TItemNameIndex() = default;
  TItemNameIndex(const TItemNameIndex&) = delete;
  TItemNameIndex& operator=(const TItemNameIndex&) = delete;

  void Add(TNamedItem* item);
  void Remove(TNamedItem* item);
  void Clear();
  // The first item added of the name; none without one.
  TNamedItem* First(const std::string& name) const;

 private:
  friend class TNamedItem;
  void Insert(TNamedItem* item);
  void Erase(TNamedItem* item);

  uint64_t added_ = 0;
  std::unordered_map<std::string, std::vector<TNamedItem*>> byName_;
};

template <class T>
class TNamedList {
 public:
  // dialect points at the owning parse's dialect; without one dialect 3.
  explicit TNamedList(const int32_t* dialect = nullptr) : dialect_(dialect) {}
  TNamedList(const TNamedList&) = delete;
  TNamedList& operator=(const TNamedList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // None outside the list.
  T* Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
  }
  T* Add(std::unique_ptr<T> item) {
    index_.Add(item.get());
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  // The first item whose Name equals name unchanged (exact) or normalised,
  // compared case-sensitively.
  T* FindByName(const std::string& name, bool exact = false) const {
    return static_cast<T*>(index_.First(exact ? name : NormalizeIdent(name, Dialect())));
  }
  int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i)
      if (items_[static_cast<size_t>(i)].get() == item) return i;
    return -1;
  }
  void Delete(int index) {
    if (index < 0 || index >= Count()) return;
    index_.Remove(items_[static_cast<size_t>(index)].get());
    items_.erase(items_.begin() + index);
  }
  void Clear() {
    index_.Clear();
    items_.clear();
  }
  int32_t Dialect() const { return dialect_ ? *dialect_ : 3; }

 private:
  const int32_t* dialect_;
  TItemNameIndex index_;
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace quaver
