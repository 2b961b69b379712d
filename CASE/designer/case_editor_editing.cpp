// Mouse and keyboard editing of the diagram editor: tool modes, selection
// with handles, moving and resizing, new objects and links, link points,
// deleting, panning and zooming by clicks.
#include <algorithm>
#include <cmath>

#include "CASE/case_table.h"
#include "CASE/designer/case_editor_window.h"
#include "CASE/link.h"
#include "CASE/route_tracer.h"
#include "CASE/shapes.h"

namespace quaver {

namespace {

// Smallest width and height, in document units, that a grip drag or a Shift+arrow resize leaves an
// object with.
constexpr double kMinimalSize = 18;
// Measured in window pixels, not document units, so a grip is equally easy to hit at every scale.
constexpr int kGripTolerance = 3;
constexpr TColor kOutlineColor = RGB(0, 0, 255);

// The difference is taken in 64 bits because screen coordinates may be saturated to the ends of
// the int32 range. The limit is inclusive: for a grip at 100, pixels 97 to 103 count as near.
bool Near(int32_t a, int32_t b) { return std::abs(static_cast<int64_t>(a) - b) <= kGripTolerance; }

std::vector<TPoint> RectOutline(const TRect& r) {
  return {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Top}};
}

// The two points may come in any order, since a rubber band can be pulled up or to the left.
TDocRect Normalized(const TDocPoint& a, const TDocPoint& b) {
  return DocRect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

// Corners are numbered 1 to 4 clockwise from the top left, edge middles 5 to 8 clockwise from the
// top. Grips 6 and 8, the right and left edges, take the default.
const char* GripCursor(int grip) {
  switch (grip) {
    case 1:
    case 3: return "crSizeNWSE";
    case 2:
    case 4: return "crSizeNESW";
    case 5:
    case 7: return "crSizeNS";
    default: return "crSizeWE";
  }
}

// A move of d limited to [lowest, highest], which never turns it round: a
// selection already past a limit stays where it is in that direction.
double LimitedMove(double d, double lowest, double highest) {
  // With lowest = -20, a d of -30 becomes -20. With lowest = 5, when the selection already lies
  // past the left limit, the inner max gives 5 and the outer min turns it into 0 instead of a move
  // to the right.
  return d < 0 ? std::min(0.0, std::max(d, lowest)) : std::max(0.0, std::min(d, highest));
}

}  // namespace

// ---- outlines ----

void TCaseEditorWindow::DrawOutline(const std::vector<std::vector<TPoint>>& polylines) {
  TCanvas& window = WindowSurface();
  const TPen pen = window.Pen;
  const TBrush brush = window.Brush;
  // In pmNotXor mode, drawing the same lines a second time restores the pixels below them. That is
  // how RemoveOutline can erase with this same method, so the pen must be identical in both calls.
  window.Pen = {kOutlineColor, 1, psDot, pmNotXor};
  window.Brush.Style = bsClear;
  for (const std::vector<TPoint>& line : polylines) window.Polyline(line);
  window.Pen = pen;
  window.Brush = brush;
}

void TCaseEditorWindow::ShowOutline(std::vector<std::vector<TPoint>> polylines) {
  // The old outline has to go before the new one is drawn, and outline_ must then hold exactly
  // what is on the screen. If the two differ, the next erase leaves stray dots behind.
  RemoveOutline();
  DrawOutline(polylines);
  outline_ = std::move(polylines);
}

void TCaseEditorWindow::RemoveOutline() {
  // Redrawing erases. An empty outline_ draws nothing, so calling this twice in a row does no
  // harm.
  DrawOutline(outline_);
  outline_.clear();
}

std::vector<TPoint> TCaseEditorWindow::ScreenPolyline(const std::vector<TDocPoint>& points) const {
  std::vector<TPoint> line;
  for (const TDocPoint& p : points) {
    TPoint s;
    DocumentToScreen(p.X, p.Y, s.X, s.Y);
    line.push_back(s);
  }
  return line;
}

void TCaseEditorWindow::ShowLinkGripOutline(const TDocPoint& grabbed) {
  std::vector<std::vector<TPoint>> lines;
  // band_ holds the neighbours of the grabbed point, one for an end of the link and two for an
  // inner point. Each gives a separate segment to the grabbed position.
  for (const TDocPoint& neighbour : band_) lines.push_back(ScreenPolyline({neighbour, grabbed}));
  ShowOutline(lines);
}

// ---- grips ----

int TCaseEditorWindow::GripAt(TResizer* resizer, int32_t x, int32_t y) {
  // The result depends on the kind of handle. For a link it is the index of a point, starting at
  // 0; for a rectangle it is a grip from 1 to 8. In both cases -1 means no grip, so callers test
  // for >= 0 where a link is possible.
  if (auto* link = dynamic_cast<TLink*>(resizer->Object); link && dynamic_cast<TLinkResizer*>(resizer)) {
    for (int i = 0; i < link->PointCount(); ++i) {
      const TDocPoint p = link->GetPoint(i);
      int32_t sx, sy;
      DocumentToScreen(p.X, p.Y, sx, sy);
      if (Near(sx, x) && Near(sy, y)) return i;
    }
    return -1;
  }
  const TRect r = DocumentToScreenRect(resizer->GetBounds());
  // The sum is formed in 64 bits, as two large int32 edges could overflow before the division.
  const int32_t midX = static_cast<int32_t>((static_cast<int64_t>(r.Left) + r.Right) / 2);
  const int32_t midY = static_cast<int32_t>((static_cast<int64_t>(r.Top) + r.Bottom) / 2);
  const bool left = Near(x, r.Left), right = Near(x, r.Right);
  // Corners are tested before the middle and left before right, which settles the choice on a very
  // small rectangle. With Left = 100 and Right = 104, x = 103 is near both sides and gives the
  // left corner, grip 1.
  if (Near(y, r.Top)) return left ? 1 : right ? 2 : Near(x, midX) ? 5 : -1;
  if (Near(y, r.Bottom)) return left ? 4 : right ? 3 : Near(x, midX) ? 7 : -1;
  if (Near(y, midY)) return left ? 8 : right ? 6 : -1;
  return -1;
}

void TCaseEditorWindow::StartGripDrag(TResizer* resizer, int grip) {
  CurrentHandle = resizer;
  grip_ = grip;
  pressed_ = true;
  SetCapture();
  // SetEditMode also sets the cursor of the mode, so the grip cursor has to be assigned after this
  // call. When coming from emEditLinkPoints it also notes that MouseUp must go back there.
  SetEditMode(emDragHandle);
  if (auto* link = dynamic_cast<TLink*>(resizer->Object); link && dynamic_cast<TLinkResizer*>(resizer)) {
    const int last = link->PointCount() - 1;
    band_.clear();
    // An end point has a neighbour on one side only, an inner point on both. This relies on the
    // link having at least two points.
    if (grip == 0) {
      band_.push_back(link->GetPoint(1));
    } else if (grip == last) {
      band_.push_back(link->GetPoint(last - 1));
    } else {
      band_.push_back(link->GetPoint(grip - 1));
      band_.push_back(link->GetPoint(grip + 1));
    }
    CurrentPoint = grip;
    ShowLinkGripOutline(link->GetPoint(grip));
    return;
  }
  startBounds_ = SelectionBounds();
  // Emptied so that a press and release without a move is recognised: ReleaseGrip applies the
  // bounds only if a move has filled them.
  draggedBounds_ = {};
  Cursor = GripCursor(grip);
}

// ---- press ----

void TCaseEditorWindow::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == mbMiddle) return;
  // The right button acts in select mode alone, and there only when AllowRMBSelect permits it.
  if (button == mbRight && !(EditMode == emSelect && AllowRMBSelect)) return;
  TDocPoint p;
  ScreenToDocument(x, y, p.X, p.Y);
  switch (EditMode) {
    case emSelect: PressSelect(shift, p, x, y); break;
    case emNewEllipse:
    case emNewRectangle:
    case emNewTable:
    case emNewNote:
    case emNewView: CreateObjectAt(p); break;
    case emNewLink: StartLink(p); break;
    case emZoomIn:
    case emZoomOut:
      // The press just arms the gesture; MouseUp changes the scale.
      pressed_ = true;
      SetCapture();
      break;
    case emPan:
      pressed_ = true;
      SetCapture();
      SetEditMode(emPanning);
      // Kept in window pixels, since scrolling changes the document point under the pointer while
      // the pan goes on.
      lastPan_ = {x, y};
      break;
    case emEditLinkPoints: {
      // Only with exactly one selected link: the current handle is then its.
      if (Selection.Count() != 1 || !dynamic_cast<TLinkResizer*>(Selection[0])) break;
      CurrentHandle = Selection[0];
      const int grip = GripAt(CurrentHandle, x, y);
      if (grip >= 0) StartGripDrag(CurrentHandle, grip);
      break;
    }
    default: break;
  }
}

