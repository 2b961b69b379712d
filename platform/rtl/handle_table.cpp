/*
 * Maps 32-bit ids to shared ownership of objects and back. Add stores each registration in two
 * maps, by id and by object address, and Release and ReleaseObject take it out of both, so the two
 * must always change together. One mutex covers every access to the maps, and Find hands out
 * copies that outlast the lock.
 */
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

namespace {
// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
[[maybe_unused]] HandleTable& tableMade = HandleTable::Instance();
}  // namespace

int32_t HandleTable::Add(Entry entry) {
  std::lock_guard<std::mutex> guard(lock_);
  if (next_ == std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of object handles");
  int32_t id = next_++;
  // Must come before the move below, which empties entry.Object and would leave a null address as
  // the key.
  ids_.emplace(entry.Object.get(), id);
  entries_.emplace(id, std::move(entry));
  return id;
}

bool HandleTable::Find(int32_t id, Entry& entry) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  // Copying the shared pointer under the lock keeps the object alive even if another thread
  // releases the id right afterwards.
  entry = it->second;
  return true;
}

bool HandleTable::IsValid(int32_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.count(id) != 0;
}

bool HandleTable::Release(int32_t id) {
  // Declared before the guard and so destroyed after it: a destructor that calls the table again
  // would otherwise block on lock_, which is not recursive.
  std::shared_ptr<void> object;  // freed after the lock is dropped
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  object = std::move(it->second.Object);
  entries_.erase(it);
  auto [first, last] = ids_.equal_range(object.get());
  for (; first != last; ++first) {
    if (first->second == id) {
      ids_.erase(first);
      break;
    }
  }
  return true;
}

int HandleTable::ReleaseObject(const void* object) {
  std::vector<std::shared_ptr<void>> released;  // freed after the lock is dropped
  std::lock_guard<std::mutex> guard(lock_);
  auto [first, last] = ids_.equal_range(object);
  for (auto it = first; it != last; ++it) {
    auto entry = entries_.find(it->second);
    released.push_back(std::move(entry->second.Object));
    entries_.erase(entry);
  }
  ids_.erase(first, last);
  return static_cast<int>(released.size());
}

int32_t HandleTable::IdOf(const void* object) const {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t found = 0;
  auto [first, last] = ids_.equal_range(object);
  for (; first != last; ++first) {
    // Equal keys come in no order of id, so the smallest is searched for; ids only rise, which
    // makes it the earliest registration still live.
    if (found == 0 || first->second < found) found = first->second;
  }
  return found;
}

size_t HandleTable::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

}  // namespace quaver
