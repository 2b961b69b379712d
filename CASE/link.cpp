/*
 * Runs connections between two linkable objects, with a separate path for each area the link is
 * on. Paths runs parallel to Areas and Bounds, so the three have to change together. When points
 * change, RebuildPath refreshes what derives from them: the curve, the bounds, then the places
 * where the line leaves its objects and the triangles there. Calls without an area work on the
 * current one. TLink's constructors only begin the creation; the concrete class ends it with
 * FinishCreation, and until then no state is saved. Loading finds both end objects before it fills
 * the paths.
 */
#include "CASE/link.h"

#include <algorithm>
#include <cmath>

#include "CASE/case_editor.h"
#include "CASE/document.h"
#include "CASE/linkable_object.h"
#include "CASE/route_tracer.h"

namespace quaver {

namespace {

std::atomic<int32_t> triangleWidth{17};
std::atomic<int32_t> triangleHalfHeight{5};

TDocPoint Centre(const TDocRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// Tells whether the object sits on this area just where it sits on its first one, in which case a
// path made for one area fits the other.
bool SameBoundsAsFirst(TLinkableObject* object, const TArea* area) {
  return SameDocRect(object->GetBoundsOnArea(area), object->GetFirstBounds());
}

// Solves a1 + t * da = b1 + u * db; the segments meet when t and u both lie in 0 to 1, ends
// included. For (0,0)-(10,0) and (4,-5)-(4,5), det is 100, t is 0.4 and u is 0.5, so hit is (4,0).
bool Intersect(const TDocPoint& a1, const TDocPoint& a2, const TDocPoint& b1, const TDocPoint& b2, TDocPoint& hit) {
  const double dax = a2.X - a1.X, day = a2.Y - a1.Y, dbx = b2.X - b1.X, dby = b2.Y - b1.Y;
  const double det = dax * dby - day * dbx;
  // Parallel segments have a determinant near 0 and count as not meeting, even when they overlap.
  // The negated test also turns away NaN.
  if (!(std::fabs(det) >= 1e-6)) return false;
  const double ex = b1.X - a1.X, ey = b1.Y - a1.Y;
  const double t = (ex * dby - ey * dbx) / det;
  const double u = (ex * day - ey * dax) / det;
  if (t < 0 || t > 1 || u < 0 || u > 1) return false;
  hit = {a1.X + t * dax, a1.Y + t * day};
  return true;
}

// The first edge of the rectangle (top, right, bottom, left) the segment crosses.
bool CrossBorder(const TDocRect& r, const TDocPoint& a, const TDocPoint& b, TDocPoint& hit) {
  // A segment that crosses two sides reports the first in the testing order, not the nearest to a.
  // One that lies wholly inside reports nothing.
  const TDocPoint tl{r.Left, r.Top}, tr{r.Right, r.Top}, br{r.Right, r.Bottom}, bl{r.Left, r.Bottom};
  return Intersect(a, b, tl, tr, hit) || Intersect(a, b, tr, br, hit) || Intersect(a, b, bl, br, hit) ||
         Intersect(a, b, tl, bl, hit);
}

// The base corners of the triangle whose tip is at end, along the segment
// towards other.
void Triangle(const TDocPoint& end, const TDocPoint& other, TDocPoint corners[2]) {
  const double dx = other.X - end.X, dy = other.Y - end.Y;
  const double length = std::hypot(dx, dy);
  // Two equal points have no direction; the unit vector is then 0 and the base falls on the tip
  // instead of dividing by zero.
  const double ux = length > 0 ? dx / length : 0, uy = length > 0 ? dy / length : 0;
  const double width = TriangleWidth();
  const TDocPoint base{end.X + ux * width, end.Y + uy * width};
  const double h = TriangleHalfHeight();
  // A horizontal segment gets the smaller Y first whichever way it runs. With the starting sizes
  // 17 and 5, end (0,0) and other (100,0), the corners are (17,-5) and (17,5).
  if (std::fabs(dy) < 1e-6) {
    corners[0] = {base.X, base.Y - h};
    corners[1] = {base.X, base.Y + h};
  } else {
    // Steps sideways from the base along the perpendicular (-uy, ux). For end (0,0) and other
    // (0,100) the base is (0,17) and the corners are (-5,17) and (5,17).
    corners[0] = {base.X - uy * h, base.Y + ux * h};
    corners[1] = {base.X + uy * h, base.Y - ux * h};
  }
}

// The distance from the point to the segment where the perpendicular's
// foot lies on it; a negative answer when it does not.
double SegmentDistance(const TDocPoint& p, const TDocPoint& a, const TDocPoint& b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double squared = dx * dx + dy * dy;
  // A segment of no length has no perpendicular, and dividing by its squared length would fail, so
  // it answers -1 like a foot that lies outside.
  if (squared == 0) return -1;
  const double t = ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / squared;
  if (t < 0 || t > 1) return -1;
  return std::fabs((p.X - a.X) * dy - (p.Y - a.Y) * dx) / std::sqrt(squared);
}

// Starts from the first point, so the list must not be empty; UpdateBounds checks that before
// calling.
TDocRect Around(const std::vector<TDocPoint>& points) {
  TDocRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const TDocPoint& p : points) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

// Looks for a segment parallel to the chosen axis that lies within tolerance of the line at and
// comes near the span from..to. The span must be given low end first.
bool SegmentNear(const std::vector<TDocPoint>& points, bool vertical, double at, double from, double to,
                 double tolerance) {
  for (size_t i = 1; i < points.size(); ++i) {
    const TDocPoint& a = points[i - 1];
    const TDocPoint& b = points[i];
    const double across = vertical ? a.X : a.Y;
    const double acrossEnd = vertical ? b.X : b.Y;
    if (std::fabs(across - acrossEnd) >= 1e-6 || std::fabs(across - at) > tolerance) continue;
    const double low = std::min(vertical ? a.Y : a.X, vertical ? b.Y : b.X);
    const double high = std::max(vertical ? a.Y : a.X, vertical ? b.Y : b.X);
    // Accepts a real overlap or a gap of up to tolerance. A segment from 10 to 50 and a span from
    // 52 to 80 do not overlap, but with tolerance 5 they match because 52 - 5 is not above 50.
    if (std::max(from, low) < std::min(to, high) || (low <= to + tolerance && from - tolerance <= high)) return true;
  }
  return false;
}

}  // namespace

// Stored codes start at 1, which leaves 0 for a style above the highest: with highest 2, style 2
// becomes 3 and style 7 becomes 0.
int32_t LinkStyleCode(uint8_t style, uint8_t highest) { return style <= highest ? style + 1 : 0; }

// Reverses LinkStyleCode, with count being highest + 1. Codes outside 1 to count, 0 among them,
// give the fallback style.
uint8_t LinkStyleOfCode(int32_t code, int32_t count, uint8_t otherwise) {
  return code >= 1 && code <= count ? static_cast<uint8_t>(code - 1) : otherwise;
}

// Hands out the variable itself, so a caller can change the size for all links. Triangles already
// computed keep their corners until UpdateEnds runs for them again.
std::atomic<int32_t>& TriangleWidth() { return triangleWidth; }
std::atomic<int32_t>& TriangleHalfHeight() { return triangleHalfHeight; }

// Both objects must be given, as they are used without a test. The points describe the route on
// the current area; Paths[0] and the paths for the other shared areas are worked out from them or
// from the objects' centres.
TLink::TLink(TOwnedObject* owner, const std::vector<TDocPoint>& points, TLinkableObject* source,
             TLinkableObject* destination, TListCollection* linkList, bool polyline)
    : TTunableObject(owner, TDocRect{}), LinkList(nullptr) {
  // Checked before the link is attached to its objects or list, so a refusal leaves nothing to
  // undo there.
  if (points.size() < 2) throw EAssertionFailed("A link needs at least two points");
  BeginCreation();
  Source = source;
  Destination = destination;
  Source->AddSourceLink(this);
  Destination->AddDestLink(this);
  Register(linkList);
  Paths.resize(Areas.size());
  if (Paths.empty()) return;
  Paths[0].Polyline = polyline;
  TDocument* document = GetDocument();
  TArea* current = document ? document->CurrentArea : nullptr;
  // The points also fit the first area when the current area is the main one or shows both objects
  // at their first rectangles. Otherwise Paths[0] runs between the centres, and the points are
  // stored for the current area further down.
  const bool direct = !current || current->IsMain ||
                      (SameBoundsAsFirst(Source, current) && SameBoundsAsFirst(Destination, current));
  Paths[0].Points = direct ? points
                           : std::vector<TDocPoint>{Centre(Source->GetBoundsAt(0)), Centre(Destination->GetBoundsAt(0))};
  RebuildPath(0);
  // Path 0 has to be finished by now, because AddToArea copies it to areas where both objects sit
  // at their first rectangles.
  for (TArea* area : IntersectLists(Source->Areas, Destination->Areas)) AddToArea(area);
  // The index is -1 when path 0 already holds the points, or when the two objects do not share the
  // current area.
  const int index = direct ? -1 : AreaIndex(current);
  if (index < 0) return;
  Paths[index].Points = points;
  Paths[index].Polyline = polyline;
  RebuildPath(index);
}

TLink::TLink(TOwnedObject* owner, TListCollection* linkList) : TTunableObject(owner, TDocRect{}), LinkList(nullptr) {
  BeginCreation();
  Register(linkList);
  Paths.resize(Areas.size());
}

TLink::~TLink() {
  // Set before Detach, so that it already holds while the objects and the list drop the link.
  BeingFreed = true;
  Detach();
}

void TLink::BeginCreation() {
  TStateStream* stream = nullptr;
  // Remembers whether this link opened the change, because FinishCreation must close it only in
  // that case.
  if (TDocument* document = GetDocument()) openedChange_ = document->BeginChange(stream);
}

// Has to be called from the constructor of the concrete class. While TLink's own constructor runs,
// virtual calls reach TLink's versions, and its SaveToStream throws.
void TLink::FinishCreation() {
  constructed_ = true;
  TDocument* document = GetDocument();
  TStateStream* stream = document ? document->CurrentStateStream() : nullptr;
  ResetChange();
  // Marked after ResetChange, which would otherwise wipe the mark, and before SaveState, which
  // needs it in place.
  if (stream && stream->IsRecording()) MarkChange(mcCreated);
  SaveState(stream);
  if (openedChange_) {
    document->EndChange();
    ResetChange();
  }
  openedChange_ = false;
}

// Holds back state saving until FinishCreation sets constructed_, since changes made during
// construction, such as a path rebuild, come before the object is complete.
bool TLink::SaveState(TStream64* stream) { return constructed_ && TDocumentMember::SaveState(stream); }

void TLink::Register(TListCollection* linkList) {
  LinkList = linkList;
  if (LinkList) LinkList->AddLast(this);
}

// Unhooks the link from both objects and from its list. The pointers are cleared afterwards, so a
// second call finds nothing left to do.
void TLink::Detach() {
  Paths.clear();
  if (Source) Source->RemoveSourceLink(this);
  if (Destination) Destination->RemoveDestLink(this);
  Source = Destination = nullptr;
  // False because the link is not to be freed here: the destructor calls this when deletion is
  // already under way.
  if (LinkList) LinkList->Remove(this, false);
  LinkList = nullptr;
}

void TLink::SaveToStream(TStream64&) { throw Exception("Objects of this type (TLink) cannot be saved."); }

void TLink::LoadFromStream(TStream64& stream) { ReadLinkRecord(stream); }

// Filled by position in TMemberTags. The zeros for Bounds and SingleBounds mean that a link's
// record carries no rectangles; RebuildPath works them out from the points.
static const TMemberTags LinkTags{214, 217, 219, 218, 0, 216, 207, 208, 228, 0, 0, 0, 222, 225, 0, 209};

void TLink::WriteLinkRecord(TStream64& stream, TCaseStreamTag tag) {
  const int64_t length = BeginRecord(stream, tag);
  WriteHandleFields(stream, 217, 219, 218);
  WriteIntRecord(stream, 226, Source ? Source->Handle : 0);
  WriteIntRecord(stream, 227, Destination ? Destination->Handle : 0);
  for (TArea* area : Areas) WriteIntRecord(stream, 228, area->Handle);
  // The shorter of the two lists sets the number of paths written, so the three parallel fields
  // below agree with each other.
  const size_t areas = std::min(Areas.size(), Paths.size());
  WriteTag(stream, 211);
  // The counts let the reader cut the single run of points into paths. Two areas with 2 and 4
  // points give a field of 8 bytes holding 2 and 4, then 6 points in 96 bytes.
  WriteInt(stream, static_cast<int32_t>(areas * 4));
  int32_t points = 0;
  for (size_t i = 0; i < areas; ++i) {
    WriteInt(stream, static_cast<int32_t>(Paths[i].Points.size()));
    points += static_cast<int32_t>(Paths[i].Points.size());
  }
  WriteTag(stream, 210);
  // A point is two doubles, 16 bytes. The length goes out before the data, which is why the points
  // are summed in the loop above.
  WriteInt(stream, points * 16);
  for (size_t i = 0; i < areas; ++i)
    for (const TDocPoint& p : Paths[i].Points) {
      WriteDouble(stream, p.X);
      WriteDouble(stream, p.Y);
    }
  WriteTag(stream, 212);
  WriteInt(stream, static_cast<int32_t>(areas));
  for (size_t i = 0; i < areas; ++i) WriteByteValue(stream, Paths[i].Polyline ? 1 : 0);
  WriteIntRecord(stream, 224, LinkStyleCode(LineStyle, 2));
  WriteStringRecord(stream, 206, Name);
  WriteBoolRecord(stream, 213, ShowName);
  WriteFontFields(stream, LinkTags);
  WriteIntRecord(stream, 216, BorderColor);
  WriteIntRecord(stream, 220, LinkStyleCode(SourceEndStyle, 11));
  WriteIntRecord(stream, 221, LinkStyleCode(DestinationEndStyle, 11));
  WriteBoolRecord(stream, 222, Locked);
  WriteListPosition(stream, LinkTags);
  EndRecord(stream, length);
}

// Collects counts, points and polyline flags first and builds the paths after the last field,
// because areas and end objects may not be known when the points arrive. Tags 201 to 205 and 223
// are other forms of fields that have their own tags in WriteLinkRecord.
void TLink::ReadLinkRecord(TStream64& stream) {
  BeginMemberRecord();
  int32_t sourceHandle = 0, destinationHandle = 0, sourceNumber = 0, destinationNumber = 0;
  bool byNumber = false;
  std::vector<int32_t> counts;
  std::vector<TDocPoint> points;
  std::vector<uint8_t> broken;
  ReadRecords(stream, 214, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 226: sourceHandle = ReadIntField(stream, h); break;
      case 227: destinationHandle = ReadIntField(stream, h); break;
      case 201: sourceNumber = ReadIntField(stream, h), byNumber = true; break;
      case 202: destinationNumber = ReadIntField(stream, h), byNumber = true; break;
      case 211: counts = ReadIntsField(stream, h); break;
      // A single count covers one area; paths beyond it find no count and run between the centres.
      case 203: counts = {ReadIntField(stream, h)}; break;
      case 210:
      case 204:
        points.resize(static_cast<size_t>(h.Length / 16));
        for (TDocPoint& p : points) {
          // A braced list is evaluated left to right, so X is read before Y, matching the order of
          // writing.
          p = {ReadDouble(stream), ReadDouble(stream)};
          // As GetPoint would, before anything is written.
          if (OutOfReach(p)) {
            NoteCoordinatesReset("link " + std::to_string(Handle) + " point at " + CoordinatesText({p.X, p.Y}));
            p = {};
          }
        }
        break;
      case 212:
      case 205: broken = std::vector<uint8_t>(static_cast<size_t>(h.Length)), ReadBytes(stream, broken.data(), h.Length); break;
      case 224: LineStyle = LinkStyleOfCode(ReadIntField(stream, h), 3, 0); break;
      case 223: LineStyle = h.Length > 0 ? LinkStyleOfCode(ReadByteValue(stream), 3, 0) : 0; break;
      case 206: Name = ReadStringField(stream, h); break;
      case 213: ShowName = ReadBoolField(stream, h); break;
      // An unknown end style becomes 10, unlike the line style, which falls back to 0.
      case 220: SourceEndStyle = LinkStyleOfCode(ReadIntField(stream, h), 12, 10); break;
      case 221: DestinationEndStyle = LinkStyleOfCode(ReadIntField(stream, h), 12, 10); break;
      default: return ReadMemberField(stream, h, LinkTags);
    }
    return true;
  });
  // Settles Areas, adding the main area if the record named none, before Paths takes its size from
  // it.
  EndMemberRecord();
  const bool resolved = byNumber ? ResolveByNumber(sourceNumber, destinationNumber)
                                 : ResolveSource(sourceHandle) && ResolveDestination(destinationHandle);
  // The path code below reads the rectangles of both objects, so it cannot run without them.
  if (!resolved) return;
  Paths.assign(Areas.size(), TLinkPath{});
  size_t next = 0;
  for (size_t i = 0; i < Paths.size(); ++i) {
    // A negative count is taken as 0, and a count larger than the rest of the points is cut down.
    // With counts 3 and 2 but only 4 points, the first path gets 3 and the second gets 1, which is
    // too few, so it runs between the centres.
    const int64_t wanted = i < counts.size() ? std::max(counts[i], 0) : 0;
    const size_t count = static_cast<size_t>(std::min<int64_t>(wanted, static_cast<int64_t>(points.size() - next)));
    Paths[i].Points.assign(points.begin() + next, points.begin() + next + count);
    next += count;
    Paths[i].Polyline = i < broken.size() && broken[i] != 0;
    if (Paths[i].Points.size() < 2) {
      NoteLoadProblem("Link " + std::to_string(Handle) + " has fewer than 2 points on area " +
                      std::to_string(Areas[i]->Handle) + "; it runs between its objects' centres");
      Paths[i].Points = CentresRoute(Areas[i]);
    }
    RebuildPath(static_cast<int>(i));
  }
}