TGraphicalObject* TCaseEditorWindow::ObjectAt(const TDocPoint& p, bool visibleOnly) {
  // The first member that is hit wins, whatever its kind. A caller that needs a linkable object
  // gets none when a link comes earlier in the list at that point.
  for (TDocumentMember* member : Document->Objects->Members()) {
    auto* object = dynamic_cast<TGraphicalObject*>(member);
    if (!object || (visibleOnly && !object->IsVisible())) continue;
    if (object->HitTest(p)) return object;
  }
  return nullptr;
}

void TCaseEditorWindow::PressSelect(TShiftState shift, const TDocPoint& p, int32_t x, int32_t y) {
  const int before = Selection.Count();
  bool changed = false;
  // Grips are tried before objects, because they reach a few pixels outside the bounds and may lie
  // over another object. This needs a single unlocked selection.
  if (Selection.Count() == 1 && !IsSelectionLocked()) {
    const int grip = GripAt(Selection[0], x, y);
    if (grip >= 0) {
      StartGripDrag(Selection[0], grip);
      return;
    }
  }
  bool drag = false;
  TGraphicalObject* hit = ObjectAt(p, true);
  if (!hit) {
    // With Shift the selection survives a press on empty ground, so the rubber band that follows
    // can add to it or take from it.
    if (!(shift & ssShift) && Selection.Count() > 0) {
      ClearSelection();
      Invalidate();
    }
    press_ = p;
    draggedBounds_ = {};
    pressed_ = true;
    SetCapture();
    SetEditMode(emRubberBand);
    return;
  }
  const bool isLink = dynamic_cast<TLink*>(hit) != nullptr;
  if (TResizer* handle = Selection.FindByObject(hit)) {
    if (shift & ssShift) {
      // CurrentHandle must never outlive its handle in the selection, so it is reset before the
      // removal.
      if (handle == CurrentHandle) CurrentHandle = nullptr;
      Selection.Remove(handle);
      changed = true;
    } else {
      // A link selected alone is not dragged as a whole; it moves only together with other
      // selected objects. Anything locked in the selection blocks the drag for all of it.
      drag = !(Selection.Count() == 1 && isLink) && !IsSelectionLocked();
    }
  } else {
    if (!(shift & ssShift) && Selection.Count() > 0) {
      // Clears the list directly instead of through ClearSelection, which would report a change
      // here and lead to a second report at the end of the press.
      Selection.Clear();
      CurrentHandle = nullptr;
    }
    Selection.Add(hit);
    changed = true;
    // The count already includes the new object: a link added with Shift to one selected table
    // gives 2 and may be dragged, a link clicked alone gives 1 and may not.
    drag = isLink ? Selection.Count() > 1 && !IsSelectionLocked() : !IsSelectionLocked();
  }
  if (drag) {
    press_ = p;
    // The bounds at the press stay fixed during the drag. Each move offsets them afresh from
    // press_, so rounding and limits do not add up.
    startBounds_ = SelectionBounds();
    draggedBounds_ = {};
    pressed_ = true;
    SetCapture();
    SetEditMode(emMoveSelection);
  }
  Invalidate();
  if (Selection.Count() == 1) CurrentHandle = Selection[0];
  if (changed || Selection.Count() != before) SelectionChanged();
}

