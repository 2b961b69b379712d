// The XML form of links.
#include "CASE/document.h"
#include "CASE/link.h"
#include "CASE/linkable_object.h"
#include "CASE/model_xml.h"

namespace quaver {

namespace {

// An empty vector still gives the start and end tags with nothing between them. The curve goes
// through here as well as the control points, so both lists hold the same "point" entries with x
// and y attributes.
void WriteXMLPoints(TStream64& stream, int level, int32_t flags, const char* name,
                    const std::vector<TDocPoint>& points) {
  WriteXMLStartTag(stream, level, flags, name);
  for (const TDocPoint& p : points)
    WriteXMLEmpty(stream, level + 1, flags, "point", XMLAttribute("x", XMLFloat(p.X)) + XMLAttribute("y", XMLFloat(p.Y)));
  WriteXMLEndTag(stream, level, flags, name);
}

}  // namespace

void TLink::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLValue(stream, level, flags, "handle", XMLInt(Handle));
  // A missing end is written as handle 0. The importer looks each end up by this number and fails
  // when it matches no object.
  WriteXMLValue(stream, level, flags, "src_object_handle", XMLInt(Source ? Source->Handle : 0));
  WriteXMLValue(stream, level, flags, "dest_object_handle", XMLInt(Destination ? Destination->Handle : 0));
  WriteXMLRoutes(stream, level, flags);
  // The 2 is the highest style, while the reader passes the count 3, so the two must change
  // together. Style 2 is stored as 3 and read back as 2; style 7 is stored as 0 and read back as
  // 0.
  WriteXMLValue(stream, level, flags, "line_style", XMLInt(LinkStyleCode(LineStyle, 2)));
  WriteXMLText(stream, level, flags, "link_field_name", Name);
  WriteXMLValue(stream, level, flags, "show_link_name", XMLBool(ShowName));
  WriteXMLFont(stream, level, flags, Font);
  WriteXMLValue(stream, level, flags, "font_color", XMLInt(FontColor));
  WriteXMLValue(stream, level, flags, "color", XMLInt(BorderColor));
  // Both ends run from 0 to 11, stored as 1 to 12. A style of 15 is stored as 0, which the import
  // turns into 10, not 0.
  WriteXMLValue(stream, level, flags, "begin_draw_style", XMLInt(LinkStyleCode(SourceEndStyle, 11)));
  WriteXMLValue(stream, level, flags, "end_draw_style", XMLInt(LinkStyleCode(DestinationEndStyle, 11)));
  WriteXMLValue(stream, level, flags, "locked", XMLBool(Locked));
}

// The levels inside an area are those of the form as files hold it: the
// route one level in, the curve two.
void TLink::WriteXMLRoutes(TStream64& stream, int level, int32_t flags) const {
  WriteXMLStartTag(stream, level, flags, "exists_on_areas");
  // Areas and Paths are parallel by index. Taking the shorter length keeps both lookups in range,
  // and an entry without a partner is not written.
  const size_t areas = std::min(Areas.size(), Paths.size());
  for (size_t i = 0; i < areas; ++i) {
    const TLinkPath& path = Paths[i];
    WriteXMLStartTag(stream, level + 1, flags, "area_info", XMLAttribute("handle", XMLInt(Areas[i]->Handle)));
    WriteXMLValue(stream, level + 1, flags, "pt_count", XMLInt(static_cast<int32_t>(path.Points.size())));
    WriteXMLPoints(stream, level + 1, flags, "points", path.Points);
    WriteXMLValue(stream, level + 1, flags, "broken_line", XMLBool(path.Polyline));
    // The curve is extra output on request: the import reads only the control points and the
    // polyline flag, then rebuilds the rest.
    if ((flags & xfCurvePoints) && !path.Polyline) {
      WriteXMLValue(stream, level + 2, flags, "curve_pt_count", XMLInt(static_cast<int32_t>(path.CurvePoints.size())));
      WriteXMLPoints(stream, level + 2, flags, "curve_points", path.CurvePoints);
    }
    WriteXMLEndTag(stream, level + 1, flags, "area_info");
  }
  WriteXMLEndTag(stream, level, flags, "exists_on_areas");
}

