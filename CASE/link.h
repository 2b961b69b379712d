// Links: relationship lines from a source to a destination object, with one
// complete geometry (control points, curve, end points and triangles) per
// subject area. TTableLink joins two tables, TGeneralLink a note or a view.
#pragma once

#include <atomic>

#include "CASE/graphical_object.h"

namespace quaver {

class TLinkableObject;

// The geometry of a link on one of its areas.
struct TLinkPath {
  std::vector<TDocPoint> Points;
  std::vector<TDocPoint> CurvePoints;
  TDocPoint SourceCorners[2]{};
  TDocPoint DestinationCorners[2]{};
  TDocPoint SourceEnd, DestinationEnd;
  bool CurveValid = false;
  bool EndsValid = false;
  bool Polyline = false;
  bool Routed = true;
};

// Sizes of the end triangles, shared by every link of the process.
std::atomic<int32_t>& TriangleWidth();
std::atomic<int32_t>& TriangleHalfHeight();

// Line and end styles as stored: the style + 1, 0 for a style out of range;
// a stored code outside 1..count reads as otherwise.
int32_t LinkStyleCode(uint8_t style, uint8_t highest);
uint8_t LinkStyleOfCode(int32_t code, int32_t count, uint8_t otherwise);

class TLink : public TTunableObject {
 public:
  // At least two points, else EAssertionFailed.
  TLink(TOwnedObject* owner, const std::vector<TDocPoint>& points, TLinkableObject* source,
        TLinkableObject* destination, TListCollection* linkList, bool polyline);
  // The reader's constructor: defaults only, registered in the link list.
  TLink(TOwnedObject* owner, TListCollection* linkList);
  ~TLink() override;

  std::string GetTypeName() const override { return "TLink"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  // Source and destination must be imported objects and every area's
  // route at least two points, else the import fails.
  void ImportFromXML(const TSEPacketEntry& entry) override;
  // Nothing is recorded before the concrete link is made: only it can write
  // its record.
  bool SaveState(TStream64* stream) override;
  bool IsVisible() override;
  bool HitTest(const TDocPoint& point) override;
  void AddToArea(TArea* area) override;
  void RemoveFromArea(TArea* area) override;

  bool ResolveSource(int32_t handle);
  bool ResolveDestination(int32_t handle);

  // The control points on the current area.
  int PointCount();
  TDocPoint GetPoint(int index);
  void SetPoint(int index, const TDocPoint& point);
  TDocPoint ConstrainEndPoint(int index, const TDocPoint& point);
  void DeletePoint(int index);
  void MovePoints(int first, int last, double dx, double dy);
  bool IsPolyline();
  void SetShowName(bool value);
  void SetRouted(bool value);
  int DrawPointCount();
  TDocPoint GetDrawPoint(int index);
  bool EndsValid();
  TDocPoint GetSourceEnd();
  TDocPoint GetDestinationEnd();
  void GetSourceCorners(TDocPoint& first, TDocPoint& second);
  void GetDestinationCorners(TDocPoint& first, TDocPoint& second);
  int CurvePointCount();

  // Recomputation on an area index, -1 for the current area.
  void UpdateBounds(int areaIndex);
  void UpdateCurve(int areaIndex);
  void UpdateEnds(int areaIndex);
  // The path of an area rebuilt from its control points.
  void RebuildPath(int areaIndex);

  // Asks the route tracer for a path on an area (-1: the current one); a
  // found path becomes the area's polyline, marked routed.
  void Retrace(int areaIndex);
  bool HasVerticalSegmentNear(const TArea* area, double x, double spanFrom, double spanTo, double tolerance);
  bool HasHorizontalSegmentNear(const TArea* area, double y, double spanFrom, double spanTo, double tolerance);

  TLinkableObject* Source = nullptr;
  TLinkableObject* Destination = nullptr;
  TListCollection* LinkList;
  std::vector<TLinkPath> Paths;  // one per entry of Areas
  uint8_t LineStyle = 0;
  std::string Name;
  bool ShowName = true;
  uint8_t SourceEndStyle = 0;
  uint8_t DestinationEndStyle = 1;

 protected:
  // Ends the creation the constructor began as one change: the link is
  // recorded as created.
  void FinishCreation();
  void WriteLinkRecord(TStream64& stream, TCaseStreamTag tag);
  virtual void ReadLinkRecord(TStream64& stream);

 private:
  bool constructed_ = false;
  bool openedChange_ = false;
  int PathIndex(int areaIndex);
  TLinkPath* CurrentPath();
  void CheckIndex(int index, int low, int high) const;
  void Register(TListCollection* linkList);
  void Detach();
  void BeginCreation();
  bool ResolveByNumber(int32_t sourceNumber, int32_t destinationNumber);
  TDocumentMember* FindLinkable(int32_t handle) const;
  // Two points: the centres of source and destination on the area.
  std::vector<TDocPoint> CentresRoute(const TArea* area) const;
  void WriteXMLRoutes(TStream64& stream, int level, int32_t flags) const;
  void ImportXMLEnds(const TSEPacketEntry& entry);
  // The routes read, by area; areas that match none are left out.
  std::vector<std::pair<TArea*, TLinkPath>> ImportXMLRoutes(const TSEPacketEntry& entry);
  std::vector<TDocPoint> ImportXMLPoints(const TSEPacketEntry& areaInfo);
};

class TTableLink : public TLink {
 public:
  TTableLink(TOwnedObject* owner, const std::vector<TDocPoint>& points, TLinkableObject* source,
             TLinkableObject* destination, TListCollection* linkList);
  TTableLink(TOwnedObject* owner, TListCollection* linkList);
  ~TTableLink() override;
  std::string GetTypeName() const override { return "TTableLink"; }
  std::string GetXMLName() const override { return "table_link"; }
  void SaveToStream(TStream64& stream) override;
};

class TGeneralLink : public TLink {
 public:
  TGeneralLink(TOwnedObject* owner, const std::vector<TDocPoint>& points, TLinkableObject* source,
               TLinkableObject* destination, TListCollection* linkList);
  TGeneralLink(TOwnedObject* owner, TListCollection* linkList);
  ~TGeneralLink() override;
  std::string GetTypeName() const override { return "TGeneralLink"; }
  std::string GetXMLName() const override { return "general_link"; }
  void SaveToStream(TStream64& stream) override;
};

}  // namespace quaver
