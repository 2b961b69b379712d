/*
 * Keeps one invalid rectangle that grows with each request and is painted in a single Paint call
 * by Update. Scroll positions are clamped against the client size, and a changed position
 * invalidates the whole control.
 */
#include "platform/canvas/headless_control.h"

#include <algorithm>

namespace quaver {

int32_t TControlScrollBar::MaxPosition() const {
  const int32_t extent = horizontal_ ? control_.ClientWidth() : control_.ClientHeight();
  return std::max(0, range_ - extent);
}

void TControlScrollBar::SetRange(int32_t value) {
  range_ = std::max(0, value);
  // A smaller range may leave the position too far along, so it is clamped again.
  SetPosition(position_);
}

void TControlScrollBar::SetPosition(int32_t value) {
  const int32_t clamped = std::clamp(value, 0, MaxPosition());
  if (clamped == position_) return;
  position_ = clamped;
  control_.Invalidate();
}

THeadlessControl::THeadlessControl() : surface_(std::make_unique<TCairoCanvas>(width_, height_)) { Invalidate(); }

THeadlessControl::~THeadlessControl() = default;

void THeadlessControl::SetClientSize(int32_t width, int32_t height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  surface_ = std::make_unique<TCairoCanvas>(width_, height_);
  // Setting each position to itself clamps it to the new size: range 300 and extent 100 allow 200,
  // extent 150 only 150.
  HorzScrollBar.SetPosition(HorzScrollBar.Position());
  VertScrollBar.SetPosition(VertScrollBar.Position());
  Resized();
  Invalidate();
}

void THeadlessControl::Invalidate() { invalid_ = {0, 0, width_, height_}; }

void THeadlessControl::InvalidateRect(const TRect& r) {
  invalid_ = UnionRect(invalid_, IntersectRect(r, {0, 0, width_, height_}));
}

bool THeadlessControl::Update() {
  if (invalid_.IsEmpty()) return false;
  const TRect update = invalid_;
  // Cleared before Paint, so that whatever Paint invalidates stays pending for the next Update.
  invalid_ = {};
  surface_->SetClipRect(update);
  Paint(*surface_, update);
  surface_->ClearClip();
  return true;
}

}  // namespace quaver