void TCaseEditorWindow::CreateObjectAt(const TDocPoint& p) {
  TStateStream* stream = nullptr;
  const bool opened = Document->BeginChange(stream);
  // Recording is suspended while the object is built and set up; EndCreation resumes it and saves
  // the finished object in one step.
  if (stream) stream->Suspend();
  // A square of 100 units centred on the click: p = (200, 120) gives 150 to 250 across and 70 to
  // 170 down.
  const TDocRect bounds = DocRect(p.X - 50, p.Y - 50, p.X + 50, p.Y + 50);
  TBackdropCollection* objects = Document->Objects.get();
  TTunableObject* object = nullptr;
  switch (EditMode) {
    case emNewEllipse: object = new TEllipse(objects, bounds); break;
    case emNewRectangle: object = new TRectangle(objects, bounds); break;
    case emNewTable: object = new TCaseTable(objects, "", bounds); break;
    case emNewNote: object = new TCaseNote(objects, "", bounds); break;
    default: object = new TCaseView(objects, "", "", bounds); break;
  }
  if (auto* linkable = dynamic_cast<TLinkableObject*>(object)) {
    linkable->Shadow = true;
    linkable->SetFont(Font);
    linkable->AddToArea(Document->CurrentArea);
  }
  objects->AddFirst(object);
  // The event comes before EndCreation saves the state, so what a handler changes in the object is
  // saved with it.
  FireEvent(eeAfterAddObject, object);
  ClearSelection();
  // With NoAutoSelect the creating mode stays on, and the next click places another object of the
  // same kind.
  if (!NoAutoSelect) SetEditMode(emSelect);
  Invalidate();
  EndCreation(object, stream, opened);
}

