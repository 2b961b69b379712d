// The XML form of the drawable objects: the shared children, tables,
// notes, views, ellipses and rectangles.
#include "CASE/case_table.h"
#include "CASE/document.h"
#include "CASE/model_xml.h"
#include "CASE/shapes.h"

namespace quaver {

// ImportXMLFrame looks up border_width and border_color under these names, so a rename has to be
// made in both methods. The order of the lines is free, because the reader searches by name.
void TTunableObject::WriteXMLFrame(TStream64& stream, int level, int32_t flags) const {
  WriteXMLValue(stream, level, flags, "handle", XMLInt(Handle));
  WriteXMLValue(stream, level, flags, "border_width", XMLInt(BorderWidth));
  WriteXMLValue(stream, level, flags, "border_color", XMLInt(BorderColor));
}

// Index i in Areas and the index given to GetBoundsAt stand for the same placement. An object on
// no area still gets the empty list element, which ImportXMLAreas needs to find. At level 2 with
// xfIndentBlanks the list tag stands 4 blanks in, area_info 6 and rect 8.
void TTunableObject::WriteXMLAreas(TStream64& stream, int level, int32_t flags) const {
  WriteXMLStartTag(stream, level, flags, "exists_on_areas");
  for (size_t i = 0; i < Areas.size(); ++i) {
    const TDocRect r = GetBoundsAt(static_cast<int>(i));
    WriteXMLStartTag(stream, level + 1, flags, "area_info", XMLAttribute("handle", XMLInt(Areas[i]->Handle)));
    // XMLFloat writes four decimals, so finer parts of a coordinate do not survive saving and
    // loading.
    WriteXMLEmpty(stream, level + 2, flags, "rect",
                  XMLAttribute("left", XMLFloat(r.Left)) + XMLAttribute("top", XMLFloat(r.Top)) +
                      XMLAttribute("right", XMLFloat(r.Right)) + XMLAttribute("bottom", XMLFloat(r.Bottom)));
    WriteXMLEndTag(stream, level + 1, flags, "area_info");
  }
  WriteXMLEndTag(stream, level, flags, "exists_on_areas");
}

void TTunableObject::WriteXMLLayers(TStream64& stream, int level, int32_t flags) const {
  WriteXMLStartTag(stream, level, flags, "exists_on_layers");
  for (TLayer* layer : Layers) WriteXMLValue(stream, level + 1, flags, "layer_info", XMLInt(layer->Handle));
  WriteXMLEndTag(stream, level, flags, "exists_on_layers");
}

void TTunableObject::ImportXMLFrame(const TSEPacketEntry& entry) {
  ImportHandle(entry);
  BorderWidth = XMLIntValue(*this, entry, "border_width");
  BorderColor = XMLIntValue(*this, entry, "border_color");
}

// Rebuilds Areas and Bounds side by side. Handles are resolved through the document, so its areas
// have to be there before this object is read; without a document both lists end empty.
void TTunableObject::ImportXMLAreas(const TSEPacketEntry& entry) {
  const TSEPacketEntry& list = XMLChild(*this, entry, "exists_on_areas");
  TDocument* document = GetDocument();
  // Cleared after the lookup above, so a missing list element raises with the old placement still
  // intact.
  Areas.clear();
  Bounds.clear();
  for (int i = 0; i < list.ChildCount(); ++i) {
    const TSEPacketEntry& info = *list.Child(i);
    XMLExpectName(*this, info, "area_info");
    TArea* area = document ? document->Areas->FindByHandle(XMLIntAttribute(*this, info, "handle")) : nullptr;
    TDocRect r;
    // The rectangle is read before the area is judged, so a missing rect raises even for an entry
    // that is then skipped.
    r.Left = XMLChildDouble(*this, info, "rect", "left");
    r.Top = XMLChildDouble(*this, info, "rect", "top");
    r.Right = XMLChildDouble(*this, info, "rect", "right");
    r.Bottom = XMLChildDouble(*this, info, "rect", "bottom");
    // An unknown area is dropped together with its rectangle: of handles 5 and 9 with 9 unknown,
    // one area and one rectangle remain. Adding to one list alone would give later areas the wrong
    // bounds.
    if (!area || IsOnArea(area)) continue;
    Areas.push_back(area);
    Bounds.push_back(r);
  }
}

// Here the handle is the value attribute, not a handle attribute as for areas. A handle without a
// layer in the document is passed over without an error.
void TTunableObject::ImportXMLLayers(const TSEPacketEntry& entry) {
  const TSEPacketEntry& list = XMLChild(*this, entry, "exists_on_layers");
  TDocument* document = GetDocument();
  Layers.clear();
  for (int i = 0; i < list.ChildCount(); ++i) {
    const TSEPacketEntry& info = *list.Child(i);
    XMLExpectName(*this, info, "layer_info");
    const int32_t handle = XMLIntAttribute(*this, info, "value");
    if (TLayer* layer = document ? document->Layers->FindByHandle(handle) : nullptr) AddToLayer(layer);
  }
}

// The background travels as an argument: table, note and view pass their Color here and store what
// ImportXMLBoxHead returns back into it. A property added to the head has to go into both methods.
void TLinkableObject::WriteXMLBoxHead(TStream64& stream, int level, int32_t flags, TColor background) const {
  WriteXMLFrame(stream, level, flags);
  WriteXMLValue(stream, level, flags, "bk_color", XMLInt(background));
  WriteXMLFont(stream, level, flags, Font);
  WriteXMLValue(stream, level, flags, "font_color", XMLInt(FontColor));
  WriteXMLValue(stream, level, flags, "shadow", XMLBool(Shadow));
}

TColor TLinkableObject::ImportXMLBoxHead(const TSEPacketEntry& entry) {
  ImportXMLFrame(entry);
  const TColor background = XMLIntValue(*this, entry, "bk_color");
  Font = XMLFontValue(*this, entry);
  FontColor = XMLIntValue(*this, entry, "font_color");
  Shadow = XMLBoolValue(*this, entry, "shadow");
  return background;
}

void TCaseTable::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLBoxHead(stream, level, flags, Color);
  WriteXMLText(stream, level, flags, "name", Name);
  WriteXMLAreas(stream, level, flags);
  WriteXMLLayers(stream, level, flags);
  WriteXMLValue(stream, level, flags, "locked", XMLBool(Locked));
  WriteXMLText(stream, level, flags, "description", Description);
  WriteXMLText(stream, level, flags, "pre_script", PreScript);
  WriteXMLText(stream, level, flags, "post_script", PostScript);
  WriteXMLValue(stream, level, flags, "generate", XMLBool(Generate));
}

