/*
 * Keeps one shared canvas for the editor and one for the navigator, each created on demand and
 * freed when its last user releases it.
 */
#include "CASE/designer/back_buffers.h"

#include <algorithm>
#include <memory>

namespace quaver {

namespace {

class TBackBuffer {
 public:
  void Acquire() { ++uses_; }
  void Release() {
    // A release without a matching acquire is ignored, so the count never goes below zero.
    if (uses_ > 0 && --uses_ == 0) image_.reset();
  }
  int Uses() const { return uses_; }
  TCairoCanvas* Image(int32_t width, int32_t height) {
    if (uses_ == 0) return nullptr;
    // The canvas only grows while in use: 100 by 50, then a request for 60 by 80, gives 100 by 80.
    // Growing replaces it, so pointers from earlier calls become invalid.
    if (!image_ || image_->Width() < width || image_->Height() < height)
      image_ = std::make_unique<TCairoCanvas>(std::max(width, image_ ? image_->Width() : 1),
                                              std::max(height, image_ ? image_->Height() : 1));
    return image_.get();
  }

 private:
  int uses_ = 0;
  std::unique_ptr<TCairoCanvas> image_;
};

TBackBuffer& EditorBuffer() {
  static TBackBuffer buffer;
  return buffer;
}

TBackBuffer& NavigatorBuffer() {
  static TBackBuffer buffer;
  return buffer;
}

}  // namespace

void AcquireBackBuffer() { EditorBuffer().Acquire(); }
void ReleaseBackBuffer() { EditorBuffer().Release(); }
void CreateNavigatorBuffer() { NavigatorBuffer().Acquire(); }
void FreeNavigatorBuffer() { NavigatorBuffer().Release(); }
int BackBufferUses() { return EditorBuffer().Uses(); }
int NavigatorBufferUses() { return NavigatorBuffer().Uses(); }
TCairoCanvas* EditorBackBuffer(int32_t width, int32_t height) { return EditorBuffer().Image(width, height); }
TCairoCanvas* NavigatorBackBuffer(int32_t width, int32_t height) { return NavigatorBuffer().Image(width, height); }

}  // namespace quaver
