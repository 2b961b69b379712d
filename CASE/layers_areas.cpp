/*
 * Stores layers and subject areas, and keeps their collections searchable by handle, old number,
 * flag or position. A collection is saved as a list record holding its members' own records.
 * Loading builds each member, lets it read its record and appends it, then flags the first one as
 * default or main if none carries the flag. Lookups scan in list order and answer null when
 * nothing matches. Removal fires an event before and after, and the member is still alive at both.
 */
#include "CASE/layers_areas.h"

#include <memory>

#include "CASE/document.h"

namespace quaver {

namespace {

// An empty name uses up a name number; a given name leaves the counter alone.
std::string NameOrNumbered(const std::string& name, const char* prefix) {
  if (!name.empty()) return name;
  return prefix + std::to_string(TakeNextNameNumber());
}

// The cast is unchecked, so T has to be the type the list really holds. The first match in list
// order wins.
template <class T>
T* FindMember(const TListCollection& list, const std::function<bool(T*)>& match) {
  for (TDocumentMember* member : list.Members())
    if (auto* typed = static_cast<T*>(member); typed && match(typed)) return typed;
  return nullptr;
}

// A list record of members: one record per member in list order.
void SaveMembers(TStream64& stream, const TListCollection& list, TCaseStreamTag tag) {
  const int64_t length = BeginRecord(stream, tag);
  for (TDocumentMember* member : list.Members()) member->SaveToStream(stream);
  EndRecord(stream, length);
}

// Reads the items of a layers or areas list, each made without a name and
// flag, its handle cleared, read, then appended.
template <class T>
void LoadMembers(TStream64& stream, TListCollection& list, TCaseStreamTag listTag, TCaseStreamTag itemTag) {
  ReadRecords(stream, listTag, [&](const TRecordHeader& h) {
    if (h.Tag != itemTag) return false;
    // The empty name makes the constructor take a name number even when the record then supplies a
    // name. The unique_ptr frees the member if reading it throws.
    auto member = std::make_unique<T>(&list, std::string(), false);
    // Cleared so that the HasNoHandle test at the end of the member's load can tell whether the
    // record brought a handle.
    member->ClearHandle();
    member->LoadFromStream(stream);
    list.AddLast(member.release());
    return true;
  });
}

}  // namespace

TLayer::TLayer(TOwnedObject* collection, const std::string& name, bool isDefault)
    : TDocumentMember(collection), Name(NameOrNumbered(name, "Layer")), IsDefault(isDefault) {
  TMemberChangeScope change(this, mcCreated);
}

// The scope opens in the destructor body, while Name and the flags still exist.
TLayer::~TLayer() { TMemberChangeScope change(this, mcDeleted); }

void TLayer::SetVisible(bool value) {
  if (Visible == value) return;
  TMemberChangeScope change(this, mcModified);
  Visible = value;
  // Runs after Visible has its new value, so that visibility is judged by the new state.
  if (TDocument* document = GetDocument()) document->DropInvisibleFromSelection();
  SetModified();
}

void TLayer::SaveToStream(TStream64& stream) {
  // A handle of 0 is refused before the record begins, so no partial record is left in the stream.
  if (Handle == 0) throw Exception("Invalid layer handle.");
  const int64_t length = BeginRecord(stream, 601);
  WriteHandleFields(stream, 606, 608, 607);
  WriteStringRecord(stream, 602, Name);
  WriteBoolRecord(stream, 604, Visible);
  WriteBoolRecord(stream, 605, IsDefault);
  EndRecord(stream, length);
}

void TLayer::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 601, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 606: Handle = ReadIntField(stream, h); break;
      case 602: Name = ReadStringField(stream, h); break;
      case 604: Visible = ReadBoolField(stream, h); break;
      case 605: IsDefault = ReadBoolField(stream, h); break;
      case 603:
        // Tag 603 gives the layer a number, and number 0 makes it the default layer without a 605
        // field. The number serves FindByOldNumber when objects are read; SaveToStream does not
        // write it.
        OldNumber = ReadIntField(stream, h);
        if (OldNumber == 0) IsDefault = true;
        break;
      default: return false;
    }
    return true;
  });
  if (HasNoHandle()) AssignNewHandle();
}

TArea::TArea(TOwnedObject* collection, const std::string& name, bool isMain)
    : TDocumentMember(collection), Name(NameOrNumbered(name, "SubjectArea")), IsMain(isMain) {
  TMemberChangeScope change(this, mcCreated);
}

