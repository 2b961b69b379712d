// TCairoCanvas: a canvas over a cairo image surface (24-bit RGB), the only
// code that calls cairo. Antialiasing is off and the GDI pixel rules hold:
// right and bottom edges are outside a shape, a line leaves out its end
// pixel, and the not-XOR and merge-pen-not modes act on the pixels, so an
// outline drawn twice in not-XOR is gone. Fonts come through fontconfig.
#pragma once

#include <memory>

#include "platform/canvas/canvas.h"

namespace quaver {

class TCairoCanvas : public TCanvas {
 public:
  // White, width and height at least 1.
  TCairoCanvas(int32_t width, int32_t height);
  ~TCairoCanvas() override;
  TCairoCanvas(const TCairoCanvas&) = delete;
  TCairoCanvas& operator=(const TCairoCanvas&) = delete;

  int32_t Width() const override;
  int32_t Height() const override;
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

  // How many pixels the not-XOR and merge-pen-not modes have looked at.
  int64_t RasterPixels() const;
  // The pixel as a colour, 0 outside the surface.
  TColor Pixel(int32_t x, int32_t y) const;
  // Every pixel, row after row, for comparing two pictures.
  std::string PixelBytes() const;
  // Raises EFCreateError when the file cannot be written.
  void SavePng(const std::string& fileName) const;
  // A canvas holding the picture of a PNG file; EFOpenError when it cannot
  // be read.
  static std::unique_ptr<TCairoCanvas> LoadPng(const std::string& fileName);

 protected:
  void ApplyClip() override;

 private:
  void UseFont();
  // A polyline, or a filled polygon when closed.
  void PolyShape(const std::vector<TPoint>& points, bool closed);
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace quaver
