/*
 * Keeps a drawable object's placement, meaning its areas, its layers and one rectangle per area,
 * and moves these through binary records. Areas and Bounds run in parallel, so index i in one
 * belongs to index i in the other, and code that adds or removes an area has to change both. Calls
 * without an index work on the document's current area; an object that is not on it reads as a
 * zero rectangle and ignores writes. A load goes BeginMemberRecord, then ReadMemberField for the
 * fields, then EndMemberRecord, which fills in what the record left out.
 */
#include "CASE/graphical_object.h"

#include <algorithm>
#include <cmath>

#include "CASE/document.h"

namespace quaver {

namespace {

// Where bounds out of reach are put.
constexpr TDocRect kResetBounds{0, 0, 100, 100};

// A NaN on either side makes the comparison false, so SetBoundsAt still replaces a stored NaN
// rectangle instead of taking it as unchanged.
bool Near(const TDocRect& a, const TDocRect& b) {
  return std::fabs(a.Left - b.Left) <= 1e-6 && std::fabs(a.Top - b.Top) <= 1e-6 &&
         std::fabs(a.Right - b.Right) <= 1e-6 && std::fabs(a.Bottom - b.Bottom) <= 1e-6;
}

void WriteRect(TStream64& stream, const TDocRect& r) {
  WriteDouble(stream, r.Left);
  WriteDouble(stream, r.Top);
  WriteDouble(stream, r.Right);
  WriteDouble(stream, r.Bottom);
}

TDocRect ReadRect(TStream64& stream) {
  TDocRect r;
  r.Left = ReadDouble(stream);
  r.Top = ReadDouble(stream);
  r.Right = ReadDouble(stream);
  r.Bottom = ReadDouble(stream);
  return r;
}

}  // namespace

TGraphicalObject::TGraphicalObject(TOwnedObject* owner, const TDocRect& bounds) : TDocumentMember(owner) {
  TDocument* document = GetDocument();
  // Without a document or a main area both lists stay empty and the given bounds are dropped.
  if (TArea* main = document ? document->Areas->GetMainArea() : nullptr) {
    Areas.push_back(main);
    Bounds.push_back(bounds);
  }
}

int TGraphicalObject::CurrentAreaIndex() {
  TDocument* document = GetDocument();
  return document ? AreaIndex(document->CurrentArea) : -1;
}

int TGraphicalObject::AreaIndex(const TArea* area) const {
  auto it = std::find(Areas.begin(), Areas.end(), area);
  return area && it != Areas.end() ? static_cast<int>(it - Areas.begin()) : -1;
}

// Reading can write: a rectangle out of reach is replaced in the list through SetBoundsAt, which
// also marks the object modified. Off the current area the index is -1, and the result is a zero
// rectangle with nothing stored.
TDocRect TGraphicalObject::GetBounds() {
  const int index = CurrentAreaIndex();
  TDocRect rect = GetBoundsAt(index);
  if (index >= 0 && OutOfReach(rect)) {
    rect = kResetBounds;
    SetBoundsAt(index, rect);
  }
  return rect;
}

void TGraphicalObject::SetBounds(const TDocRect& rect) {
  const int index = CurrentAreaIndex();
  if (index >= 0) SetBoundsAt(index, rect);
}

void TGraphicalObject::SetBoundsAt(int index, const TDocRect& rect) {
  if (index < 0 || index >= static_cast<int>(Bounds.size()) || Near(Bounds[index], rect)) return;
  Bounds[index] = rect;
  SetModified();
  // The resizers follow the current area, so a change on another area leaves them alone.
  if (index == CurrentAreaIndex())
    if (TDocument* document = GetDocument()) document->UpdateResizers(this);
}

TDocRect TGraphicalObject::GetBoundsOnArea(const TArea* area) const { return GetBoundsAt(AreaIndex(area)); }

TDocRect TGraphicalObject::GetBoundsAt(int index) const {
  return index >= 0 && index < static_cast<int>(Bounds.size()) ? Bounds[index] : TDocRect{};
}

// Shifts the whole rectangle and keeps its size: with Left 40 and Right 90, SetLeft(100) moves by
// 60 and gives Right 150.
void TGraphicalObject::SetLeft(double x) { MoveBy(x - GetBounds().Left, 0); }
void TGraphicalObject::SetTop(double y) { MoveBy(0, y - GetBounds().Top); }

bool TGraphicalObject::IsVisible() {
  TDocument* document = GetDocument();
  if (!document || !document->CurrentArea) return false;
  // On a subject area membership alone decides. Layer visibility counts on the main area, where an
  // object on no layer is invisible.
  if (!document->CurrentArea->IsMain) return IsOnArea(document->CurrentArea);
  return std::any_of(Layers.begin(), Layers.end(), [](TLayer* layer) { return layer->Visible; });
}

void TGraphicalObject::MoveBy(double dx, double dy) {
  if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) return;
  TDocRect rect = GetBounds();
  OffsetDocRect(rect, dx, dy);
  SetBounds(rect);
  SetModified();
}