// Elements are fetched by name, so these reads need not follow the order of WriteXMLBody. An
// absent element raises, and the fields read before it keep their new values.
void TCaseTable::ImportFromXML(const TSEPacketEntry& entry) {
  Color = ImportXMLBoxHead(entry);
  Name = XMLTextValue(*this, entry, "name");
  ImportXMLAreas(entry);
  ImportXMLLayers(entry);
  Locked = XMLBoolValue(*this, entry, "locked");
  Description = XMLTextValue(*this, entry, "description");
  PreScript = XMLTextValue(*this, entry, "pre_script");
  PostScript = XMLTextValue(*this, entry, "post_script");
  Generate = XMLBoolValue(*this, entry, "generate");
  EndMemberRecord();
}

void TCaseNote::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLBoxHead(stream, level, flags, Color);
  WriteXMLText(stream, level, flags, "text", Text);
  WriteXMLAreas(stream, level, flags);
  WriteXMLLayers(stream, level, flags);
  WriteXMLValue(stream, level, flags, "locked", XMLBool(Locked));
}

void TCaseNote::ImportFromXML(const TSEPacketEntry& entry) {
  Color = ImportXMLBoxHead(entry);
  Text = XMLTextValue(*this, entry, "text");
  ImportXMLAreas(entry);
  ImportXMLLayers(entry);
  Locked = XMLBoolValue(*this, entry, "locked");
  EndMemberRecord();
}

void TCaseView::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLBoxHead(stream, level, flags, Color);
  WriteXMLText(stream, level, flags, "name", Name);
  WriteXMLText(stream, level, flags, "text", Text);
  WriteXMLAreas(stream, level, flags);
  WriteXMLLayers(stream, level, flags);
  WriteXMLValue(stream, level, flags, "locked", XMLBool(Locked));
  WriteXMLText(stream, level, flags, "description", Description);
  WriteXMLValue(stream, level, flags, "generate", XMLBool(Generate));
}

void TCaseView::ImportFromXML(const TSEPacketEntry& entry) {
  Color = ImportXMLBoxHead(entry);
  Name = XMLTextValue(*this, entry, "name");
  Text = XMLTextValue(*this, entry, "text");
  ImportXMLAreas(entry);
  ImportXMLLayers(entry);
  Locked = XMLBoolValue(*this, entry, "locked");
  Description = XMLTextValue(*this, entry, "description");
  Generate = XMLBoolValue(*this, entry, "generate");
  EndMemberRecord();
}

// Backdrop shapes skip the box head: no background, font or shadow is written, and ImportFromXML
// therefore starts from the frame alone.
void TBackdropShape::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLFrame(stream, level, flags);
  WriteXMLAreas(stream, level, flags);
  WriteXMLLayers(stream, level, flags);
  WriteXMLValue(stream, level, flags, "locked", XMLBool(Locked));
}

void TBackdropShape::ImportFromXML(const TSEPacketEntry& entry) {
  ImportXMLFrame(entry);
  ImportXMLAreas(entry);
  ImportXMLLayers(entry);
  Locked = XMLBoolValue(*this, entry, "locked");
  EndMemberRecord();
}

}  // namespace quaver