void TCaseEditorWindow::EndCreation(TDocumentMember* object, TStateStream* stream, bool opened) {
  // Resume matches the caller's Suspend and must run even if the change was already open. Saving
  // and closing are left to whoever opened it, which is what opened tells.
  if (stream) stream->Resume();
  if (!opened) return;
  object->MarkChange(mcCreated);
  object->SaveState(stream);
  Document->EndChange();
}

void TCaseEditorWindow::StartLink(const TDocPoint& p) {
  auto* source = dynamic_cast<TLinkableObject*>(ObjectAt(p, false));
  ClearSelection();
  if (source) {
    // The pointer is held across several mouse events. ObjectRemoving resets it if the source is
    // deleted meanwhile.
    linkSource_ = source;
    // The link starts at the pressed point itself; later bend points are appended behind it.
    band_ = {p};
    pressed_ = true;
    SetCapture();
    SetEditMode(emDrawLink);
  } else if (!NoAutoSelect) {
    SetEditMode(emSelect);
  }
  Invalidate();
}

// ---- move ----

TDocPoint TCaseEditorWindow::LimitedOffset(const TDocPoint& to) const {
  // Keeps the start bounds inside the document. With a width of 1000 and bounds from 100 to 300, a
  // pull of 900 to the right is cut to 1000 - 1 - 300 = 699, and one of -150 to -100.
  return {LimitedMove(to.X - press_.X, -startBounds_.Left, Document->DocumentWidth - 1 - startBounds_.Right),
          LimitedMove(to.Y - press_.Y, -startBounds_.Top, Document->DocumentHeight - 1 - startBounds_.Bottom)};
}

