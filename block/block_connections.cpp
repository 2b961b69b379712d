#include "block/block_connections.h"

#include "platform/rtl/strings.h"

namespace quaver {

TVLMBlockConnection::TVLMBlockConnection(std::string name, int32_t connectionType)
    : Name(std::move(name)), ConnectionType(connectionType) {}

TVLMBlockConnection* TVLMBlockConnections::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

TVLMBlockConnection* TVLMBlockConnections::AddDefaultConnection() {
  items_.insert(items_.begin(), std::make_unique<TVLMBlockConnection>(DefaultConnectionName, ctInterBase));
  current_ = items_.front().get();
  return current_;
}

TVLMBlockConnection* TVLMBlockConnections::DefaultConnection() const {
  if (items_.empty() || items_.front()->Name != DefaultConnectionName) return nullptr;
  return items_.front().get();
}

TVLMBlockConnection* TVLMBlockConnections::FindByName(const std::string& name) const {
  for (const auto& item : items_)
    if (SameText(item->Name, name)) return item.get();
  return nullptr;
}

void TVLMBlockConnections::Clear() {
  items_.clear();
  current_ = nullptr;
}

}  // namespace quaver
