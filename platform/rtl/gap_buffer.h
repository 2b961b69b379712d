// TGapBuffer: a sequence by position whose free room lies where it last
// changed, so that runs of inserts and deletes at or near one place (a
// cursor walking a table) move only the elements between changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quaver {

template <typename T>
class TGapBuffer {
 public:
  size_t size() const { return slots_.size() - (gapEnd_ - gapStart_); }
  bool empty() const { return size() == 0; }
  T& operator[](size_t index) { return slots_[Slot(index)]; }
  const T& operator[](size_t index) const { return slots_[Slot(index)]; }

  void insert(size_t index, T value) {
    if (gapStart_ == gapEnd_) Grow();
    MoveGap(index);
    slots_[gapStart_++] = std::move(value);
  }
  void push_back(T value) { insert(size(), std::move(value)); }
  void erase(size_t index) {
    MoveGap(index);
    slots_[gapEnd_++] = T();
  }
  void clear() {
    slots_.clear();
    gapStart_ = gapEnd_ = 0;
  }

 private:
  size_t Slot(size_t index) const { return index < gapStart_ ? index : index + (gapEnd_ - gapStart_); }

  // The room starts at index afterwards.
  void MoveGap(size_t index) {
    if (gapStart_ == gapEnd_) {
      gapStart_ = gapEnd_ = index;
    } else if (index < gapStart_) {
      std::move_backward(slots_.begin() + index, slots_.begin() + gapStart_, slots_.begin() + gapEnd_);
      gapEnd_ -= gapStart_ - index;
      gapStart_ = index;
    } else if (index > gapStart_) {
      std::move(slots_.begin() + gapEnd_, slots_.begin() + gapEnd_ + (index - gapStart_), slots_.begin() + gapStart_);
      gapEnd_ += index - gapStart_;
      gapStart_ = index;
    }
  }

  // Doubles the slots, the new room at the end.
  void Grow() {
    gapStart_ = slots_.size();
    slots_.resize(std::max<size_t>(16, 2 * slots_.size()));
    gapEnd_ = slots_.size();
  }

  std::vector<T> slots_;
  size_t gapStart_ = 0, gapEnd_ = 0;  // the free slots
};

}  // namespace quaver
