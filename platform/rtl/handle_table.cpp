#include "platform/rtl/handle_table.h"

#include <limits>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {

HandleTable& HandleTable::Instance() {
  // Never destroyed: objects still registered at exit may depend on
  // libraries that are already gone by then.
  static HandleTable* table = new HandleTable;
  return *table;
}

int32_t HandleTable::Add(Entry entry) {
  std::lock_guard<std::mutex> guard(lock_);
  if (next_ == std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of object handles");
  int32_t id = next_++;
  entries_.emplace(id, std::move(entry));
  return id;
}

bool HandleTable::Find(int32_t id, Entry& entry) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  entry = it->second;
  return true;
}

bool HandleTable::IsValid(int32_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.count(id) != 0;
}

bool HandleTable::Release(int32_t id) {
  std::shared_ptr<void> object;  // freed after the lock is dropped
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  object = std::move(it->second.Object);
  entries_.erase(it);
  return true;
}

int HandleTable::ReleaseObject(const void* object) {
  std::vector<std::shared_ptr<void>> released;  // freed after the lock is dropped
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.Object.get() == object) {
      released.push_back(std::move(it->second.Object));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return static_cast<int>(released.size());
}

int32_t HandleTable::IdOf(const void* object) const {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t found = 0;
  for (const auto& [id, entry] : entries_) {
    if (entry.Object.get() == object && (found == 0 || id < found)) found = id;
  }
  return found;
}

size_t HandleTable::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

}  // namespace quaver
