// TRecordingCanvas: keeps every drawing call with the pen, brush, font and
// clip it ran under, for tests to read back. Text metrics are fixed: a
// character is half the font height wide (rounded up), a line the font
// height plus 2 high.
#pragma once

#include "platform/canvas/canvas.h"

namespace quaver {

struct TCanvasCall {
  std::string Op;  // "LineTo", "Polyline", "Polygon", "Rectangle", "RoundRect", "Ellipse",
                   // "FillRect", "TextOut", "DrawText", "CopyRect", "StretchDraw"
  std::vector<TPoint> Points;  // LineTo: from, to; TextOut: the origin
  TRect Rect;
  std::string Text;
  uint32_t Flags = 0;
  int32_t A = 0, B = 0;  // RoundRect corner; StretchDraw image size
  TPen Pen;
  TBrush Brush;
  TCanvasFont Font;
  bool Clipped = false;
  TRect Clip;
};

class TRecordingCanvas : public TCanvas {
 public:
  TRecordingCanvas(int32_t width, int32_t height) : width_(width), height_(height) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void LineTo(int32_t x, int32_t y) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void Rectangle(const TRect& r) override;
  void RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) override;
  void Ellipse(const TRect& r) override;
  void FillRect(const TRect& r) override;
  TSize TextExtent(const std::string& text) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) override;
  void StretchDraw(const TRect& dest, const TCanvasImage& image) override;

  // The calls of one kind, in order.
  std::vector<TCanvasCall> CallsOf(const std::string& op) const;
  std::vector<TCanvasCall> Calls;

 protected:
  void ApplyClip() override {}
  void BeginDrawText(const std::string& text, const TRect& r, uint32_t flags) override;

 private:
  TCanvasCall& Record(const std::string& op);
  int32_t width_, height_;
};

}  // namespace quaver