bool TGraphicalObject::HitTest(const TDocPoint& point) { return PointInDocRect(GetBounds(), point); }

void TGraphicalObject::AddToArea(TArea* area) {
  if (IsOnArea(area)) return;
  Areas.push_back(area);
  // The new area starts with the rectangle of the first one, pushed in step with Areas.
  Bounds.push_back(GetFirstBounds());
  SetModified();
}

void TGraphicalObject::RemoveFromArea(TArea* area) {
  const int index = AreaIndex(area);
  if (index < 0 || area->IsMain) return;
  // Taken before the erase, because IsVisible may depend on the membership being removed. The
  // object is deselected only when it goes from visible to not visible.
  const bool wasVisible = IsVisible();
  Areas.erase(Areas.begin() + index);
  if (index < static_cast<int>(Bounds.size())) Bounds.erase(Bounds.begin() + index);
  if (wasVisible && !IsVisible())
    if (TDocument* document = GetDocument()) document->DeselectObject(this);
  SetModified();
}

void TGraphicalObject::AddToLayer(TLayer* layer) {
  if (!layer || IsOnLayer(layer)) return;
  Layers.push_back(layer);
  SetModified();
}

bool TGraphicalObject::IsOnLayer(const TLayer* layer) const {
  return std::find(Layers.begin(), Layers.end(), layer) != Layers.end();
}

TLayer* TGraphicalObject::GetLayer(int index) const {
  return index >= 0 && index < static_cast<int>(Layers.size()) ? Layers[index] : nullptr;
}

bool TGraphicalObject::IsOnArea(const TArea* area) const { return AreaIndex(area) >= 0; }

TTunableObject::TTunableObject(TOwnedObject* owner, const TDocRect& bounds) : TGraphicalObject(owner, bounds) {}

void TTunableObject::SetFont(const TLogFont& font) {
  Font = font;
  SetModified();
}

void TTunableObject::BeginMemberRecord() {
  Areas.clear();
  Bounds.clear();
}

bool TTunableObject::ReadMemberField(TStream64& stream, const TRecordHeader& h, const TMemberTags& tags) {
  TDocument* document = GetDocument();
  const TCaseStreamTag tag = h.Tag;
  if (tag == tags.Handle) {
    Handle = ReadIntField(stream, h);
  } else if (tag == tags.ChangeKind || tag == tags.UndoPosition) {
    // Read and dropped: the value has to leave the stream but does not change the object.
    ReadIntField(stream, h);
  } else if (tag == tags.BorderWidth) {
    BorderWidth = ReadIntField(stream, h);
  } else if (tag == tags.BorderColor) {
    BorderColor = ReadIntField(stream, h);
  } else if (tag == tags.Font) {
    ReadBytesField(stream, h, Font.Bytes.data(), static_cast<int32_t>(Font.Bytes.size()));
  } else if (tag == tags.FontColor) {
    FontColor = ReadIntField(stream, h);
  } else if (tag == tags.AreaHandle || tag == tags.OldArea) {
    const int32_t key = ReadIntField(stream, h);
    // AreaHandle fields are looked up by handle, OldArea fields by old number. A key that matches
    // no area, or one already listed, adds nothing.
    TArea* area = !document ? nullptr
                  : tag == tags.AreaHandle ? document->Areas->FindByHandle(key)
                                           : document->Areas->FindByOldNumber(key);
    if (area && !IsOnArea(area)) Areas.push_back(area);
  } else if (tag == tags.LayerHandle || tag == tags.OldLayer) {
    const int32_t key = ReadIntField(stream, h);
    TLayer* layer = !document ? nullptr
                    : tag == tags.LayerHandle ? document->Layers->FindByHandle(key)
                                              : document->Layers->FindByOldNumber(key);
    if (layer && !IsOnLayer(layer)) Layers.push_back(layer);
  } else if (tag == tags.Bounds) {
    ReadBoundsField(stream, h);
  } else if (tag == tags.SingleBounds) {
    // Four doubles take 32 bytes; a shorter field is refused before anything is read from it.
    if (h.Length < 32) return false;
    if (Bounds.empty()) Bounds.resize(1);
    Bounds[0] = ReadRect(stream);
  } else if (tag == tags.Locked) {
    Locked = ReadBoolField(stream, h);
  } else if (tag == tags.ListPosition) {
    StoredListPosition = ReadIntField(stream, h);
  } else {
    return false;
  }
  return true;
}

