// THeadlessControl: a window control without a window. It has a client
// size, two scroll bars, mouse capture and a cursor name, keeps the part of
// it that needs painting and paints it into its window surface when asked,
// and takes mouse and key input as a host's message loop would deliver it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas/cairo_canvas.h"

namespace quaver {

using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Windows virtual-key codes the editors read.
constexpr uint16_t VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
                   VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E;

class THeadlessControl;

class TControlScrollBar {
 public:
  TControlScrollBar(THeadlessControl& control, bool horizontal) : control_(control), horizontal_(horizontal) {}
  int32_t Range() const { return range_; }
  void SetRange(int32_t value);
  int32_t Position() const { return position_; }
  // Kept within 0 .. Range - client extent; a change repaints the control.
  void SetPosition(int32_t value);
  int32_t Increment = 8;
  bool Visible = false;

 private:
  int32_t MaxPosition() const;
  THeadlessControl& control_;
  bool horizontal_;
  int32_t range_ = 0, position_ = 0;
};

class THeadlessControl {
 public:
  THeadlessControl();
  virtual ~THeadlessControl();
  THeadlessControl(const THeadlessControl&) = delete;
  THeadlessControl& operator=(const THeadlessControl&) = delete;

  int32_t ClientWidth() const { return width_; }
  int32_t ClientHeight() const { return height_; }
  // The window surface follows the size; the whole control needs painting.
  void SetClientSize(int32_t width, int32_t height);

  void SetCapture() { capture_ = true; }
  void ReleaseCapture() { capture_ = false; }
  bool MouseCapture() const { return capture_; }

  void Invalidate();
  void InvalidateRect(const TRect& r);
  const TRect& InvalidRect() const { return invalid_; }
  // Paints the invalid part into the window surface; false when none was.
  bool Update();
  TCairoCanvas& WindowSurface() { return *surface_; }

  // Input, as the window's messages bring it.
  virtual void MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseMove(TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseWheel(TShiftState /*shift*/, int32_t /*delta*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void KeyDown(uint16_t& /*key*/, TShiftState /*shift*/) {}
  virtual void KeyUp(uint16_t& /*key*/, TShiftState /*shift*/) {}

  TControlScrollBar HorzScrollBar{*this, true};
  TControlScrollBar VertScrollBar{*this, false};
  std::string Cursor = "crDefault";

 protected:
  // Draws the update rectangle onto the window surface.
  virtual void Paint(TCanvas& /*window*/, const TRect& /*update*/) {}
  virtual void Resized() {}

 private:
  int32_t width_ = 100, height_ = 100;
  bool capture_ = false;
  TRect invalid_;
  std::unique_ptr<TCairoCanvas> surface_;
};

}  // namespace quaver