// Needs both ends attached, and uses their rectangles on the given area rather than the current
// one.
std::vector<TDocPoint> TLink::CentresRoute(const TArea* area) const {
  return {Centre(Source->GetBoundsOnArea(area)), Centre(Destination->GetBoundsOnArea(area))};
}

// Looks both objects up before attaching either, so a number that is not found leaves the link
// with no end set. If several objects share a number, the first in the list is used.
bool TLink::ResolveByNumber(int32_t sourceNumber, int32_t destinationNumber) {
  auto find = [&](int32_t number) -> TLinkableObject* {
    if (!LinkList) return nullptr;
    for (TDocumentMember* member : LinkList->Members())
      if (auto* object = dynamic_cast<TLinkableObject*>(member); object && object->ObjectNumber == number) return object;
    return nullptr;
  };
  TLinkableObject* source = find(sourceNumber);
  TLinkableObject* destination = find(destinationNumber);
  if (!source || !destination) return false;
  Source = source;
  Source->AddSourceLink(this);
  Destination = destination;
  Destination->AddDestLink(this);
  return true;
}

// The list pointer is tested here because FindLinkable uses it unchecked. On success the object is
// told about the link, which Detach later takes back.
bool TLink::ResolveSource(int32_t handle) {
  auto* object = LinkList ? dynamic_cast<TLinkableObject*>(FindLinkable(handle)) : nullptr;
  if (!object) return false;
  Source = object;
  Source->AddSourceLink(this);
  return true;
}

