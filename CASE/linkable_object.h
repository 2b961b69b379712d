// TLinkableObject: the boxes links join (tables, notes, views). It keeps the
// links that start and end at it and drags their ends when it moves.
#pragma once

#include <functional>

#include "CASE/graphical_object.h"

namespace quaver {

class TLink;

class TLinkableObject : public TTunableObject {
 public:
  TLinkableObject(TOwnedObject* owner, const TDocRect& bounds);
  ~TLinkableObject() override;

  void AddSourceLink(TLink* link);
  void AddDestLink(TLink* link);
  // EAssertionFailed for a link that is not there.
  void RemoveSourceLink(TLink* link);
  void RemoveDestLink(TLink* link);
  bool VertSegmentTouches(const TArea* area, double x, double y1, double y2, double margin);
  bool HorzSegmentTouches(const TArea* area, double y, double x1, double x2, double margin);

  void MoveBy(double dx, double dy) override;
  void SetLeft(double x) override;
  void SetTop(double y) override;
  void SetBounds(const TDocRect& rect) override;
  void AddToArea(TArea* area) override;
  void RemoveFromArea(TArea* area) override;

  // The XML form's first children of every box: the frame, bk_color, font,
  // font_color and shadow.
  void WriteXMLBoxHead(TStream64& stream, int level, int32_t flags, TColor background) const;
  // Reads them and answers bk_color.
  TColor ImportXMLBoxHead(const TSEPacketEntry& entry);

  bool Shadow = false;
  std::vector<TLink*> SourceLinks;
  std::vector<TLink*> DestLinks;
  std::function<void(TLinkableObject* sender, TLink* link)> OnSourceLinkMoved;
  std::function<void(TLinkableObject* sender, TLink* link)> OnDestLinkMoved;
  bool MoveLinksWithObject = true;
  int32_t ObjectNumber = 0;

 protected:
  // Frees the links; the destructors of the concrete boxes call it first,
  // while the box is still whole.
  void FreeLinks();

 private:
  bool AutoRouted();
  // Each link on the current area routed anew, its end event fired.
  void RerouteLinks();
  void MoveSelfLinkInnerPoints(double dx, double dy);
};

}  // namespace quaver
