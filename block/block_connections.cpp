#include "block/block_connections.h"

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

void TVLMBlockConnections::Clear() {
  items_.clear();
  current_ = nullptr;
}

}  // namespace quaver