bool TLink::ResolveDestination(int32_t handle) {
  auto* object = LinkList ? dynamic_cast<TLinkableObject*>(FindLinkable(handle)) : nullptr;
  if (!object) return false;
  Destination = object;
  Destination->AddDestLink(this);
  return true;
}

TDocumentMember* TLink::FindLinkable(int32_t handle) const {
  TListItem* item = LinkList->ItemByHandle(handle, [this](const TDocumentMember& member) {
    // The filter passes over the link itself and members that cannot carry links, so another kind
    // of member with the same handle is not taken for an end.
    return &member != this && dynamic_cast<const TLinkableObject*>(&member);
  });
  return item ? item->Member : nullptr;
}

// A link shows only while both of its objects do; its own layers and areas play no part.
bool TLink::IsVisible() { return Source && Destination && Source->IsVisible() && Destination->IsVisible(); }

// A negative argument means the current area. The answer is -1 when the link is not on that area
// or has no path for it yet.
int TLink::PathIndex(int areaIndex) {
  const int index = areaIndex < 0 ? CurrentAreaIndex() : areaIndex;
  return index >= 0 && index < static_cast<int>(Paths.size()) ? index : -1;
}

// The pointer leads into Paths and is no longer valid once a path is added or removed.
TLinkPath* TLink::CurrentPath() {
  const int index = PathIndex(-1);
  return index < 0 ? nullptr : &Paths[index];
}

