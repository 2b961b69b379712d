// Memory streams: TCustomMemoryStream64 reads a block it is given,
// TMemoryStream64 owns its block and grows it in steps of 8 KiB.
#pragma once

#include "engine/stream64.h"

namespace quaver {

class TCustomMemoryStream64 : public TStream64 {
 public:
  int64_t GetSize() override { return size_; }
  int32_t Read(void* buffer, int32_t count) override;
  // The position is not clamped: beyond the end, reads give 0 bytes.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void* Memory() const { return memory_; }

 protected:
  void SetPointer(void* memory, int64_t size);

  void* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

class TMemoryStream64 : public TCustomMemoryStream64 {
 public:
  TMemoryStream64() = default;
  ~TMemoryStream64() override;
  TMemoryStream64(const TMemoryStream64&) = delete;
  TMemoryStream64& operator=(const TMemoryStream64&) = delete;

  // Keeps the position unless it lies beyond the new end.
  void SetSize(int64_t newSize) override;
  // Writing beyond the end grows the stream; a gap reads as zero bytes.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Capacity() const { return capacity_; }
  void SetCapacity(int64_t newCapacity);
  // Frees the block; size and position become 0.
  void Clear();

 protected:
  // Rounds a positive capacity up to 8 KiB and resizes the block; raises
  // EStreamError "Out of memory while expanding memory stream".
  virtual void* Realloc(int64_t& newCapacity);

 private:
  int64_t capacity_ = 0;
};

}  // namespace quaver
