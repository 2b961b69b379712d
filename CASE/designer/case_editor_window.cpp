/*
 * Keeps the view state of a diagram window and paints it. Scale, scroll positions and ViewOrigin
 * together define the mapping between window pixels and document units, which hit tests, outlines
 * and scrolling share. A change of scale must be followed by new scroll ranges and a repaint.
 * Selection handles point at objects of the document, so they are dropped before those objects go
 * or become masked. Painting fills a back buffer and then copies the updated part to the window.
 */
#include "CASE/designer/case_editor_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CASE/case_table.h"
#include "CASE/designer/back_buffers.h"
#include "CASE/designer/case_navigator.h"
#include "CASE/designer/diagram_painter.h"
#include "CASE/link.h"

namespace quaver {

namespace {

// Must stay in ascending order: ZoomIn takes the first step above the scale, and ZoomOut searches
// from the end for the first below it. From 1.2 they lead to 1.5 and 1.
constexpr double kZoomSteps[] = {0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

int32_t Saturate(double value) {
  // std::clamp passes NaN through, and converting that to an integer is undefined.
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

bool IsLink(TGraphicalObject* object) { return dynamic_cast<TLink*>(object) != nullptr; }
template <class T>
bool IsA(TGraphicalObject* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

}  // namespace

int32_t ScaledLength(double units, double scale) { return SaturatedTrunc(units * scale); }

TCaseEditorWindow::TCaseEditorWindow() {
  // Paint relies on this use, as EditorBackBuffer gives nullptr while nobody holds the buffer. The
  // destructor gives it back.
  AcquireBackBuffer();
  Cursor = ModeCursor(emSelect);
  UpdateScrollRanges();
}

TCaseEditorWindow::~TCaseEditorWindow() {
  // The navigator must let go of the editor first. The handles then go while the document and its
  // objects still exist.
  if (navigator_) navigator_->SetCaseEditor(nullptr);
  Selection.Clear();
  CurrentHandle = nullptr;
  Document.reset();
  ReleaseBackBuffer();
}

void TCaseEditorWindow::Clear() {
  ClearSelection();
  TCaseEditor::Clear();
}

// ---- properties ----

void TCaseEditorWindow::DropHandles(const std::function<bool(TGraphicalObject*)>& drops) {
  bool removed = false;
  for (TResizer* resizer : Selection.Items())
    if (drops(resizer->Object)) {
      if (resizer == CurrentHandle) CurrentHandle = nullptr;
      Selection.Remove(resizer);
      removed = true;
    }
  // Reported once after the loop, however many handles were dropped, and not at all if none were.
  if (removed) SelectionChanged();
}

void TCaseEditorWindow::SetMask(bool& flag, bool value, const std::function<bool(TGraphicalObject*)>& drops) {
  if (flag == value) return;
  flag = value;
  // Switching a mask on drops the links from the selection as well as the masked kind; switching
  // it off leaves the selection alone.
  if (value) DropHandles([&](TGraphicalObject* object) { return IsLink(object) || drops(object); });
  Invalidate();
}

void TCaseEditorWindow::SetMaskTables(bool value) { SetMask(maskTables_, value, IsA<TCaseTable>); }
// The filter can return false because SetMask drops links in any case.
void TCaseEditorWindow::SetMaskLinks(bool value) { SetMask(maskLinks_, value, [](TGraphicalObject*) { return false; }); }
void TCaseEditorWindow::SetMaskNotes(bool value) { SetMask(maskNotes_, value, IsA<TCaseNote>); }
void TCaseEditorWindow::SetMaskViews(bool value) { SetMask(maskViews_, value, IsA<TCaseView>); }

void TCaseEditorWindow::SetShortView(bool value) {
  if (Document->ShortView == value) return;
  Document->SetShortView(value);
  // A canvas of one pixel is enough, as the painter only measures with it.
  TCairoCanvas scratch(1, 1);
  TDiagramPainter painter(*this, scratch);
  for (TDocumentMember* member : Document->Objects->Members()) {
    auto* object = dynamic_cast<TLinkableObject*>(member);
    // Notes keep their size. The other linkable objects are measured again and grow or shrink from
    // a fixed top left corner.
    if (!object || IsA<TCaseNote>(object)) continue;
    const TDocRect r = object->GetBounds();
    const TDocPoint size = painter.MeasureObject(object);
    object->SetBounds(DocRect(r.Left, r.Top, r.Left + size.X, r.Top + size.Y));
  }
  Invalidate();
}

void TCaseEditorWindow::SetMaximalDescriptionLength(int32_t value) {
  if (Document->MaximalDescriptionLength == value) return;
  Document->SetMaximalDescriptionLength(value);
  Invalidate();
}

void TCaseEditorWindow::SetTableDrawMode(int32_t value) {
  if (Document->TableDrawMode == value) return;
  Document->SetTableDrawMode(value);
  Invalidate();
}

// ---- scale, scrolling, coordinates ----

void TCaseEditorWindow::SetScale(double value) {
  // A scale must be a positive number; anything else is refused.
  if (!std::isfinite(value) || value <= 0 || std::fabs(value - Scale) <= 1e-6) return;
  // Ranges and repaint are left to the caller, as ZoomIn and ZoomOut do it.
  Scale = value;
  if (OnScaleChanged) OnScaleChanged(Document.get());
}

void TCaseEditorWindow::ZoomIn() {
  if (!CanZoomIn()) return;
  for (double step : kZoomSteps)
    if (step > Scale) {
      SetScale(step);
      break;
    }
  UpdateScrollRanges();
  Invalidate();
}

void TCaseEditorWindow::ZoomOut() {
  if (!CanZoomOut()) return;
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (*it < Scale) {
      SetScale(*it);
      break;
    }
  UpdateScrollRanges();
  Invalidate();
}

void TCaseEditorWindow::ScreenToDocument(int32_t x, int32_t y, double& docX, double& docY) const {
  // Added up as doubles, so large scroll positions cannot overflow. With x = 100, a scroll
  // position of 50, no origin and a scale of 2, the result is 75.
  docX = (static_cast<double>(x) + HorzScrollBar.Position() + ViewOrigin.X) / Scale;
  docY = (static_cast<double>(y) + VertScrollBar.Position() + ViewOrigin.Y) / Scale;
}

void TCaseEditorWindow::DocumentToScreen(double docX, double docY, int32_t& x, int32_t& y) const {
  // The scaled value is rounded before the scroll position is taken off, so the pixel size of an
  // object does not change while scrolling. For 75 at scale 2 and scroll position 50 this gives
  // 150 - 50 = 100.
  x = Saturate(static_cast<double>(SaturatedTrunc(docX * Scale + 0.5)) - HorzScrollBar.Position() - ViewOrigin.X);
  y = Saturate(static_cast<double>(SaturatedTrunc(docY * Scale + 0.5)) - VertScrollBar.Position() - ViewOrigin.Y);
}

TRect TCaseEditorWindow::DocumentToScreenRect(const TDocRect& r) const {
  TRect result;
  DocumentToScreen(r.Left, r.Top, result.Left, result.Top);
  DocumentToScreen(r.Right, r.Bottom, result.Right, result.Bottom);
  return result;
}

void TCaseEditorWindow::UpdateScrollRanges() {
  if (!Document) return;
  // The range is the last pixel of the scaled document: 1000 units at scale 0.5 give 499.
  HorzScrollBar.SetRange(Saturate(SaturatedTrunc(Document->DocumentWidth * Scale + 0.5) - 1.0));
  VertScrollBar.SetRange(Saturate(SaturatedTrunc(Document->DocumentHeight * Scale + 0.5) - 1.0));
  HorzScrollBar.Increment = Scale >= 1 ? SaturatedTrunc(Scale + 0.0001) : 1;
  VertScrollBar.Increment = Scale >= 1 ? SaturatedTrunc(Scale + 0.5) : 1;
  if (HorzScrollBar.Range() > ClientWidth()) HorzScrollBar.Visible = true;
  if (VertScrollBar.Range() > ClientHeight()) VertScrollBar.Visible = true;
}

void TCaseEditorWindow::ScrollToPoint(double docX, double docY) {
  HorzScrollBar.SetPosition(SaturatedTrunc(docX * Scale + 0.5));
  VertScrollBar.SetPosition(SaturatedTrunc(docY * Scale + 0.5));
}

void TCaseEditorWindow::CenterOnPoint(double docX, double docY) {
  // Puts the point in the middle of the client area: 300 units at scale 2 in a window 400 wide ask
  // for position 600 - 200 = 400.
  HorzScrollBar.SetPosition(SaturatedTrunc(docX * Scale - ClientWidth() / 2.0));
  VertScrollBar.SetPosition(SaturatedTrunc(docY * Scale - ClientHeight() / 2.0));
}

// ---- selection ----

void TCaseEditorWindow::SelectionChanged() {
  if (OnSelectionChanged) OnSelectionChanged(Document.get());
}

std::string TCaseEditorWindow::ModeCursor(TEditMode mode) const {
  switch (mode) {
    case emZoomIn: return ZoomInCursor;
    case emZoomOut: return ZoomOutCursor;
    case emPan:
    case emPanning: return PanCursor;
    case emEditLinkPoints: return LinkPointCursor;
    default: return "crDefault";
  }
}

void TCaseEditorWindow::SetEditMode(TEditMode mode) {
  if (mode == EditMode) return;
  // True only on the way from link point editing into a grip drag. MouseUp reads it to return to
  // that mode instead of to emSelect.
  returnToLinkPoints_ = EditMode == emEditLinkPoints && mode == emDragHandle;
  if (mode == emEditLinkPoints && !returnToLinkPoints_) CurrentPoint = 0;
  EditMode = mode;
  Cursor = ModeCursor(mode);
}

void TCaseEditorWindow::ClearSelection() {
  const bool had = Selection.Count() > 0;
  Selection.Clear();
  CurrentHandle = nullptr;
  // Editing link points needs a selected link, so without a selection that mode ends.
  if (EditMode == emEditLinkPoints) EditMode = emSelect;
  if (had) SelectionChanged();
}

void TCaseEditorWindow::DeleteSelection() {
  if (Selection.Count() == 0) return;
  TStateStream* stream = nullptr;
  const bool opened = Document->BeginChange(stream);
  // Removing an object drops its handle and its links' handles, so a link
  // freed with its object is never freed again.
  while (Selection.Count() > 0) {
    // The object is read before its handle is removed. The loop takes the first entry anew each
    // time, because removing an object can drop further handles.
    TGraphicalObject* object = Selection[0]->Object;
    Selection.Remove(Selection[0]);
    Document->Objects->Remove(object, true);
  }
  if (opened) Document->EndChange();
  ClearSelection();
  // By now the selection is empty and ClearSelection reports nothing, so the change is reported
  // here.
  SelectionChanged();
  Invalidate();
}

TDocRect TCaseEditorWindow::SelectionBounds() const {
  // Starts inside out so that the first handle replaces all four sides. An empty selection returns
  // this inverted rectangle unchanged.
  TDocRect r = DocRect(10000000, 10000000, -10000000, -10000000);
  for (TResizer* resizer : Selection.Items()) {
    const TDocRect b = resizer->GetBounds();
    r = DocRect(std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
                std::max(r.Bottom, b.Bottom));
  }
  return r;
}

bool TCaseEditorWindow::IsSelectionLocked() const {
  // One locked object locks the whole selection.
  for (TResizer* resizer : Selection.Items())
    if (resizer->Object->IsLocked()) return true;
  return false;
}

void TCaseEditorWindow::UpdateResizers(TGraphicalObject* object) {
  for (TResizer* resizer : Selection.Items())
    if (resizer->Object == object && dynamic_cast<TRectangularResizer*>(resizer)) resizer->SetBounds(object->GetBounds());
}

void TCaseEditorWindow::DeselectObject(TGraphicalObject* object) {
  bool removed = false;
  for (TResizer* resizer : Selection.Items())
    if (resizer->Object == object || IsLink(resizer->Object)) {
      if (resizer == CurrentHandle) CurrentHandle = nullptr;
      Selection.Remove(resizer);
      removed = true;
    }
  if (!removed) return;
  Invalidate();
  SelectionChanged();
}

void TCaseEditorWindow::DropInvisibleFromSelection() {
  DropHandles([](TGraphicalObject* object) { return !object->IsVisible(); });
}

void TCaseEditorWindow::ObjectRemoving(TOwnedObject* object) {
  auto* removed = dynamic_cast<TGraphicalObject*>(object);
  if (!removed) return;
  auto* linkable = dynamic_cast<TLinkableObject*>(removed);
  // Links joined to a removed object lose their handles with it, at either end.
  DropHandles([&](TGraphicalObject* handled) {
    if (handled == removed) return true;
    auto* link = dynamic_cast<TLink*>(handled);
    return linkable && link && (link->Source == linkable || link->Destination == linkable);
  });
  // Every object pointer kept between events has to be cleared here, or it would dangle once the
  // object is freed. A new member of that kind needs the same treatment.
  if (linkSource_ == removed) linkSource_ = nullptr;
  std::erase_if(touched_, [&](const std::pair<TLink*, int>& t) { return t.first == removed; });
}

// ---- wheel and keys ----

void TCaseEditorWindow::MouseWheel(TShiftState shift, int32_t delta, int32_t, int32_t) {
  const int32_t n = delta / 120;
  if (shift & ssCtrl) {
    if (n > 0)
      ZoomOut();
    else
      ZoomIn();
    return;
  }
  TControlScrollBar& bar = (shift & ssShift) ? HorzScrollBar : VertScrollBar;
  // Each notch scrolls five increments, and a positive delta lowers the position: from 100 with an
  // increment of 2, one notch gives 90. The sum is a double and saturated, so it cannot overflow.
  bar.SetPosition(Saturate(bar.Position() - static_cast<double>(n) * bar.Increment * 5));
}

// ---- painting ----

void TCaseEditorWindow::Paint(TCanvas& window, const TRect& update) {
  // Painting covers the inverted lines. Were they still remembered, the next RemoveOutline would
  // draw them instead of erasing them.
  outline_.clear();
  // The buffer is shared between editors and may be larger than this window, so nothing in it
  // lasts from one paint to the next.
  TCairoCanvas* buffer = EditorBackBuffer(ClientWidth(), ClientHeight());
  TDiagramPainter(*this, *buffer).Paint(update);
  window.CopyRect(update, *buffer, update);
  if (OnRepainted) OnRepainted(Document.get());
  if (navigator_) navigator_->UpdateExtent();
}

}  // namespace quaver
