/*
 * Draws a reduced picture of the editor's document with a frame around the part in view, and
 * scrolls the editor when that frame is pressed or dragged. SetCaseEditor ties the two objects
 * together, and UpdateExtent chooses the document area to show. Paint turns that area into
 * PictureScale and then places Frame and the objects by it. The mouse handlers convert with the
 * scale and frame the last paint left, so they need a paint before them.
 */
#include "CASE/designer/case_navigator.h"

#include <cmath>

#include "CASE/case_table.h"
#include "CASE/designer/back_buffers.h"
#include "CASE/designer/case_editor_window.h"

namespace quaver {

TCaseNavigator::TCaseNavigator() { CreateNavigatorBuffer(); }

TCaseNavigator::~TCaseNavigator() {
  SetCaseEditor(nullptr);
  FreeNavigatorBuffer();
}

void TCaseNavigator::SetCaseEditor(TCaseEditorWindow* editor) {
  if (editor_ == editor) return;
  // The editor's pointer is cleared only if it still leads here, so a navigator bound to the same
  // editor later keeps its link.
  if (editor_ && editor_->Navigator() == this) editor_->SetNavigator(nullptr);
  editor_ = editor;
  if (editor_) editor_->SetNavigator(this);
  UpdateExtent();
}

void TCaseNavigator::SetDrawOccupiedArea(bool value) {
  occupied_ = value;
  UpdateExtent();
}

void TCaseNavigator::UpdateExtent() {
  if (editor_) {
    TDocument& document = *editor_->Document;
    if (occupied_) {
      document.GetObjectsExtent(Origin, ExtentWidth, ExtentHeight, true);
    } else {
      Origin = {};
      ExtentWidth = document.DocumentWidth;
      ExtentHeight = document.DocumentHeight;
    }
  }
  Invalidate();
}

TPoint TCaseNavigator::ToPixel(double x, double y) const {
  return {SaturatedTrunc((x - Origin.X) * PictureScale), SaturatedTrunc((y - Origin.Y) * PictureScale)};
}

TDocPoint TCaseNavigator::ToDocument(int32_t x, int32_t y) const {
  return {x / PictureScale + Origin.X, y / PictureScale + Origin.Y};
}

void TCaseNavigator::ComputeFrame() {
  double left, top, right, bottom;
  editor_->ScreenToDocument(0, 0, left, top);
  editor_->ScreenToDocument(editor_->ClientWidth() - 1, editor_->ClientHeight() - 1, right, bottom);
  const TPoint topLeft = ToPixel(left, top);
  // The size comes from the document lengths, not from a second truncated corner, so the rounding
  // of the corner's position does not change it.
  Frame = {topLeft.X, topLeft.Y, topLeft.X + SaturatedTrunc((right - left) * PictureScale),
           topLeft.Y + SaturatedTrunc((bottom - top) * PictureScale)};
}

void TCaseNavigator::DrawObjects(TCanvas& canvas) {
  const int32_t corner = SaturatedTrunc(20 * PictureScale);
  std::vector<TDocumentMember*> members = editor_->Document->Objects->Members();
  // The walk runs backwards, so the first member is painted last and lies on top.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    auto* object = dynamic_cast<TLinkableObject*>(*it);
    if (!object || !object->IsVisible()) continue;
    const TDocRect b = object->GetBounds();
    const TPoint a = ToPixel(b.Left, b.Top), z = ToPixel(b.Right, b.Bottom);
    const TRect r{a.X, a.Y, z.X, z.Y};
    canvas.Pen = {object->BorderColor, 1, psSolid, pmCopy};
    if (auto* table = dynamic_cast<TCaseTable*>(object); table && !editor_->GetMaskTables()) {
      canvas.Brush = {table->Color, bsSolid};
      canvas.Rectangle(r);
    } else if (auto* note = dynamic_cast<TCaseNote*>(object); note && !editor_->GetMaskNotes()) {
      canvas.Brush = {note->Color, bsSolid};
      canvas.Rectangle(r);
    } else if (auto* view = dynamic_cast<TCaseView*>(object); view && !editor_->GetMaskViews()) {
      canvas.Brush = {view->Color, bsSolid};
      canvas.RoundRect(r, corner, corner);
    }
  }
}

void TCaseNavigator::Paint(TCanvas& window, const TRect& update) {
  TCairoCanvas& buffer = *NavigatorBackBuffer(ClientWidth(), ClientHeight());
  buffer.ClearClip();
  buffer.Brush = {clWindow, bsSolid};
  buffer.FillRect({0, 0, ClientWidth(), ClientHeight()});
  if (editor_ && ExtentWidth != 0 && ExtentHeight != 0) {
    // The picture keeps the extent's proportions; its width gives the scale.
    int32_t width = ClientWidth();
    // The tighter direction wins. A client of 200 x 100 with an extent of 1000 x 1000 gives 0.2 >
    // 0.1, so the width becomes 100 and the scale 0.1.
    if (static_cast<double>(ClientWidth()) / ExtentWidth > static_cast<double>(ClientHeight()) / ExtentHeight)
      width = SaturatedTrunc(static_cast<double>(ClientHeight()) * ExtentWidth / ExtentHeight);
    PictureScale = static_cast<double>(width) / ExtentWidth;
    // During a drag the mouse handlers own Frame, and recomputing it here would let rounding pull
    // it away from the pointer.
    if (!dragging_ || recomputeFrame_) {
      ComputeFrame();
      recomputeFrame_ = false;
    }
    DrawObjects(buffer);
    buffer.Pen = {RGB(255, 0, 0), 1, psSolid, pmCopy};
    buffer.Brush.Style = bsClear;
    buffer.Rectangle(Frame);
  }
  window.CopyRect(update, buffer, update);
}

void TCaseNavigator::MouseDown(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != mbLeft || !editor_ || PictureScale <= 0) return;
  if (!PtInRect(Frame, {x, y})) {
    const TDocPoint p = ToDocument(x, y);
    // Half the frame is taken off in document units, which centres the view on the pressed point:
    // 40 pixels at scale 0.1 move the corner 200 units left.
    editor_->ScrollToPoint(p.X - Frame.Width() / 2.0 / PictureScale, p.Y - Frame.Height() / 2.0 / PictureScale);
    // Since dragging_ is set below, the next paint would otherwise keep the old frame.
    recomputeFrame_ = true;
  }
  dragging_ = true;
  last_ = {x, y};
  SetCapture();
}

void TCaseNavigator::MouseMove(TShiftState, int32_t x, int32_t y) {
  if (!dragging_ || !editor_ || (x == last_.X && y == last_.Y)) return;
  Frame = {Frame.Left + x - last_.X, Frame.Top + y - last_.Y, Frame.Right + x - last_.X, Frame.Bottom + y - last_.Y};
  last_ = {x, y};
  const TDocPoint p = ToDocument(Frame.Left, Frame.Top);
  editor_->ScrollToPoint(p.X, p.Y);
}

void TCaseNavigator::MouseUp(TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button != mbLeft || !dragging_) return;
  dragging_ = false;
  ReleaseCapture();
  // With dragging_ off, the repaint takes the frame from the editor's real scroll position again.
  Invalidate();
}

}  // namespace quaver
