// The XML form of the members' bases, of layers and areas, and of the
// document's three collections.
#include <memory>

#include "CASE/backdrop_collection.h"
#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/model_xml.h"
#include "CASE/shapes.h"

namespace quaver {

// Import fails unless a class brings its own version; the message takes the type's name from
// GetTypeName.
void TOwnedObject::ImportFromXML(const TSEPacketEntry&) {
  throw Exception("Objects of this type (" + GetTypeName() + ") cannot be loaded.");
}

// An empty XML name marks a type without an XML form. The open, body and close steps below each
// check it before writing, so such a type fails before its start tag reaches the stream.
void TDocumentMember::RequireXMLName() const {
  if (GetXMLName().empty()) throw Exception("Objects of this type (" + GetTypeName() + ") cannot be exported.");
}

// Only the body goes one level deeper; both tags use the member's own level and the same name.
void TDocumentMember::ExportToXML(TStream64& stream, int level, int32_t flags) {
  WriteXMLOpen(stream, level, flags);
  WriteXMLBody(stream, level + 1, flags);
  WriteXMLClose(stream, level, flags);
}

void TDocumentMember::WriteXMLOpen(TStream64& stream, int level, int32_t flags) {
  RequireXMLName();
  WriteXMLStartTag(stream, level, flags, GetXMLName());
}

// The base body writes no entries and keeps only the name check. Types with fields to store, such
// as TLayer, write them in their own version.
void TDocumentMember::WriteXMLBody(TStream64&, int, int32_t) { RequireXMLName(); }

void TDocumentMember::WriteXMLClose(TStream64& stream, int level, int32_t flags) {
  RequireXMLName();
  WriteXMLEndTag(stream, level, flags, GetXMLName());
}

// Only reads the value. Callers test HasNoHandle afterwards and assign a new handle where the
// entry gave none.
void TDocumentMember::ImportHandle(const TSEPacketEntry& entry) { Handle = XMLIntValue(*this, entry, "handle"); }

void TStateEnd::ImportFromXML(const TSEPacketEntry&) {
  throw Exception("Objects of this type (TStateEnd) aren't be loaded from XML.");
}

void TListCollection::ImportFromXML(const TSEPacketEntry&) {
  throw Exception("Objects of this type (TListCollection) cannot be loaded.");
}

void TDocMembersCollection::ExportToXML(TStream64& stream, int level, int32_t flags) {
  WriteXMLStartTag(stream, level, flags, GetXMLName());
  // Children follow the order of XMLMembers, not necessarily that of the list.
  for (TDocumentMember* member : XMLMembers()) member->ExportToXML(stream, level + 1, flags);
  WriteXMLEndTag(stream, level, flags, GetXMLName());
}

// ImportFromXML looks the values up by these four names, so a name must change in both places.
void TLayer::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLValue(stream, level, flags, "handle", XMLInt(Handle));
  WriteXMLText(stream, level, flags, "name", Name);
  WriteXMLValue(stream, level, flags, "visible", XMLBool(Visible));
  WriteXMLValue(stream, level, flags, "default", XMLBool(IsDefault));
}

void TLayer::ImportFromXML(const TSEPacketEntry& entry) {
  ImportHandle(entry);
  Name = XMLTextValue(*this, entry, "name");
  Visible = XMLBoolValue(*this, entry, "visible");
  IsDefault = XMLBoolValue(*this, entry, "default");
  // Comes after ImportHandle, because before it a handle stored in the entry would not be known
  // yet.
  if (HasNoHandle()) AssignNewHandle();
}

void TArea::WriteXMLBody(TStream64& stream, int level, int32_t flags) {
  WriteXMLValue(stream, level, flags, "handle", XMLInt(Handle));
  WriteXMLText(stream, level, flags, "name", Name);
  // IsMain is stored as "default", the same entry name a layer uses for IsDefault.
  WriteXMLValue(stream, level, flags, "default", XMLBool(IsMain));
}

void TArea::ImportFromXML(const TSEPacketEntry& entry) {
  ImportHandle(entry);
  Name = XMLTextValue(*this, entry, "name");
  IsMain = XMLBoolValue(*this, entry, "default");
  if (HasNoHandle()) AssignNewHandle();
}

namespace {

// Each child, which must bear the item name, becomes a new member that is
// imported and appended; one that fails is not appended.
template <class T>
void ImportMembers(TListCollection& list, const TSEPacketEntry& entry, const std::string& itemName) {
  for (int i = 0; i < entry.ChildCount(); ++i) {
    const TSEPacketEntry& child = *entry.Child(i);
    XMLExpectName(list, child, itemName);
    // The smart pointer owns the member until it is appended, so an exception during import
    // deletes it. Members appended from earlier children stay in the list.
    auto member = std::make_unique<T>(&list, std::string(), false);
    // Starts without a handle, so the one the member ends up with comes from its entry or is newly
    // assigned.
    member->ClearHandle();
    member->ImportFromXML(child);
    list.AddLast(member.release());
  }
}

}  // namespace

void TLayersCollection::ImportFromXML(const TSEPacketEntry& entry) {
  ImportMembers<TLayer>(*this, entry, "layer");
  // Called once all the layers are appended, so it works on the list with the imported ones in it.
  EnsureDefaultLayer();
}

void TAreasCollection::ImportFromXML(const TSEPacketEntry& entry) {
  ImportMembers<TArea>(*this, entry, "area");
  EnsureMainArea();
}

// Puts links behind all other members and keeps the order within both parts: table A, link L, note
// N are written as A, N, L. Import takes children in written order, so it reaches a link after the
// other members.
std::vector<TDocumentMember*> TBackdropCollection::XMLMembers() const {
  std::vector<TDocumentMember*> members, links;
  for (TDocumentMember* member : Members()) (dynamic_cast<TLink*>(member) ? links : members).push_back(member);
  members.insert(members.end(), links.begin(), links.end());
  return members;
}

void TBackdropCollection::ImportFromXML(const TSEPacketEntry& entry) {
  for (int i = 0; i < entry.ChildCount(); ++i) ImportXMLItem(*entry.Child(i));
}

void TBackdropCollection::ImportXMLItem(const TSEPacketEntry& entry) {
  const std::string& name = entry.Name;
  if (name == "table_link" || name == "general_link") {
    // Both link kinds share this path; the flag is true for "general_link". The callback fills the
    // link from the entry.
    ReadLink(name == "general_link", [&entry](TLink& link) { link.ImportFromXML(entry); });
    return;
  }
  // Each known name creates its object here. The error call in the last branch must not return,
  // since object would still be null when it is used below.
  std::unique_ptr<TTunableObject> object;
  if (name == "table")
    object = std::make_unique<TCaseTable>(this);
  else if (name == "note")
    object = std::make_unique<TCaseNote>(this);
  else if (name == "view")
    object = std::make_unique<TCaseView>(this);
  else if (name == "ellipse")
    object = std::make_unique<TEllipse>(this);
  else if (name == "rectangle")
    object = std::make_unique<TRectangle>(this);
  else
    RaiseXMLImportError(*this, ": unknown child entry ('" + name + "') found.");
  object->ClearHandle();
  object->ImportFromXML(entry);
  AddLast(object.release());
}

}  // namespace quaver
