// TCanvas: the drawing surface the diagram painter draws through, with the
// behaviour of a GDI device context: pens (styles, width, the copy, not-XOR
// and merge-pen-not modes), brushes, fonts from LOGFONTA values, the shapes,
// text with end ellipsis or word wrap, clipping, copies from another canvas
// and stretched images, at 96 pixels per inch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

// 0x00BBGGRR; 0x80000000 + n is system colour n.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSystem(int index) { return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index)); }
constexpr TColor clWindow = clSystem(5);
constexpr TColor clWindowText = clSystem(8);
constexpr TColor clBtnFace = clSystem(15);
constexpr TColor clHighlight = clSystem(13);
constexpr TColor RGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }
// A system colour takes the default Windows scheme's value; others pass.
TColor ColorToRGB(TColor color);

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};
struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TSize {
  int32_t cx = 0, cy = 0;
};
// The overlap of two rectangles; empty when they miss.
TRect IntersectRect(const TRect& a, const TRect& b);
TRect UnionRect(const TRect& a, const TRect& b);
bool PtInRect(const TRect& r, const TPoint& p);

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmCopy, pmNotXor, pmMergePenNot };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  bool operator==(const TPen&) const = default;
};
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  bool operator==(const TBrush&) const = default;
};
struct TCanvasFont {
  int32_t Height = -11;  // below 0: character height in pixels, as lfHeight
  int32_t Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t CharSet = 0;
  std::string Name = "MS Sans Serif";
  TColor Color = clBlack;
  bool operator==(const TCanvasFont&) const = default;
};
// A 60-byte LOGFONTA; all zero gives the default font.
TCanvasFont FontFromLogFont(const std::array<uint8_t, 60>& logFont);

// DrawText flags, with their Windows values.
constexpr uint32_t DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                   DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
                   DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;

// An RGBA image, 8 bits a channel, not premultiplied, row after row.
struct TCanvasImage {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;
  static constexpr int32_t PixelsPerInch = 96;

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  void MoveTo(int32_t x, int32_t y) { PenPos = {x, y}; }
  // From the pen position; the end pixel is not drawn.
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void Polyline(const std::vector<TPoint>& points) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  // Right and bottom edges are outside the shape.
  virtual void Rectangle(const TRect& r) = 0;
  virtual void RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) = 0;
  virtual void Ellipse(const TRect& r) = 0;
  // The brush only, no outline.
  virtual void FillRect(const TRect& r) = 0;
  virtual TSize TextExtent(const std::string& text) = 0;
  int32_t TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int32_t TextHeight(const std::string& text) { return TextExtent(text).cy; }
  // Transparent background; (x, y) is the top left of the text cell.
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
  // Lines laid out in r as the flags say; with DT_CALCRECT r receives the
  // size they need and nothing is drawn. Answers the text's height.
  int32_t DrawText(const std::string& text, TRect& r, uint32_t flags);
  void SetClipRect(const TRect& r);
  void ClearClip();
  bool HasClip() const { return hasClip_; }
  const TRect& ClipRect() const { return clip_; }
  virtual void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) = 0;
  virtual void StretchDraw(const TRect& dest, const TCanvasImage& image) = 0;

  TPen Pen;
  TBrush Brush;
  TCanvasFont Font;
  TPoint PenPos;

 protected:
  virtual void ApplyClip() = 0;
  // Called by DrawText before its lines; the recording canvas notes it.
  virtual void BeginDrawText(const std::string& /*text*/, const TRect& /*r*/, uint32_t /*flags*/) {}

 private:
  std::vector<std::string> LayOutLines(const std::string& text, int32_t width, uint32_t flags);
  std::string WithEllipsis(const std::string& line, int32_t width);
  bool hasClip_ = false;
  TRect clip_;
};

}  // namespace quaver