// Both limits are allowed values. Callers pass a high below low to make any index fail, as happens
// for an empty path.
void TLink::CheckIndex(int index, int low, int high) const {
  if (index < low || index > high) throw EAssertionFailed("Point index " + std::to_string(index) + " out of range");
}

int TLink::PointCount() {
  TLinkPath* path = CurrentPath();
  return path ? static_cast<int>(path->Points.size()) : 0;
}

TDocPoint TLink::GetPoint(int index) {
  TLinkPath* path = CurrentPath();
  if (!path) return {};
  CheckIndex(index, 0, static_cast<int>(path->Points.size()) - 1);
  if (!OutOfReach(path->Points[index])) return path->Points[index];
  // A stored point out of reach is replaced through SetPoint, so this read can modify the link and
  // rebuild its path.
  SetPoint(index, {});
  return {};
}

TDocPoint TLink::ConstrainEndPoint(int index, const TDocPoint& point) {
  TLinkableObject* object = index == 0 ? Source : index == PointCount() - 1 ? Destination : nullptr;
  if (!object) return point;
  const TDocRect r = object->GetBounds();
  // Pulls an end point to the nearest place in its object's rectangle. For a rectangle from (0,0)
  // to (100,50), the point (130,20) becomes (100,20); points between the ends pass unchanged.
  return {std::max(r.Left, std::min(r.Right, point.X)), std::max(r.Top, std::min(r.Bottom, point.Y))};
}

