/*
 * Keeps the links that start and end at a box in two lists and carries their ends along when the
 * box moves, is resized or joins or leaves an area. Without auto routing MoveBy shifts the end
 * points by the offset; with it, SetBounds has the links on the current area routed anew.
 * MoveLinksWithObject ties the two together: MoveBy clears it around the base class move, and
 * SetBounds leaves the link ends alone while it is clear. A link from the box to itself stands in
 * both lists.
 */
#include "CASE/linkable_object.h"

#include <algorithm>

#include "CASE/case_editor.h"
#include "CASE/document.h"
#include "CASE/link.h"

namespace quaver {

namespace {

// Throws before anything changes, so a failed removal leaves the list and the modified state as
// they were.
void RemoveLink(std::vector<TLink*>& links, TLink* link, TLinkableObject* object) {
  auto it = std::find(links.begin(), links.end(), link);
  if (it == links.end()) throw EAssertionFailed("Link is not registered with the object");
  links.erase(it);
  object->SetModified();
}

}  // namespace

TLinkableObject::TLinkableObject(TOwnedObject* owner, const TDocRect& bounds) : TTunableObject(owner, bounds) {}

TLinkableObject::~TLinkableObject() { FreeLinks(); }

// The lists are read afresh on each turn because every delete shrinks them. A self link leaves
// both lists in the first loop, so the second cannot free it again.
void TLinkableObject::FreeLinks() {
  // Each link takes itself out of both arrays when it is freed.
  while (!SourceLinks.empty()) delete SourceLinks.back();
  while (!DestLinks.empty()) delete DestLinks.back();
}

void TLinkableObject::AddSourceLink(TLink* link) {
  SourceLinks.push_back(link);
  SetModified();
}

void TLinkableObject::AddDestLink(TLink* link) {
  DestLinks.push_back(link);
  SetModified();
}

void TLinkableObject::RemoveSourceLink(TLink* link) { RemoveLink(SourceLinks, link, this); }
void TLinkableObject::RemoveDestLink(TLink* link) { RemoveLink(DestLinks, link, this); }

// Tests the segment against the box grown by margin, edges included; y1 must not exceed y2. With a
// box from 10 to 50 across and 20 to 40 down and margin 5, x = 55 with y from 45 to 60 still
// touches.
bool TLinkableObject::VertSegmentTouches(const TArea* area, double x, double y1, double y2, double margin) {
  if (!IsOnArea(area)) return false;
  const TDocRect r = GetBoundsOnArea(area);
  return r.Left - margin <= x && x <= r.Right + margin && r.Top - margin <= y2 && y1 <= r.Bottom + margin;
}

bool TLinkableObject::HorzSegmentTouches(const TArea* area, double y, double x1, double x2, double margin) {
  if (!IsOnArea(area)) return false;
  const TDocRect r = GetBoundsOnArea(area);
  return r.Top - margin <= y && y <= r.Bottom + margin && r.Left - margin <= x2 && x1 <= r.Right + margin;
}

bool TLinkableObject::AutoRouted() {
  TDocument* document = GetDocument();
  return document && document->AutoRouteLinks;
}

void TLinkableObject::MoveBy(double dx, double dy) {
  // While this is clear, a SetBounds call made during the base move skips the link ends, which the
  // loops below shift themselves. Rerouting in SetBounds does not look at it.
  MoveLinksWithObject = false;
  TTunableObject::MoveBy(dx, dy);
  MoveLinksWithObject = true;
  if (AutoRouted()) return;
  // Loops over a copy, so a handler that adds or removes links does not upset the iteration.
  for (TLink* link : std::vector<TLink*>(SourceLinks)) {
    if (link->PointCount() == 0) continue;
    link->MovePoints(0, 0, dx, dy);
    if (OnSourceLinkMoved) OnSourceLinkMoved(this, link);
  }
  for (TLink* link : std::vector<TLink*>(DestLinks)) {
    const int last = link->PointCount() - 1;
    if (last < 0) continue;
    link->MovePoints(last, last, dx, dy);
    if (OnDestLinkMoved) OnDestLinkMoved(this, link);
  }
}

// MoveBy has already shifted both ends of a self link; this brings the points between along, so
// the link keeps its shape. Of 5 points, 1 to 3 move here.
void TLinkableObject::MoveSelfLinkInnerPoints(double dx, double dy) {
  if (AutoRouted()) return;
  for (TLink* link : SourceLinks)
    if (std::find(DestLinks.begin(), DestLinks.end(), link) != DestLinks.end() && link->PointCount() > 2)
      link->MovePoints(1, link->PointCount() - 2, dx, dy);
}

void TLinkableObject::SetLeft(double x) {
  // Taken before MoveBy changes the bounds: from Left 10 to x = 30 gives 20 for both calls.
  const double dx = x - GetBounds().Left;
  MoveBy(dx, 0);
  MoveSelfLinkInnerPoints(dx, 0);
}

void TLinkableObject::SetTop(double y) {
  const double dy = y - GetBounds().Top;
  MoveBy(0, dy);
  MoveSelfLinkInnerPoints(0, dy);
}

void TLinkableObject::SetBounds(const TDocRect& rect) {
  TMemberChangeScope change(this, mcModified);
  TTunableObject::SetBounds(rect);
  if (AutoRouted()) {
    RerouteLinks();
    return;
  }
  if (!MoveLinksWithObject) return;
  for (TLink* link : SourceLinks) {
    if (link->PointCount() == 0) continue;
    link->SetPoint(0, link->GetPoint(0));
    link->RebuildPath(-1);
  }
  for (TLink* link : DestLinks) {
    const int last = link->PointCount() - 1;
    if (last < 0) continue;
    link->SetPoint(last, link->GetPoint(last));
    link->RebuildPath(-1);
  }
}

// Needs a document; SetBounds calls it only after AutoRouted has found one. A self link on the
// area is routed twice, once per list, with both events.
void TLinkableObject::RerouteLinks() {
  TTraceScope trace(GetDocument());
  TArea* area = GetDocument()->CurrentArea;
  const auto reroute = [&](const std::vector<TLink*>& links, const auto& moved) {
    for (TLink* link : std::vector<TLink*>(links)) {
      if (!link->IsOnArea(area)) continue;
      link->SetRouted(false);
      link->Retrace(-1);
      link->RebuildPath(-1);
      if (moved) moved(this, link);
    }
  };
  reroute(SourceLinks, OnSourceLinkMoved);
  reroute(DestLinks, OnDestLinkMoved);
}

void TLinkableObject::AddToArea(TArea* area) {
  if (IsOnArea(area)) return;
  TTunableObject::AddToArea(area);
  for (TLink* link : SourceLinks) link->AddToArea(area);
  for (TLink* link : DestLinks) link->AddToArea(area);
}

void TLinkableObject::RemoveFromArea(TArea* area) {
  // The main area cannot be left, so its members stay on it whatever the caller asks.
  if (!area || area->IsMain || !IsOnArea(area)) return;
  TTunableObject::RemoveFromArea(area);
  for (TLink* link : SourceLinks) link->RemoveFromArea(area);
  for (TLink* link : DestLinks) link->RemoveFromArea(area);
}

}  // namespace quaver
