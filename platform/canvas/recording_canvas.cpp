/*
 * Turns each drawing call into an entry in Calls instead of pixels. Record copies the current pen,
 * brush, font and clip, and the calling method then fills in its own arguments. Text is measured
 * by arithmetic on the font height alone, so layouts come out the same whatever fonts are
 * installed.
 */
#include "platform/canvas/recording_canvas.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace quaver {

TCanvasCall& TRecordingCanvas::Record(const std::string& op) {
  TCanvasCall call;
  call.Op = op;
  call.Pen = Pen;
  call.Brush = Brush;
  call.Font = Font;
  call.Clipped = HasClip();
  call.Clip = ClipRect();
  Calls.push_back(call);
  // The reference points into the vector and is good only until the next push_back, so callers
  // fill it in at once.
  return Calls.back();
}

void TRecordingCanvas::LineTo(int32_t x, int32_t y) {
  Record("LineTo").Points = {PenPos, {x, y}};
  // The pen moves after the entry has taken the old position, so the next LineTo starts where this
  // one ended.
  PenPos = {x, y};
}

void TRecordingCanvas::Polyline(const std::vector<TPoint>& points) { Record("Polyline").Points = points; }
void TRecordingCanvas::Polygon(const std::vector<TPoint>& points) { Record("Polygon").Points = points; }
void TRecordingCanvas::Rectangle(const TRect& r) { Record("Rectangle").Rect = r; }

void TRecordingCanvas::RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) {
  TCanvasCall& call = Record("RoundRect");
  call.Rect = r;
  call.A = cornerWidth;
  call.B = cornerHeight;
}

void TRecordingCanvas::Ellipse(const TRect& r) { Record("Ellipse").Rect = r; }
void TRecordingCanvas::FillRect(const TRect& r) { Record("FillRect").Rect = r; }

TSize TRecordingCanvas::TextExtent(const std::string& text) {
  // In 64 bits: a font height may be any int32.
  const int64_t height = std::min<int64_t>(std::llabs(Font.Height == 0 ? 11 : Font.Height), 100000);
  return {static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(text.size()) * ((height + 1) / 2), INT32_MAX)),
          static_cast<int32_t>(height + 2)};
}

void TRecordingCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  TCanvasCall& call = Record("TextOut");
  call.Points = {{x, y}};
  call.Text = text;
}

void TRecordingCanvas::BeginDrawText(const std::string& text, const TRect& r, uint32_t flags) {
  // This entry comes before the TextOut entries of its lines and holds the caller's clip, while
  // theirs hold the one DrawText has set.
  TCanvasCall& call = Record("DrawText");
  call.Text = text;
  call.Rect = r;
  call.Flags = flags;
}

void TRecordingCanvas::CopyRect(const TRect& dest, TCanvas&, const TRect& sourceRect) {
  TCanvasCall& call = Record("CopyRect");
  call.Rect = dest;
  call.Points = {{sourceRect.Left, sourceRect.Top}, {sourceRect.Right, sourceRect.Bottom}};
}

void TRecordingCanvas::StretchDraw(const TRect& dest, const TCanvasImage& image) {
  TCanvasCall& call = Record("StretchDraw");
  call.Rect = dest;
  call.A = image.Width;
  call.B = image.Height;
}

std::vector<TCanvasCall> TRecordingCanvas::CallsOf(const std::string& op) const {
  std::vector<TCanvasCall> result;
  for (const TCanvasCall& call : Calls)
    if (call.Op == op) result.push_back(call);
  return result;
}

}  // namespace quaver