void TLink::SetPoint(int index, const TDocPoint& point) {
  TLinkPath* path = CurrentPath();
  if (!path) return;
  CheckIndex(index, 0, static_cast<int>(path->Points.size()) - 1);
  const TDocPoint p = ConstrainEndPoint(index, point);
  TDocPoint& stored = path->Points[index];
  // Compared after the constraint, so dragging an end further outside its object does not count as
  // a change.
  if (p.X == stored.X && p.Y == stored.Y) return;
  TMemberChangeScope change(this, mcModified);
  stored = p;
  path->CurveValid = false;
  RebuildPath(-1);
  SetModified();
}

void TLink::DeletePoint(int index) {
  TLinkPath* path = CurrentPath();
  // The two end points cannot be deleted. Without a path the range is 1 to 0, which no index
  // meets, so CheckIndex throws before path is used.
  CheckIndex(index, 1, path ? static_cast<int>(path->Points.size()) - 2 : 0);
  TMemberChangeScope change(this, mcModified);
  path->Points.erase(path->Points.begin() + index);
  path->CurveValid = false;
  RebuildPath(-1);
  SetModified();
}

// Moves the points from first to last together, both included. Unlike SetPoint it does not hold
// end points inside their objects, so a caller who moves an end has to see to that.
void TLink::MovePoints(int first, int last, double dx, double dy) {
  if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) return;
  TLinkPath* path = CurrentPath();
  // Without a path the limit is -1 and the checks below throw before path is used.
  const int high = path ? static_cast<int>(path->Points.size()) - 1 : -1;
  CheckIndex(first, 0, high);
  CheckIndex(last, 0, high);
  TMemberChangeScope change(this, mcModified);
  for (int i = first; i <= last; ++i) {
    path->Points[i].X += dx;
    path->Points[i].Y += dy;
  }
  path->CurveValid = false;
  RebuildPath(-1);
  SetModified();
}

