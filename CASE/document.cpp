/*
 * Builds, saves and loads the design document, and records its changes in a ring of undo
 * snapshots. Saving writes tagged records and loading dispatches on the same tags, with recording
 * off until ResetUndo ends the job. A change runs from BeginChange, which opens a snapshot or
 * joins the open one, through the states its members write, to EndChange, which adds the closing
 * records and after-images. UndoHead, UndoTail and CurrentState steer the ring between these
 * calls. The name lists are filled again from the objects on request.
 */
#include "CASE/document.h"

#include <algorithm>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/shapes.h"
#include "engine/memory_stream64.h"

namespace quaver {

namespace {

// Tables, notes and views draw on one counter, so a number is not restarted for each kind. The
// same number is stored and appended: 7 gives "Table7".
void DefaultName(const char* kind, int32_t& number, std::string& name) {
  number = TakeNextNameNumber();
  name = kind + std::to_string(number);
}

}  // namespace

void DefaultTableName(int32_t& number, std::string& name) { DefaultName("Table", number, name); }
void DefaultNoteName(int32_t& number, std::string& name) { DefaultName("Note", number, name); }
void DefaultViewName(int32_t& number, std::string& name) { DefaultName("View", number, name); }

TDocument::TDocument(TCaseEditor* editor) : TOwnedObject(nullptr), Editor(editor) {
  // Nothing made here is a change.
  UndoDisabled = true;
  // Handle numbering starts at 101, the value RenumberHandles returns to, and is set before the
  // collections and their first members are made.
  FirstFreeHandle() = 101;
  Objects = std::make_unique<TBackdropCollection>(this);
  Layers = std::make_unique<TLayersCollection>(this);
  Areas = std::make_unique<TAreasCollection>(this);
  auto* layer = new TLayer(Layers.get(), "Default Layer", true);
  layer->Visible = true;
  Layers->AddLast(layer);
  CurrentArea = new TArea(Areas.get(), "Main Subject Area", true);
  Areas->AddLast(CurrentArea);
  NextNameNumber() = 1;
  // Allocates the ring and turns recording on, so it must follow the default layer and area.
  ResetUndo();
}

TDocument::~TDocument() {
  // Drops the snapshots and switches recording off first, so that clearing the collections records
  // nothing.
  ClearUndo();
  Objects->Clear(true);
  Layers->Clear(true);
  Areas->Clear(true);
}

// Saving discards the undo history. The modified flag is cleared only after the copy, so a write
// that throws leaves the document marked as modified.
void TDocument::SaveToStream(TStream64& stream) {
  ClearUndo();
  // The records are many small writes and lengths patched in afterwards:
  // they are gathered in memory and the stream takes them in large pieces.
  TMemoryStream64 memory;
  WriteRecords(memory);
  stream.CopyFrom(memory, 0);
  ResetUndo();
  ClearModified();
}

// The tags must agree with those in ReadSetting and LoadFromStream. Layers and areas go ahead of
// the objects, because a load that meets objects while it has no area makes a new main area for
// them.
void TDocument::WriteRecords(TStream64& stream) {
  const int64_t length = BeginRecord(stream, 10);
  WriteIntPairRecord(stream, 11, DocumentWidth, DocumentHeight);
  WriteIntRecord(stream, 13, NextNameNumber());
  WriteIntRecord(stream, 21, FirstFreeHandle());
  WriteIntRecord(stream, 14, Setting14);
  WriteDoubleRecord(stream, 16, Setting16);
  WriteBoolRecord(stream, 17, ShortView);
  WriteIntRecord(stream, 18, TableDrawMode);
  WriteIntRecord(stream, 19, MaximalDescriptionLength);
  WriteBoolRecord(stream, 29, ShowLinkNames);
  WriteIntRecord(stream, 25, HeaderContents);
  WriteIntRecord(stream, 27, RowContents);
  WriteIntPairRecord(stream, 26, Setting26[0], Setting26[1]);
  WriteBoolRecord(stream, 28, MarkClippedTables);
  WriteIntRecord(stream, 33, FontCharset);
  WriteIntRecord(stream, 34, Setting34);
  WriteBoolRecord(stream, 20, AutoRouteLinks);
  WriteStringRecord(stream, 31, PreScript);
  WriteStringRecord(stream, 32, PostScript);
  WriteStringRecord(stream, 35, FormatBlockText);
  WriteStringRecord(stream, 36, AutoIncrementBlockText);
  WriteStringRecord(stream, 37, CustomColors);
  Layers->SaveToStream(stream);
  Areas->SaveToStream(stream);
  Objects->SaveToStream(stream);
  Domains.SaveToStream(stream);
  Exceptions.SaveToStream(stream);
  Generators.SaveToStream(stream);
  Procedures.SaveToStream(stream);
  EndRecord(stream, length);
}

// Returns false for a tag it does not know, without reading anything from the stream.
bool TDocument::ReadSetting(TStream64& stream, const TRecordHeader& h) {
  switch (h.Tag) {
    case 11: ReadIntPairField(stream, h, DocumentWidth, DocumentHeight); break;
    case 13: NextNameNumber() = ReadIntField(stream, h); break;
    case 21: FirstFreeHandle() = ReadIntField(stream, h); break;
    case 14: Setting14 = ReadIntField(stream, h); break;
    case 16: Setting16 = ReadDoubleField(stream, h); break;
    case 17: ShortView = ReadBoolField(stream, h); break;
    case 18: TableDrawMode = ReadIntField(stream, h); break;
    case 19: MaximalDescriptionLength = ReadIntField(stream, h); break;
    case 29: ShowLinkNames = ReadBoolField(stream, h); break;
    // Only the two defined bits are kept, so a stored 7 becomes 3.
    case 25: HeaderContents = static_cast<uint8_t>(ReadIntField(stream, h) & 0x03); break;
    // Bits 0 to 6 are kept, so 255 becomes 127.
    case 27: RowContents = static_cast<uint8_t>(ReadIntField(stream, h) & 0x7F); break;
    case 26: ReadIntPairField(stream, h, Setting26[0], Setting26[1]); break;
    case 28: MarkClippedTables = ReadBoolField(stream, h); break;
    case 33: FontCharset = ReadIntField(stream, h); break;
    // The cast keeps the low eight bits: 300 would load as 44.
    case 34: Setting34 = static_cast<uint8_t>(ReadIntField(stream, h)); break;
    case 20: AutoRouteLinks = ReadBoolField(stream, h); break;
    case 31: PreScript = ReadStringField(stream, h); break;
    case 32: PostScript = ReadStringField(stream, h); break;
    case 35: FormatBlockText = ReadStringField(stream, h); break;
    case 36: AutoIncrementBlockText = ReadStringField(stream, h); break;
    case 37: CustomColors = ReadStringField(stream, h); break;
    default: return false;
  }
  return true;
}

void TDocument::LoadFromStream(TStream64& stream) {
  ClearUndo();
  Layers->Clear(true);
  Areas->Clear(true);
  // The area it pointed to belonged to the list just cleared. It stays null unless an area record
  // or an object record follows.
  CurrentArea = nullptr;
  ReadRecords(stream, 10, [&](const TRecordHeader& h) {
    switch (h.Tag) {
      case 600: Layers->LoadFromStream(stream); break;
      case 650:
        Areas->LoadFromStream(stream);
        CurrentArea = Areas->GetMainArea();
        break;
      case 12: ReadObjects(stream); break;
      case 255: Domains.LoadFromStream(stream); break;
      case 256: Procedures.LoadFromStream(stream); break;
      case 257: Exceptions.LoadFromStream(stream); break;
      case 258: Generators.LoadFromStream(stream); break;
      default: return ReadSetting(stream, h);
    }
    return true;
  });
  // Waits until all records are read, so that the objects which must join the default layer
  // already exist.
  if (Layers->IsEmpty()) AddDefaultLayer();
  if (RenumberAfterLoad) RenumberHandles();
  // Comes last, so that neither the loaded members nor the repairs above become an undo step.
  ResetUndo();
}

void TDocument::EnsureAreaForObjects() {
  if (!Areas->IsEmpty()) return;
  CurrentArea = new TArea(Areas.get(), "Main Subject Area", true);
  Areas->AddLast(CurrentArea);
}

void TDocument::ReadObjects(TStream64& stream) {
  // Must come before the objects are read, while a missing area can still be supplied for them.
  EnsureAreaForObjects();
  Objects->LoadFromStream(stream);
  Objects->RestoreListOrder();
}

void TDocument::AddDefaultLayer() {
  auto* layer = new TLayer(Layers.get(), "Default Layer", true);
  layer->Visible = true;
  Layers->AddLast(layer);
  // Tables and backdrop shapes are the only members put on the layer here; other kinds are passed
  // over.
  for (TDocumentMember* member : Objects->Members())
    if (dynamic_cast<TCaseTable*>(member) || dynamic_cast<TBackdropShape*>(member))
      static_cast<TGraphicalObject*>(member)->AddToLayer(layer);
}

void TDocument::GetSize(int32_t& width, int32_t& height) const {
  width = DocumentWidth;
  height = DocumentHeight;
}

void TDocument::SetSize(int32_t width, int32_t height) {
  // One bad dimension rejects both: 500 by 0 leaves the old size and the modified flag untouched.
  if (width <= 0 || height <= 0) return;
  DocumentWidth = width;
  DocumentHeight = height;
  SetModified();
  if (Editor) Editor->UpdateScrollRanges();
}

// Like the two setters below, leaves the modified flag alone when the value is already set.
void TDocument::SetShortView(bool value) {
  if (ShortView == value) return;
  ShortView = value;
  SetModified();
}

void TDocument::SetTableDrawMode(int32_t value) {
  if (TableDrawMode == value) return;
  TableDrawMode = value;
  SetModified();
}

void TDocument::SetMaximalDescriptionLength(int32_t value) {
  if (MaximalDescriptionLength == value) return;
  MaximalDescriptionLength = value;
  SetModified();
}

void TDocument::GetObjectsExtent(TDocPoint& origin, int32_t& width, int32_t& height, bool excludeLinks) {
  // The box starts inside out, left at the document's width and right at 0, and each visible
  // object widens it. If none is counted, left stays greater than right, which is the test for an
  // empty result below.
  double left = DocumentWidth, top = DocumentHeight, right = 0, bottom = 0;
  for (TDocumentMember* member : Objects->Members()) {
    // The cast is unchecked, so every member of Objects must be a TGraphicalObject.
    auto* object = static_cast<TGraphicalObject*>(member);
    if ((excludeLinks && dynamic_cast<TLink*>(object)) || !object->IsVisible()) continue;
    const TDocRect r = object->GetBounds();
    left = std::min(left, r.Left);
    top = std::min(top, r.Top);
    right = std::max(right, r.Right);
    bottom = std::max(bottom, r.Bottom);
  }
  if (left > right) {
    origin = {};
    width = height = 0;
    return;
  }
  // Adding 0.5 before truncating rounds to the nearest unit: 250.4 gives 250 and 250.6 gives 251.
  // Huge extents stop at the int32 limit.
  width = SaturatedTrunc(right - left + 0.5);
  height = SaturatedTrunc(bottom - top + 0.5);
  origin = {left, top};
}

namespace {

// Refills one of the document's own lists and returns a reference to it, so the next call
// overwrites what an earlier caller still holds. T selects the kind by dynamic_cast and must have
// a Name.
template <class T>
TStringList& FillNames(TStringList& list, const TBackdropCollection& objects) {
  list.Clear();
  for (TDocumentMember* member : objects.Members())
    if (auto* object = dynamic_cast<T*>(member)) list.AddObject(object->Name, object);
  list.Sort();
  return list;
}

template <class T>
void AddTriggers(TStringList& triggers, const TStringList& owners) {
  for (int i = 0; i < owners.Count(); ++i) {
    // The unchecked cast holds because FillNames stored only objects of type T in the owner list.
    const TCTriggers& list = static_cast<T*>(owners.Objects(i))->Triggers;
    for (int t = 0; t < list.Count(); ++t) triggers.AddObject(list.Items(t)->Name, list.Items(t));
  }
}

}  // namespace

TStringList& TDocument::GetTables() { return FillNames<TCaseTable>(TableList, *Objects); }
TStringList& TDocument::GetViews() { return FillNames<TCaseView>(ViewList, *Objects); }

TStringList& TDocument::GetAllTriggers() {
  // The triggers are gathered through the table and view lists, so both are refilled first, and
  // this call changes them as well.
  GetTables();
  GetViews();
  TriggerList.Clear();
  AddTriggers<TCaseTable>(TriggerList, TableList);
  AddTriggers<TCaseView>(TriggerList, ViewList);
  TriggerList.Sort();
  return TriggerList;
}

// Starts again at 101 and goes through layers, then areas, then objects, each in list order.
void TDocument::RenumberHandles() {
  FirstFreeHandle() = 101;
  for (TListCollection* list : {static_cast<TListCollection*>(Layers.get()), static_cast<TListCollection*>(Areas.get()),
                                static_cast<TListCollection*>(Objects.get())})
    for (TDocumentMember* member : list->Members()) member->AssignNewHandle();
}

// A document may have no editor, in which case this and the hooks below do nothing.
void TDocument::UpdateResizers(TGraphicalObject* object) {
  if (Editor) Editor->UpdateResizers(object);
}

void TDocument::DeselectObject(TGraphicalObject* object) {
  if (Editor) Editor->DeselectObject(object);
}

void TDocument::DropInvisibleFromSelection() {
  if (Editor) Editor->DropInvisibleFromSelection();
}

void TDocument::FireDocStatesChanged() {
  if (Editor) Editor->FireEvent(eeDocStatesChanged, this);
}

// Leaves the ring without slots and recording off. PushSnapshot indexes the slots directly, so no
// change may be recorded until ResetUndo has run.
void TDocument::ClearUndo() {
  undoStates_.clear();
  UndoHead = UndoTail = 0;
  CurrentState = -1;
  UndoDisabled = true;
}

// UndoCapacity is both the number of slots and the modulus of the ring, so a new capacity needs
// this call before the next change.
void TDocument::ResetUndo() {
  ClearUndo();
  undoStates_.resize(static_cast<size_t>(UndoCapacity));
  UndoDisabled = false;
  FireDocStatesChanged();
}

void TDocument::PushSnapshot() {
  // The redo part goes first.
  for (int32_t slot = UndoHead; undoStates_[slot]; slot = (slot + 1) % UndoCapacity) undoStates_[slot].reset();
  CurrentState = UndoHead;
  undoStates_[UndoHead] = std::make_unique<TStateStream>();
  UndoHead = (UndoHead + 1) % UndoCapacity;
  // One slot is kept empty, so that equal head and tail mean an empty ring. With capacity 10, the
  // tenth push fills slot 9 and brings the head round to 0; slot 0, the oldest, is freed and the
  // tail moves to 1, leaving nine snapshots.
  if (UndoHead == UndoTail) {
    undoStates_[UndoTail].reset();
    UndoTail = (UndoTail + 1) % UndoCapacity;
  }
}

// True goes only to the caller that opened the snapshot, so nested changes can leave EndChange to
// it. A joining caller gets false with a stream to write to, and with recording off the stream is
// null.
bool TDocument::BeginChange(TStateStream*& stream) {
  stream = nullptr;
  if (UndoDisabled) return false;
  if (CurrentState >= 0) {
    stream = undoStates_[CurrentState].get();
    return false;
  }
  // Taken before the change touches anything; EndChange stores these earlier values in the
  // snapshot.
  SavedModified = Modified;
  SavedShowLinkNames = ShowLinkNames;
  PushSnapshot();
  stream = undoStates_[CurrentState].get();
  return true;
}

// Writes the present state of each member whose recorded change is mcModified. The mark is reset
// and set again before SaveState, and members with another kind of change are skipped.
void TDocument::WriteAfterImages(TStateStream& stream) {
  for (TListCollection* list : {static_cast<TListCollection*>(Layers.get()), static_cast<TListCollection*>(Areas.get()),
                                static_cast<TListCollection*>(Objects.get())})
    for (TDocumentMember* member : list->Members())
      if (member->SavedChange() == mcModified) {
        member->ResetChange();
        member->MarkChange(mcModified);
        member->SaveState(&stream);
      }
}

// A finished snapshot holds what the members wrote during the change, an end record, the
// after-images and a second end record. Both end records carry the same saved flags. Without an
// open snapshot the call does nothing.
void TDocument::EndChange() {
  if (UndoDisabled || CurrentState < 0) return;
  TStateStream& stream = *undoStates_[CurrentState];
  if (stream.Suspended) stream.Resume();
  auto writeEnd = [&] {
    TStateEnd end(SavedModified, SavedShowLinkNames);
    end.MarkChange(mcStateEnd);
    end.SaveState(&stream);
  };
  writeEnd();
  WriteAfterImages(stream);
  writeEnd();
  // Closed before the refresh and the event, so a change made by a listener opens its own snapshot
  // instead of joining this one.
  CurrentState = -1;
  Layers->RefreshMembers();
  Areas->RefreshMembers();
  Objects->RefreshMembers();
  FireDocStatesChanged();
}

TStateStream* TDocument::CurrentStateStream() {
  return UndoDisabled || CurrentState < 0 ? nullptr : undoStates_[CurrentState].get();
}

// Walks from tail to head, so snapshots in the redo part, from UndoHead on, are left out. The ring
// still owns the results, and a later push may free them.
std::vector<TStateStream*> TDocument::UndoSnapshots() const {
  std::vector<TStateStream*> snapshots;
  if (undoStates_.empty()) return snapshots;
  for (int32_t slot = UndoTail; slot != UndoHead; slot = (slot + 1) % UndoCapacity)
    if (undoStates_[slot]) snapshots.push_back(undoStates_[slot].get());
  return snapshots;
}

}  // namespace quaver