void TCaseEditorWindow::MouseMove(TShiftState, int32_t x, int32_t y) {
  // Moves outside the client area are ignored, so the outline stays where it was last drawn
  // inside.
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return;
  TDocPoint p;
  ScreenToDocument(x, y, p.X, p.Y);
  if (!pressed_) {
    if (Selection.Count() == 1 && !IsSelectionLocked() && dynamic_cast<TRectangularResizer*>(Selection[0])) {
      const int grip = GripAt(Selection[0], x, y);
      if (grip > 0) Cursor = GripCursor(grip);
    }
    return;
  }
  switch (EditMode) {
    case emDragHandle: DragGrip(p); break;
    case emDrawLink: {
      // The pointer position goes into a copy; band_ itself grows only on a release.
      std::vector<TDocPoint> line = band_;
      line.push_back(p);
      ShowOutline({ScreenPolyline(line)});
      break;
    }
    case emMoveSelection: {
      const TDocPoint d = LimitedOffset(p);
      TDocRect moved = startBounds_;
      OffsetDocRect(moved, d.X, d.Y);
      draggedBounds_ = moved;
      ShowOutline({RectOutline(DocumentToScreenRect(moved))});
      break;
    }
    case emRubberBand:
      draggedBounds_ = Normalized(press_, p);
      ShowOutline({RectOutline(DocumentToScreenRect(draggedBounds_))});
      break;
    case emPanning:
      // The content follows the pointer: moving from x = 200 to 180 scrolls by +20.
      ScrollBy(HorzScrollBar, lastPan_.X - x);
      ScrollBy(VertScrollBar, lastPan_.Y - y);
      lastPan_ = {x, y};
      break;
    default: break;
  }
}

void TCaseEditorWindow::DragGrip(const TDocPoint& p) {
  if (!CurrentHandle) return;
  if (auto* link = dynamic_cast<TLink*>(CurrentHandle->Object); link && dynamic_cast<TLinkResizer*>(CurrentHandle)) {
    ShowLinkGripOutline(link->ConstrainEndPoint(grip_, p));
    return;
  }
  // The object keeps its bounds until ReleaseGrip applies the new ones, so each move starts from
  // the original rectangle and the side opposite the grip stays put.
  TDocRect r = CurrentHandle->GetBounds();
  const bool moveLeft = grip_ == 1 || grip_ == 4 || grip_ == 8, moveRight = grip_ == 2 || grip_ == 3 || grip_ == 6;
  const bool moveTop = grip_ == 1 || grip_ == 2 || grip_ == 5, moveBottom = grip_ == 3 || grip_ == 4 || grip_ == 7;
  // The dragged side stops at the minimal size instead of crossing over. With Right = 200, pulling
  // the left edge to 190 gives min(190, 182) = 182.
  if (moveLeft) r.Left = std::min(p.X, r.Right - kMinimalSize);
  if (moveRight) r.Right = std::max(p.X, r.Left + kMinimalSize);
  if (moveTop) r.Top = std::min(p.Y, r.Bottom - kMinimalSize);
  if (moveBottom) r.Bottom = std::max(p.Y, r.Top + kMinimalSize);
  draggedBounds_ = r;
  ShowOutline({RectOutline(DocumentToScreenRect(r))});
}

// ---- release ----