TArea::~TArea() { TMemberChangeScope change(this, mcDeleted); }

void TArea::SaveToStream(TStream64& stream) {
  if (Handle == 0) throw Exception("Invalid area handle.");
  const int64_t length = BeginRecord(stream, 651);
  WriteHandleFields(stream, 655, 657, 656);
  WriteStringRecord(stream, 652, Name);
  WriteBoolRecord(stream, 654, IsMain);
  EndRecord(stream, length);
}

void TArea::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 651, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 655: Handle = ReadIntField(stream, h); break;
      case 652: Name = ReadStringField(stream, h); break;
      case 654: IsMain = ReadBoolField(stream, h); break;
      case 653:
        // As with layers, number 0 sets the flag, here for the main area. Objects whose records
        // name areas by number find them through this value.
        OldNumber = ReadIntField(stream, h);
        if (OldNumber == 0) IsMain = true;
        break;
      default: return false;
    }
    return true;
  });
  if (HasNoHandle()) AssignNewHandle();
}

void TLayersCollection::SaveToStream(TStream64& stream) { SaveMembers(stream, *this, 600); }

void TLayersCollection::LoadFromStream(TStream64& stream) {
  LoadMembers<TLayer>(stream, *this, 600, 601);
  EnsureDefaultLayer();
}

// An empty list stays without a default layer, so GetDefaultLayer can still answer null after
// this.
void TLayersCollection::EnsureDefaultLayer() {
  if (!IsEmpty() && !GetDefaultLayer()) Layer(0)->IsDefault = true;
}

void TLayersCollection::Remove(TDocumentMember* member, bool freeIt) {
  FireEditorEvent(eeBeforeDeleteLayer, member);
  // The after event sees the layer before it is freed.
  const bool found = FindItem(member) != nullptr;
  // Passing false keeps the base class from freeing the layer, which is deleted below only if it
  // was in this list. Both events fire even for a member that was not.
  TDocMembersCollection::Remove(member, false);
  FireEditorEvent(eeAfterDeleteLayer, member);
  if (found && freeIt) delete member;
}

TLayer* TLayersCollection::FindByHandle(int32_t handle) const {
  return static_cast<TLayer*>(FindMemberByHandle(handle));
}

TLayer* TLayersCollection::FindByOldNumber(int32_t number) const {
  return FindMember<TLayer>(*this, [&](TLayer* l) { return l->OldNumber == number; });
}

TLayer* TLayersCollection::GetDefaultLayer() const {
  return FindMember<TLayer>(*this, [](TLayer* l) { return l->IsDefault; });
}

// An index outside the list gives null instead of an error.
TLayer* TLayersCollection::Layer(int index) const {
  const auto members = Members();
  return index >= 0 && index < static_cast<int>(members.size()) ? static_cast<TLayer*>(members[index]) : nullptr;
}

void TAreasCollection::SaveToStream(TStream64& stream) { SaveMembers(stream, *this, 650); }

void TAreasCollection::LoadFromStream(TStream64& stream) {
  LoadMembers<TArea>(stream, *this, 650, 651);
  EnsureMainArea();
}

// Objects are placed on the main area when they are built or when their record names no area, so a
// list that has areas needs one flagged as main.
void TAreasCollection::EnsureMainArea() {
  if (!IsEmpty() && !GetMainArea()) Area(0)->IsMain = true;
}

void TAreasCollection::Remove(TDocumentMember* member, bool freeIt) {
  FireEditorEvent(eeBeforeDeleteArea, member);
  // Looked up before the base call takes the member out of the list, since afterwards the answer
  // would be lost. Freeing waits until the after event has had the pointer.
  const bool found = FindItem(member) != nullptr;
  TDocMembersCollection::Remove(member, false);
  FireEditorEvent(eeAfterDeleteArea, member);
  if (found && freeIt) delete member;
}

TArea* TAreasCollection::FindByHandle(int32_t handle) const { return static_cast<TArea*>(FindMemberByHandle(handle)); }

TArea* TAreasCollection::FindByOldNumber(int32_t number) const {
  return FindMember<TArea>(*this, [&](TArea* a) { return a->OldNumber == number; });
}

TArea* TAreasCollection::GetMainArea() const {
  return FindMember<TArea>(*this, [](TArea* a) { return a->IsMain; });
}

TArea* TAreasCollection::Area(int index) const {
  const auto members = Members();
  return index >= 0 && index < static_cast<int>(members.size()) ? static_cast<TArea*>(members[index]) : nullptr;
}

}  // namespace quaver
