/*
 * Keeps a stream's bytes in one heap block and tracks size, capacity and position separately.
 * Write and SetSize get room through SetCapacity, which lets Realloc round the request and resize
 * the block, then stores the result with SetPointer. Seek may leave the position past the end or
 * below zero, so Read and Write check it themselves.
 */
#include "engine/memory_stream64.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace quaver {

namespace {

constexpr int64_t MemoryDelta = 8192;

[[noreturn]] void RangeError() { throw ERangeError("Range check error"); }

}  // namespace

void TCustomMemoryStream64::SetPointer(void* memory, int64_t size) {
  memory_ = memory;
  size_ = size;
}

int32_t TCustomMemoryStream64::Read(void* buffer, int32_t count) {
  if (position_ < 0 || count < 0 || position_ >= size_) return 0;
  const int64_t n = std::min<int64_t>(count, size_ - position_);
  std::memcpy(buffer, static_cast<const char*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

int64_t TCustomMemoryStream64::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = position_; break;
    case soEnd: base = size_; break;
    default: return position_;
  }
  if (__builtin_add_overflow(base, offset, &position_)) RangeError();
  return position_;
}

// During destruction the virtual Realloc resolves to this class's version, even if a derived class
// overrides it.
TMemoryStream64::~TMemoryStream64() { Clear(); }

void TMemoryStream64::Clear() {
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

void TMemoryStream64::SetCapacity(int64_t newCapacity) {
  // Realloc compares against the old capacity_ and may throw, so capacity_ is set last, to the
  // rounded value handed back by reference.
  SetPointer(Realloc(newCapacity), size_);
  capacity_ = newCapacity;
}

void* TMemoryStream64::Realloc(int64_t& newCapacity) {
  if (newCapacity < 0) RangeError();
  // Keeps the rounding below from overflowing when it adds 8191. A request of 1 becomes 8192, 8193
  // becomes 16384, and 0 stays 0 and frees the block.
  if (newCapacity > std::numeric_limits<int64_t>::max() - MemoryDelta)
    throw EStreamError("Out of memory while expanding memory stream");
  if (newCapacity > 0 && newCapacity % MemoryDelta != 0)
    newCapacity = (newCapacity + MemoryDelta - 1) / MemoryDelta * MemoryDelta;
  if (newCapacity == capacity_) return memory_;
  if (newCapacity == 0) {
    std::free(memory_);
    return nullptr;
  }
  void* block = std::realloc(memory_, static_cast<size_t>(newCapacity));
  if (!block) throw EStreamError("Out of memory while expanding memory stream");
  return block;
}

void TMemoryStream64::SetSize(int64_t newSize) {
  if (newSize < 0) RangeError();
  const int64_t oldPosition = position_;
  const int64_t oldSize = size_;
  SetCapacity(newSize);
  size_ = newSize;
  // realloc leaves added bytes undefined, so growth is zeroed here.
  if (newSize > oldSize) std::memset(static_cast<char*>(memory_) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
  position_ = oldPosition > newSize ? newSize : oldPosition;
}

int32_t TMemoryStream64::Write(const void* buffer, int32_t count) {
  if (position_ < 0 || count < 0 || position_ > std::numeric_limits<int64_t>::max() - count) return 0;
  const int64_t end = position_ + count;
  // A count of 0 at position 0 stops here, before memcpy could be given an empty stream's null
  // block.
  if (end <= 0) return 0;
  if (end > size_) {
    if (end > capacity_) SetCapacity(end);
    // Bytes between the old end and the position read as zeros, never as
    // whatever the block held before.
    if (position_ > size_) std::memset(static_cast<char*>(memory_) + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  std::memcpy(static_cast<char*>(memory_) + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

}  // namespace quaver