void TCaseEditorWindow::MouseUp(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button == mbMiddle || (button == mbRight && !AllowRMBSelect) || !pressed_) return;
  TDocPoint r;
  ScreenToDocument(x, y, r.X, r.Y);
  bool landedOnLinkable = false;
  switch (EditMode) {
    case emDragHandle: ReleaseGrip(r); break;
    case emDrawLink:
      if (!ReleaseLink(r, x, y, landedOnLinkable)) return;  // a bend point: the gesture goes on
      break;
    case emMoveSelection: {
      RemoveOutline();
      // The offset is worked out again from the release point, which may differ from the last
      // outline shown.
      const TDocPoint d = LimitedOffset(r);
      // A click that selects also starts a move; this test keeps it from opening a change in the
      // document when nothing was shifted.
      if (std::fabs(d.X) > 1e-6 || std::fabs(d.Y) > 1e-6) {
        TStateStream* stream = nullptr;
        const bool opened = Document->BeginChange(stream);
        MoveSelection(d.X, d.Y);
        if (opened) Document->EndChange();
      }
      Invalidate();
      break;
    }
    case emRubberBand: ReleaseRubberBand(r); break;
    case emZoomIn:
    case emZoomOut:
      if (EditMode == emZoomIn)
        ZoomIn();
      else
        ZoomOut();
      // r was converted before the zoom, but as a document point it holds at any scale. Centring
      // has to follow the zoom, since it uses the new Scale.
      CenterOnPoint(r.X, r.Y);
      break;
    case emPanning: SetEditMode(emPan); break;
    default: break;
  }
  pressed_ = false;
  ReleaseCapture();
  // Zoom and pan stay active for the next click. The test works for panning because the switch
  // above has already turned emPanning into emPan.
  if (EditMode == emZoomIn || EditMode == emZoomOut || EditMode == emPan) return;
  if (returnToLinkPoints_) {
    SetEditMode(emEditLinkPoints);
  } else if (landedOnLinkable && NoAutoSelect) {
    SetEditMode(emNewLink);
  } else {
    SetEditMode(emSelect);
  }
}

void TCaseEditorWindow::ReleaseGrip(const TDocPoint& r) {
  RemoveOutline();
  // The handle may have been dropped during the drag, for instance because its object was removed.
  if (!CurrentHandle) return;
  if (auto* link = dynamic_cast<TLink*>(CurrentHandle->Object); link && dynamic_cast<TLinkResizer*>(CurrentHandle)) {
    if (grip_ >= 0 && grip_ < link->PointCount()) link->SetPoint(grip_, r);
  } else if (!IsEmptyDocRect(draggedBounds_)) {
    static_cast<TRectangularResizer*>(CurrentHandle)->ApplyBounds(draggedBounds_);
  }
  band_.clear();
  Invalidate();
}

bool TCaseEditorWindow::ReleaseLink(const TDocPoint& r, int32_t x, int32_t y, bool& landedOnLinkable) {
  RemoveOutline();
  // Releasing outside the client area cancels the link and all its bend points. True tells MouseUp
  // that the gesture is over.
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) {
    band_.clear();
    linkSource_ = nullptr;
    return true;
  }
  auto* target = dynamic_cast<TLinkableObject*>(ObjectAt(r, false));
  band_.push_back(r);
  // Without a target, r stays in band_ as a bend point, and false makes MouseUp keep the capture
  // and the mode.
  if (!target || !linkSource_) return false;
  landedOnLinkable = true;
  if (Document->AutoRouteLinks)
    MakeRoutedLink(target);
  else if (target != linkSource_ || band_.size() > 2)
    MakeLink(target, band_, false);
  band_.clear();
  linkSource_ = nullptr;
  Invalidate();
  if (NoAutoSelect) SetEditMode(emNewLink);
  return true;
}

void TCaseEditorWindow::MakeRoutedLink(TLinkableObject* target) {
  TTraceScope trace(Document.get());
  TArea* area = Document->CurrentArea;
  TDocPoint points[4];
  int count = 0;
  TraceRoute(Document.get(), linkSource_, target, 5, points, count, area, linkSource_->AreaIndex(area),
             target->AreaIndex(area));
  // A count of 0 means no route was found, and then no link is made. Points drawn by hand play no
  // part here.
  if (count > 0) MakeLink(target, std::vector<TDocPoint>(points, points + count), true);
}

