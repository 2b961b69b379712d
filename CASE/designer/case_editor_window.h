// TCaseEditorWindow: the diagram editor on a (headless) window. It shows
// its document scaled and scrolled, keeps the selection as handles, turns
// mouse and key input into changes of the document and paints it.
#pragma once

#include <functional>
#include <vector>

#include "CASE/case_editor.h"
#include "CASE/designer/resizers.h"
#include "platform/canvas/headless_control.h"

namespace quaver {

class TCaseNavigator;
class TLink;
class TLinkableObject;

enum TEditMode : uint8_t {
  emSelect, emDragHandle, emNewEllipse, emNewRectangle, emNewTable, emNewLink, emDrawLink, emMoveSelection,
  emRubberBand, emZoomIn, emZoomOut, emPan, emPanning, emEditLinkPoints, emNewNote, emNewView
};

// Converts a document length to pixels, saturating at the int32 range.
int32_t ScaledLength(double units, double scale);

class TCaseEditorWindow : public TCaseEditor, public THeadlessControl {
 public:
  TCaseEditorWindow();
  ~TCaseEditorWindow() override;

  // Properties with effects.
  bool GetMaskTables() const { return maskTables_; }
  bool GetMaskLinks() const { return maskLinks_; }
  bool GetMaskNotes() const { return maskNotes_; }
  bool GetMaskViews() const { return maskViews_; }
  void SetMaskTables(bool value);
  void SetMaskLinks(bool value);
  void SetMaskNotes(bool value);
  void SetMaskViews(bool value);
  bool GetShortView() const { return Document->ShortView; }
  // Tables and views take the sizes of the new view.
  void SetShortView(bool value);
  void SetMaximalDescriptionLength(int32_t value);
  void SetTableDrawMode(int32_t value);

  // Scale, zoom, scrolling and coordinates.
  void SetScale(double value);
  bool CanZoomIn() const { return Scale < 16; }
  bool CanZoomOut() const { return Scale > 0.1; }
  void ZoomIn();
  void ZoomOut();
  void ScreenToDocument(int32_t x, int32_t y, double& docX, double& docY) const;
  void DocumentToScreen(double docX, double docY, int32_t& x, int32_t& y) const;
  TRect DocumentToScreenRect(const TDocRect& r) const;
  void UpdateScrollRanges() override;
  void ScrollToPoint(double docX, double docY);
  void CenterOnPoint(double docX, double docY);

  // Modes and the selection.
  void SetEditMode(TEditMode mode);
  void ClearSelection();
  void DeleteSelection();
  void MoveSelectionBy(double dx, double dy);
  TDocRect SelectionBounds() const;
  bool IsSelectionLocked() const;
  void SetNavigator(TCaseNavigator* navigator) { navigator_ = navigator; }
  TCaseNavigator* Navigator() const { return navigator_; }
  // The grip of a handle under a client pixel: 1-8 for a box, the point
  // index for a link, -1 for none.
  int GripAt(TResizer* resizer, int32_t x, int32_t y);

  // Hooks of the model.
  void Clear() override;
  void Invalidate() override { THeadlessControl::Invalidate(); }
  void UpdateResizers(TGraphicalObject* object) override;
  void DeselectObject(TGraphicalObject* object) override;
  void DropInvisibleFromSelection() override;
  void ObjectRemoving(TOwnedObject* object) override;

  // Input.
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseWheel(TShiftState shift, int32_t delta, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;

  bool AllowRMBSelect = false;
  bool NoAutoSelect = false;
  bool TableHeaderGradient = false;
  TColor TblHeaderStartColor = 0xC0C0C0;
  TColor TblHeaderStopColor = 0xFFFFFF;
  std::vector<TCanvasImage> KeysImgList;  // empty: no key symbols
  double PPGWidth = 0, PPGHeight = 0;
  uint32_t PPGColor = 0;
  int32_t PPGStyle = 0;
  TLogFont Font;
  double Scale = 1.0;
  // The pixel at the client's top left before scrolling: below 0 where a
  // picture shows objects left of or above the document's origin.
  TPoint ViewOrigin;
  TEditMode EditMode = emSelect;
  TResizersCollection Selection;
  TResizer* CurrentHandle = nullptr;
  int CurrentPoint = 0;
  // Cursor names for the zoom, pan and link-point modes.
  std::string ZoomInCursor = "crZoomIn", ZoomOutCursor = "crZoomOut", PanCursor = "crHandPoint",
              LinkPointCursor = "crCross";
  TNotifyEvent OnRepainted, OnSelectionChanged, OnScaleChanged;

 protected:
  void Paint(TCanvas& window, const TRect& update) override;

 private:
  // Editing steps.
  void PressSelect(TShiftState shift, const TDocPoint& p, int32_t x, int32_t y);
  void CreateObjectAt(const TDocPoint& p);
  void StartLink(const TDocPoint& p);
  void StartGripDrag(TResizer* resizer, int grip);
  void DragGrip(const TDocPoint& p);
  void ReleaseGrip(const TDocPoint& r);
  // False while the link tool goes on collecting bend points.
  bool ReleaseLink(const TDocPoint& r, int32_t x, int32_t y, bool& landedOnLinkable);
  void MakeRoutedLink(TLinkableObject* target);
  void MakeLink(TLinkableObject* target, const std::vector<TDocPoint>& points, bool polyline);
  // Recording resumes; the object opened the change: it is written into the
  // snapshot as created and the change ends.
  void EndCreation(TDocumentMember* object, TStateStream* stream, bool opened);
  void ReleaseRubberBand(const TDocPoint& r);
  void MoveSelection(double dx, double dy);
  void DeleteKey();
  // The topmost object under a point.
  TGraphicalObject* ObjectAt(const TDocPoint& p, bool visibleOnly);
  // The offset from the press point, kept so the start bounds stay inside the
  // document; a limit never turns the move round.
  TDocPoint LimitedOffset(const TDocPoint& to) const;
  // Gesture outlines: dotted, blue, not-XOR on the window.
  void DrawOutline(const std::vector<std::vector<TPoint>>& polylines);
  void ShowOutline(std::vector<std::vector<TPoint>> polylines);
  void RemoveOutline();
  void ShowLinkGripOutline(const TDocPoint& grabbed);
  std::vector<TPoint> ScreenPolyline(const std::vector<TDocPoint>& points) const;
  void SetMask(bool& flag, bool value, const std::function<bool(TGraphicalObject*)>& drops);
  void DropHandles(const std::function<bool(TGraphicalObject*)>& drops);
  void ScrollBy(TControlScrollBar& bar, int32_t amount) { bar.SetPosition(bar.Position() + amount); }
  void SelectionChanged();
  std::string ModeCursor(TEditMode mode) const;

  bool maskTables_ = false, maskLinks_ = false, maskNotes_ = false, maskViews_ = false;
  TCaseNavigator* navigator_ = nullptr;

  // Gesture state.
  bool pressed_ = false;
  int grip_ = -1;
  TDocPoint press_;
  TDocRect startBounds_, draggedBounds_;
  std::vector<TDocPoint> band_;
  TLinkableObject* linkSource_ = nullptr;
  std::vector<std::pair<TLink*, int>> touched_;
  TPoint lastPan_;
  bool returnToLinkPoints_ = false;
  TEditMode savedMode_ = emSelect;
  std::string savedCursor_;
  // The gesture outlines now on the window, as polylines in client pixels.
  std::vector<std::vector<TPoint>> outline_;
};

}  // namespace quaver