bool TLink::IsPolyline() {
  TLinkPath* path = CurrentPath();
  return path && path->Polyline;
}

void TLink::SetShowName(bool value) {
  TMemberChangeScope change(this, mcModified);
  ShowName = value;
  SetModified();
}

void TLink::SetRouted(bool value) {
  TLinkPath* path = CurrentPath();
  if (!path || path->Routed == value) return;
  TMemberChangeScope change(this, mcModified);
  path->Routed = value;
  SetModified();
}

// Two points draw as they are; for more, the curve is built here if a change has made it invalid.
// The ends are found on the curve, so they are refreshed after it.
int TLink::DrawPointCount() {
  TLinkPath* path = CurrentPath();
  if (!path) return 0;
  if (path->Points.size() == 2) return 2;
  if (!path->CurveValid) {
    UpdateCurve(-1);
    UpdateEnds(-1);
  }
  return static_cast<int>(path->CurvePoints.size());
}

TDocPoint TLink::GetDrawPoint(int index) {
  // Comes first because it may rebuild the curve read below. Without a path it gives 0, and
  // CheckIndex throws.
  const int count = DrawPointCount();
  CheckIndex(index, 0, count - 1);
  TLinkPath* path = CurrentPath();
  return path->Points.size() == 2 ? path->Points[index] : path->CurvePoints[index];
}

bool TLink::EndsValid() {
  TLinkPath* path = CurrentPath();
  return path && path->EndsValid;
}

// Ask EndsValid first: when UpdateEnds finds no crossing it clears that flag but leaves the
// earlier ends and corners in place.
TDocPoint TLink::GetSourceEnd() {
  TLinkPath* path = CurrentPath();
  return path ? path->SourceEnd : TDocPoint{};
}

TDocPoint TLink::GetDestinationEnd() {
  TLinkPath* path = CurrentPath();
  return path ? path->DestinationEnd : TDocPoint{};
}

void TLink::GetSourceCorners(TDocPoint& first, TDocPoint& second) {
  TLinkPath* path = CurrentPath();
  first = path ? path->SourceCorners[0] : TDocPoint{};
  second = path ? path->SourceCorners[1] : TDocPoint{};
}

void TLink::GetDestinationCorners(TDocPoint& first, TDocPoint& second) {
  TLinkPath* path = CurrentPath();
  first = path ? path->DestinationCorners[0] : TDocPoint{};
  second = path ? path->DestinationCorners[1] : TDocPoint{};
}

int TLink::CurvePointCount() {
  TLinkPath* path = CurrentPath();
  return path ? static_cast<int>(path->CurvePoints.size()) : 0;
}

// UpdateCurve sets the bounds itself, so UpdateBounds is called directly only for a polyline. The
// ends come last because they are looked for on the finished curve.
void TLink::RebuildPath(int areaIndex) {
  const int index = PathIndex(areaIndex);
  if (index < 0) return;
  if (Paths[index].Polyline)
    UpdateBounds(index);
  else
    UpdateCurve(index);
  UpdateEnds(index);
}