void TCaseEditorWindow::MakeLink(TLinkableObject* target, const std::vector<TDocPoint>& points, bool polyline) {
  TStateStream* stream = nullptr;
  const bool opened = Document->BeginChange(stream);
  if (stream) stream->Suspend();
  TBackdropCollection* objects = Document->Objects.get();
  // A TTableLink needs a table at both ends; any other pair gets a TGeneralLink. linkSource_ must
  // still be set here, so ReleaseLink clears it only afterwards.
  const bool tables = dynamic_cast<TCaseTable*>(linkSource_) && dynamic_cast<TCaseTable*>(target);
  TLink* link = tables ? static_cast<TLink*>(new TTableLink(objects, points, linkSource_, target, objects))
                       : new TGeneralLink(objects, points, linkSource_, target, objects);
  if (polyline) {
    link->Paths[0].Polyline = true;
    link->RebuildPath(0);
  } else {
    link->ShowName = Document->ShowLinkNames;
  }
  link->SetFont(Font);
  link->AddToArea(Document->CurrentArea);
  FireEvent(eeAfterAddObject, link);
  ClearSelection();
  EndCreation(link, stream, opened);
}

void TCaseEditorWindow::ReleaseRubberBand(const TDocPoint& r) {
  const TDocRect band = Normalized(press_, r);
  const int before = Selection.Count();
  bool toggled = false;
  for (TDocumentMember* member : Document->Objects->Members()) {
    auto* object = dynamic_cast<TGraphicalObject*>(member);
    if (!object || !object->IsVisible()) continue;
    const TDocRect b = object->GetBounds();
    // An object must lie wholly inside the band, though its edges may touch. Those found are
    // toggled: selected ones leave the selection, others join it.
    if (b.Left < band.Left || b.Top < band.Top || b.Right > band.Right || b.Bottom > band.Bottom) continue;
    if (TResizer* handle = Selection.FindByObject(object)) {
      if (handle == CurrentHandle) CurrentHandle = nullptr;
      Selection.Remove(handle);
    } else {
      Selection.Add(object);
    }
    toggled = true;
  }
  if (Selection.Count() != before) {
    outline_.clear();
    Invalidate();
  } else {
    RemoveOutline();
  }
  if (Selection.Count() == 1) CurrentHandle = Selection[0];
  if (toggled) SelectionChanged();
}

// ---- moving the selection ----

void TCaseEditorWindow::MoveSelection(double dx, double dy) {
  // Links are handled first, then the other objects, whose moves report the link ends they drag
  // along. The last loop uses these counts to adjust the links.
  for (TResizer* resizer : Selection.Items())
    if (auto* link = dynamic_cast<TLink*>(resizer->Object)) {
      resizer->ShiftCopy(dx, dy);
      TDocRect b = link->GetBounds();
      OffsetDocRect(b, dx, dy);
      link->SetBounds(b);
    }
  for (TResizer* resizer : Selection.Items()) {
    if (dynamic_cast<TLink*>(resizer->Object)) continue;
    auto* linkable = dynamic_cast<TLinkableObject*>(resizer->Object);
    if (linkable) {
      // Counts the moved ends of each link in touched_. A link between two selected tables is
      // reported once by each and reaches 2.
      const auto count = [this](TLinkableObject*, TLink* link) {
        auto it = std::find_if(touched_.begin(), touched_.end(), [&](const auto& t) { return t.first == link; });
        if (it == touched_.end())
          touched_.push_back({link, 1});
        else
          ++it->second;
      };
      linkable->OnSourceLinkMoved = count;
      linkable->OnDestLinkMoved = count;
    }
    resizer->MoveBy(dx, dy);
    // The callbacks are taken off right after the move, so that later moves from elsewhere are not
    // counted.
    if (linkable) linkable->OnSourceLinkMoved = linkable->OnDestLinkMoved = nullptr;
  }
  // Walks over a copy, since touched_ itself can lose entries through ObjectRemoving.
  for (const auto& [link, ends] : std::vector<std::pair<TLink*, int>>(touched_)) {
    if (Document->AutoRouteLinks) {
      link->SetRouted(false);
      link->Retrace(-1);
    } else if (ends >= 2 && link->PointCount() > 2) {
      link->MovePoints(1, link->PointCount() - 2, dx, dy);
    }
  }
  touched_.clear();
}

