/*
 * Keeps each name's items in a vector ordered by when they were added, so First is a hash lookup
 * plus front().
 */
#include "block/named_list.h"

#include <algorithm>

namespace quaver {

void TNamedItem::SetListedName(std::string name) {
  if (!index_) {
    Name = std::move(name);
    return;
  }
  // Erase looks under the current Name, so it runs before the change and Insert after it.
  index_->Erase(this);
  Name = std::move(name);
  index_->Insert(this);
}

void TItemNameIndex::Add(TNamedItem* item) {
  item->index_ = this;
  item->order_ = added_++;
  Insert(item);
}

void TItemNameIndex::Remove(TNamedItem* item) {
  Erase(item);
  item->index_ = nullptr;
}

void TItemNameIndex::Clear() { byName_.clear(); }

TNamedItem* TItemNameIndex::First(const std::string& name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second.front();
}

// A name's items stay in the order they were added, whenever each got it.
void TItemNameIndex::Insert(TNamedItem* item) {
  std::vector<TNamedItem*>& items = byName_[item->Name];
  // An item of order 2 renamed to a name held by orders 1 and 5 goes between them.
  const auto at = std::upper_bound(items.begin(), items.end(), item->order_,
                                   [](uint64_t order, const TNamedItem* other) { return order < other->order_; });
  items.insert(at, item);
}

void TItemNameIndex::Erase(TNamedItem* item) {
  const auto found = byName_.find(item->Name);
  if (found == byName_.end()) return;
  std::erase(found->second, item);
  // First calls front() unchecked, so no empty vector may remain.
  if (found->second.empty()) byName_.erase(found);
}

}  // namespace quaver