void TLink::UpdateBounds(int areaIndex) {
  const int index = PathIndex(areaIndex);
  if (index < 0) return;
  const TLinkPath& path = Paths[index];
  // Measures the line as it is drawn: the points themselves for a straight or polyline path, the
  // curve otherwise, which may stay well inside its control points.
  const bool byPoints = path.Points.size() == 2 || path.Polyline || path.CurvePoints.empty();
  const std::vector<TDocPoint>& points = byPoints ? path.Points : path.CurvePoints;
  if (points.empty()) return;
  const TDocRect rect = Around(points);
  // Leaves early so that an unchanged rectangle does not open a change.
  if (SameDocRect(rect, GetBoundsAt(index))) return;
  TMemberChangeScope change(this, mcModified);
  SetBoundsAt(index, rect);
}

// Builds a uniform cubic B-spline through ten steps per span. Paths of two points or fewer get no
// curve and are treated as straight by the other methods.
void TLink::UpdateCurve(int areaIndex) {
  const int index = PathIndex(areaIndex);
  if (index < 0) return;
  TMemberChangeScope change(this, mcModified);
  TLinkPath& path = Paths[index];
  path.CurvePoints.clear();
  const size_t n = path.Points.size();
  if (n > 2) {
    std::vector<TDocPoint> p;
    // Each end point stands three times in the list, which makes the curve start and finish
    // exactly there: at t = 0 the weights are 1, 4, 1 and 0 over 6, all on the first point.
    p.push_back(path.Points.front());
    p.push_back(path.Points.front());
    p.insert(p.end(), path.Points.begin(), path.Points.end());
    p.push_back(path.Points.back());
    p.push_back(path.Points.back());
    for (size_t span = 0; span + 3 < p.size(); ++span)
      for (int step = span == 0 ? 0 : 1; step <= 10; ++step) {
        const double t = step / 10.0, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * t * t * t - 6 * t * t + 4, b2 = -3 * t * t * t + 3 * t * t + 3 * t + 1,
                     b3 = t * t * t;
        path.CurvePoints.push_back({(b0 * p[span].X + b1 * p[span + 1].X + b2 * p[span + 2].X + b3 * p[span + 3].X) / 6,
                                    (b0 * p[span].Y + b1 * p[span + 1].Y + b2 * p[span + 2].Y + b3 * p[span + 3].Y) / 6});
      }
  }
  // Run after the curve is filled, since the rectangle is taken from it.
  UpdateBounds(index);
  path.CurveValid = true;
}

// Finds where the line leaves the source and enters the destination on this area, and sets a
// triangle at each place. EndsValid is cleared first, so every early return leaves it false.
void TLink::UpdateEnds(int areaIndex) {
  const int index = PathIndex(areaIndex);
  if (index < 0 || !Source || !Destination) return;
  TLinkPath& path = Paths[index];
  path.EndsValid = false;
  const bool straight = path.Points.size() == 2 || path.Polyline || path.CurvePoints.empty();
  const std::vector<TDocPoint>& points = straight ? path.Points : path.CurvePoints;
  if (points.size() < 2) return;
  const TDocRect source = Source->GetBoundsOnArea(Areas[index]);
  const TDocRect destination = Destination->GetBoundsOnArea(Areas[index]);
  size_t s = 0, d = points.size() - 1;
  TDocPoint sourceEnd, destinationEnd;
  while (s + 1 < points.size() && !CrossBorder(source, points[s], points[s + 1], sourceEnd)) ++s;
  if (s + 1 >= points.size()) return;
  while (d > 0 && !CrossBorder(destination, points[d - 1], points[d], destinationEnd)) --d;
  if (d == 0) return;
  TMemberChangeScope change(this, mcModified);
  path.SourceEnd = sourceEnd;
  path.DestinationEnd = destinationEnd;
  // Each triangle points its tip at the border and spreads along the line away from its object,
  // towards the next point at the source and the previous one at the destination.
  Triangle(sourceEnd, points[s + 1], path.SourceCorners);
  Triangle(destinationEnd, points[d - 1], path.DestinationCorners);
  path.EndsValid = true;
}

bool TLink::HitTest(const TDocPoint& point) {
  TLinkPath* path = CurrentPath();
  if (!path) return false;
  const bool straight = path->Points.size() == 2 || path->Polyline;
  // The curve may be out of date after a change, and testing the old one would answer for a line
  // no longer drawn.
  if (!straight && !path->CurveValid) UpdateCurve(-1);
  const std::vector<TDocPoint>& points = straight ? path->Points : path->CurvePoints;
  for (size_t i = 1; i < points.size(); ++i) {
    const double distance = SegmentDistance(point, points[i - 1], points[i]);
    // A hit is closer than 3 units. Negative distances mean the point lies beside no part of this
    // piece, so they must not pass as small ones.
    if (distance >= 0 && distance < 3) return true;
  }
  return false;
}