void TCaseEditorWindow::MoveSelectionBy(double dx, double dy) {
  TTraceScope trace(Document.get());
  startBounds_ = SelectionBounds();
  // With the press point at the origin, LimitedOffset takes (dx, dy) as the wanted offset itself
  // and only applies the document limits.
  press_ = {};
  const TDocPoint d = LimitedOffset({dx, dy});
  MoveSelection(d.X, d.Y);
  Invalidate();
}

// ---- keys ----

void TCaseEditorWindow::KeyDown(uint16_t& key, TShiftState shift) {
  const bool ctrl = shift & ssCtrl, shiftHeld = shift & ssShift;
  // The four arrow codes follow one another as left, up, right, down, so a range test covers them.
  const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
  if (!ctrl && !shiftHeld) {
    switch (key) {
      case VK_PRIOR: ScrollBy(VertScrollBar, -ClientHeight()); break;
      case VK_NEXT: ScrollBy(VertScrollBar, ClientHeight()); break;
      case VK_HOME: ScrollBy(HorzScrollBar, -ClientWidth()); break;
      case VK_END: ScrollBy(HorzScrollBar, ClientWidth()); break;
      case VK_LEFT: ScrollBy(HorzScrollBar, -HorzScrollBar.Increment); break;
      case VK_RIGHT: ScrollBy(HorzScrollBar, HorzScrollBar.Increment); break;
      case VK_UP: ScrollBy(VertScrollBar, -VertScrollBar.Increment); break;
      case VK_DOWN: ScrollBy(VertScrollBar, VertScrollBar.Increment); break;
      case VK_SPACE:
        // A held key repeats. Without this test the second key press would store emPan as the mode
        // to return to.
        if (EditMode != emPan && EditMode != emPanning) {
          savedMode_ = EditMode;
          savedCursor_ = Cursor;
          SetEditMode(emPan);
          Cursor = PanCursor;
        }
        break;
      case VK_DELETE: DeleteKey(); break;
      default: break;
    }
    return;
  }
  if (!arrow || IsSelectionLocked()) return;
  const double dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
  const double dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
  if (ctrl) {
    if (Selection.Count() == 0) return;
    startBounds_ = SelectionBounds();
    MoveSelectionBy(dx, dy);
    return;
  }
  // Shift with an arrow resizes a single rectangular object; links and larger selections are left
  // alone.
  auto* handle = Selection.Count() == 1 ? dynamic_cast<TRectangularResizer*>(Selection[0]) : nullptr;
  if (!handle || IsEmptyDocRect(handle->GetBounds())) return;
  TDocRect b = handle->GetBounds();
  // Left and top stay fixed while the far sides move by one unit. An object from 10 to 28 is at
  // the minimum, so the left arrow gives max(27, 28) = 28.
  b.Right = std::max(b.Right + dx, b.Left + kMinimalSize);
  b.Bottom = std::max(b.Bottom + dy, b.Top + kMinimalSize);
  handle->ApplyBounds(b);
  Invalidate();
}

void TCaseEditorWindow::DeleteKey() {
  if (EditMode != emEditLinkPoints) {
    DeleteSelection();
    return;
  }
  // Only with exactly one selected link.
  if (Selection.Count() != 1 || !dynamic_cast<TLinkResizer*>(Selection[0])) return;
  auto* link = static_cast<TLink*>(Selection[0]->Object);
  if (CurrentPoint <= 0 || CurrentPoint >= link->PointCount() - 1) return;
  link->DeletePoint(CurrentPoint);
  Invalidate();
}

void TCaseEditorWindow::KeyUp(uint16_t& key, TShiftState) {
  if (key != VK_SPACE || (EditMode != emPan && EditMode != emPanning)) return;
  // Letting go of the space bar in the middle of a pan ends the drag too; the later mouse release
  // then finds pressed_ false and does nothing.
  if (pressed_) {
    pressed_ = false;
    ReleaseCapture();
  }
  SetEditMode(savedMode_);
  // Has to come after SetEditMode, which sets the standard cursor of the mode.
  Cursor = savedCursor_;
  Invalidate();
}

}  // namespace quaver