// The ends are resolved first because the centre routes further down are computed from them.
// Routes are held in a local list until every field is read, so a bad value raises before any of
// their areas is added to Areas.
void TLink::ImportFromXML(const TSEPacketEntry& entry) {
  BeginMemberRecord();
  ImportHandle(entry);
  ImportXMLEnds(entry);
  const auto routes = ImportXMLRoutes(entry);
  LineStyle = LinkStyleOfCode(XMLIntValue(*this, entry, "line_style"), 3, 0);
  Name = XMLTextValue(*this, entry, "link_field_name");
  ShowName = XMLBoolValue(*this, entry, "show_link_name");
  Font = XMLFontValue(*this, entry);
  FontColor = XMLIntValue(*this, entry, "font_color");
  BorderColor = XMLIntValue(*this, entry, "color");
  SourceEndStyle = LinkStyleOfCode(XMLIntValue(*this, entry, "begin_draw_style"), 12, 10);
  DestinationEndStyle = LinkStyleOfCode(XMLIntValue(*this, entry, "end_draw_style"), 12, 10);
  Locked = XMLBoolValue(*this, entry, "locked");
  for (const auto& route : routes) Areas.push_back(route.first);
  EndMemberRecord();
  // An area the link was put on afterwards runs between the centres.
  Paths.assign(Areas.size(), TLinkPath{});
  // Each area starts with the centre route, and a route read for the same area replaces the whole
  // path, including its polyline flag. The rebuild comes last because a path read from XML carries
  // no curve or end points yet.
  for (size_t i = 0; i < Areas.size(); ++i) {
    Paths[i].Points = CentresRoute(Areas[i]);
    for (const auto& route : routes)
      if (route.first == Areas[i]) Paths[i] = route.second;
    RebuildPath(static_cast<int>(i));
  }
}

void TLink::ImportXMLEnds(const TSEPacketEntry& entry) {
  for (const char* name : {"src_object_handle", "dest_object_handle"}) {
    const int32_t handle = XMLIntValue(*this, entry, name);
    const bool source = name[0] == 's';
    if (!(source ? ResolveSource(handle) : ResolveDestination(handle)))
      RaiseXMLImportError(*this, ": entry's '" + std::string(name) + "' value '" + std::to_string(handle) +
                                     "' matches no object.");
  }
}

// Without a document no area can be found, so the result is empty, though the entries are still
// parsed.
std::vector<std::pair<TArea*, TLinkPath>> TLink::ImportXMLRoutes(const TSEPacketEntry& entry) {
  const TSEPacketEntry& list = XMLChild(*this, entry, "exists_on_areas");
  TDocument* document = GetDocument();
  std::vector<std::pair<TArea*, TLinkPath>> routes;
  for (int i = 0; i < list.ChildCount(); ++i) {
    const TSEPacketEntry& info = *list.Child(i);
    XMLExpectName(*this, info, "area_info");
    TArea* area = document ? document->Areas->FindByHandle(XMLIntAttribute(*this, info, "handle")) : nullptr;
    TLinkPath path;
    // Points are read before the area is checked, so an entry for an unknown area still fails the
    // import if its points are malformed.
    path.Points = ImportXMLPoints(info);
    path.Polyline = XMLBoolValue(*this, info, "broken_line");
    bool known = false;
    // The first entry for an area wins; a later one with the same handle is parsed and dropped,
    // which keeps the area from entering Areas twice.
    for (const auto& route : routes) known = known || route.first == area;
    if (area && !known) routes.emplace_back(area, std::move(path));
  }
  return routes;
}

// The stored count must agree with the list: a count of 3 with two "point" entries raises, and a
// count of 1 raises even when one entry is there.
std::vector<TDocPoint> TLink::ImportXMLPoints(const TSEPacketEntry& areaInfo) {
  const int32_t count = XMLIntValue(*this, areaInfo, "pt_count");
  const TSEPacketEntry& list = XMLChild(*this, areaInfo, "points");
  const std::string value = "'pt_count' value '" + std::to_string(count) + "'";
  if (count < 2) RaiseXMLImportError(*this, ": entry's " + value + " is below 2.");
  if (count != list.ChildCount())
    RaiseXMLImportError(*this, ": entry's " + value + " differs from the " + std::to_string(list.ChildCount()) +
                                   " 'point' entries.");
  std::vector<TDocPoint> points;
  for (int i = 0; i < list.ChildCount(); ++i) {
    const TSEPacketEntry& point = *list.Child(i);
    XMLExpectName(*this, point, "point");
    points.push_back({XMLDoubleAttribute(*this, point, "x"), XMLDoubleAttribute(*this, point, "y")});
  }
  return points;
}

}  // namespace quaver