// Needs the area fields to come first, since Areas.size() sets how many rectangles are kept. With
// 2 areas a field of 64 bytes fits exactly; one of 96 bytes holds 3, so the first 2 are read and
// the mismatch is noted.
void TTunableObject::ReadBoundsField(TStream64& stream, const TRecordHeader& h) {
  Bounds.resize(Areas.size());
  const size_t stored = static_cast<size_t>(h.Length / 32);
  const size_t count = std::min(stored, Bounds.size());
  for (size_t i = 0; i < count; ++i) Bounds[i] = ReadRect(stream);
  if (stored != Bounds.size() || h.Length % 32 != 0)
    NoteLoadProblem("Record " + std::to_string(h.Tag) + " at byte " + std::to_string(h.Start) + " holds " +
                    std::to_string(h.Length) + " bytes of bounds for " + std::to_string(Bounds.size()) + " areas");
}

void TTunableObject::EndMemberRecord() {
  if (HasNoHandle()) AssignNewHandle();
  TDocument* document = GetDocument();
  TArea* main = document ? document->Areas->GetMainArea() : nullptr;
  if (Areas.empty() && main && PlacedOnMainArea()) Areas.push_back(main);
  const TDocRect first = Bounds.empty() ? TDocRect{} : Bounds[0];
  // Areas still without a rectangle take the first one: a record with SingleBounds and 3 areas
  // ends with 3 equal rectangles.
  if (!Areas.empty()) Bounds.resize(Areas.size(), first);
  // As GetBounds would, before anything is written: NaN has no XML form.
  for (TDocRect& rect : Bounds)
    if (OutOfReach(rect)) {
      NoteCoordinatesReset("object " + std::to_string(Handle) + " at " +
                           CoordinatesText({rect.Left, rect.Top, rect.Right, rect.Bottom}));
      rect = kResetBounds;
    }
}

// Handles go out in list order ahead of the rectangles, as ReadBoundsField needs. GetBoundsAt
// supplies a zero rectangle for a missing entry, so the data fills the length written before it: 3
// areas give 96 bytes.
void TTunableObject::WriteAreaFields(TStream64& stream, const TMemberTags& tags) const {
  for (TArea* area : Areas) WriteIntRecord(stream, tags.AreaHandle, area->Handle);
  WriteTag(stream, tags.Bounds);
  WriteInt(stream, static_cast<int32_t>(Areas.size() * 32));
  for (size_t i = 0; i < Areas.size(); ++i) WriteRect(stream, GetBoundsAt(static_cast<int>(i)));
}

void TTunableObject::WriteLayerFields(TStream64& stream, const TMemberTags& tags) const {
  for (TLayer* layer : Layers) WriteIntRecord(stream, tags.LayerHandle, layer->Handle);
}

void TTunableObject::WriteFontFields(TStream64& stream, const TMemberTags& tags) const {
  WriteBytesRecord(stream, tags.Font, Font.Bytes.data(), static_cast<int32_t>(Font.Bytes.size()));
  WriteIntRecord(stream, tags.FontColor, FontColor);
}

void TTunableObject::WriteListPosition(TStream64& stream, const TMemberTags& tags) {
  TDocument* document = GetDocument();
  const int index = document ? document->Objects->IndexOf(this) : -1;
  // An object outside the list writes nothing and keeps its earlier StoredListPosition.
  if (index < 0) return;
  StoredListPosition = index;
  WriteIntRecord(stream, tags.ListPosition, index);
}

}  // namespace quaver