void TLink::AddToArea(TArea* area) {
  // A link can be only where both its objects are, so they have to be added to an area before it.
  if (!area || IsOnArea(area) || !Source || !Destination || !Source->IsOnArea(area) || !Destination->IsOnArea(area))
    return;
  TMemberChangeScope change(this, mcModified);
  // The base call extends Areas and Bounds; a path must follow in both branches below to keep the
  // three lists in step.
  TTunableObject::AddToArea(area);
  if (SameBoundsAsFirst(Source, area) && SameBoundsAsFirst(Destination, area) && !Paths.empty()) {
    Paths.push_back(Paths[0]);
    return;
  }
  TLinkPath path;
  path.Points = CentresRoute(area);
  path.Routed = false;
  Paths.push_back(path);
  RebuildPath(static_cast<int>(Paths.size()) - 1);
}

void TLink::RemoveFromArea(TArea* area) {
  const int index = AreaIndex(area);
  // The main area is turned away here as well as in the base class; otherwise the path would go
  // while the area stayed.
  if (index < 0 || area->IsMain) return;
  TMemberChangeScope change(this, mcModified);
  // Erased by the index taken above, before the base call shortens Areas and shifts the later
  // entries.
  if (index < static_cast<int>(Paths.size())) Paths.erase(Paths.begin() + index);
  TTunableObject::RemoveFromArea(area);
}

void TLink::Retrace(int areaIndex) {
  const int index = PathIndex(areaIndex);
  TDocument* document = GetDocument();
  if (index < 0 || !document || !Source || !Destination) return;
  // Lasts to the end of the method, so it covers both the tracing and the storing of the route.
  TTraceScope trace(document);
  TArea* area = Areas[index];
  TDocPoint points[4];
  int count = 0;
  TraceRoute(document, Source, Destination, 5, points, count, area, Source->AreaIndex(area),
             Destination->AreaIndex(area));
  // With no route found, the old path stays as it was, including its Routed flag.
  if (count > 0) {
    TMemberChangeScope change(this, mcModified);
    TLinkPath& path = Paths[index];
    path.Points.assign(points, points + count);
    // Set before the bounds and ends are updated, because both would otherwise measure the old
    // curve instead of the new points.
    path.Polyline = true;
    path.CurveValid = false;
    UpdateBounds(index);
    UpdateEnds(index);
    path.Routed = true;
    SetModified();
  }
}

// Answers only for routed paths; a route drawn by hand or run between centres is ignored. The area
// is the one given, not the current one.
bool TLink::HasVerticalSegmentNear(const TArea* area, double x, double spanFrom, double spanTo, double tolerance) {
  const int index = AreaIndex(area);
  if (index < 0 || index >= static_cast<int>(Paths.size()) || !Paths[index].Routed) return false;
  return SegmentNear(Paths[index].Points, true, x, spanFrom, spanTo, tolerance);
}

bool TLink::HasHorizontalSegmentNear(const TArea* area, double y, double spanFrom, double spanTo, double tolerance) {
  const int index = AreaIndex(area);
  if (index < 0 || index >= static_cast<int>(Paths.size()) || !Paths[index].Routed) return false;
  return SegmentNear(Paths[index].Points, false, y, spanFrom, spanTo, tolerance);
}

TTableLink::TTableLink(TOwnedObject* owner, const std::vector<TDocPoint>& points, TLinkableObject* source,
                       TLinkableObject* destination, TListCollection* linkList)
    : TLink(owner, points, source, destination, linkList, false) {
  // Called here rather than in TLink so that the object already has its final type when its state
  // is saved.
  FinishCreation();
}

TTableLink::TTableLink(TOwnedObject* owner, TListCollection* linkList) : TLink(owner, linkList) { FinishCreation(); }

// This body runs before TLink's destructor detaches the link, so the deletion is recorded while
// both objects and the paths are still in place.
TTableLink::~TTableLink() { TMemberChangeScope change(this, mcDeleted); }

void TTableLink::SaveToStream(TStream64& stream) { WriteLinkRecord(stream, 214); }

TGeneralLink::TGeneralLink(TOwnedObject* owner, const std::vector<TDocPoint>& points, TLinkableObject* source,
                           TLinkableObject* destination, TListCollection* linkList)
    : TLink(owner, points, source, destination, linkList, false) {
  FinishCreation();
}

TGeneralLink::TGeneralLink(TOwnedObject* owner, TListCollection* linkList) : TLink(owner, linkList) { FinishCreation(); }

TGeneralLink::~TGeneralLink() { TMemberChangeScope change(this, mcDeleted); }

// Differs from TTableLink's record only in the tag; the fields inside are the same.
void TGeneralLink::SaveToStream(TStream64& stream) { WriteLinkRecord(stream, 215); }

}  // namespace quaver
