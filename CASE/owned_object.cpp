/*
 * Keeps the ownership tree of the model and the change record of its members, from which snapshots
 * are written. Modification runs up the Owner chain to the root, which is also where the document
 * is looked for. TMemberChangeScope opens a change on the document, marks the member with the kind
 * and saves its state. The low byte of Change holds the current kind, the next byte the kind last
 * saved.
 */
#include "CASE/owned_object.h"

#include "CASE/document.h"

namespace quaver {

namespace {
thread_local int32_t nextNameNumber = 1;
thread_local int32_t firstFreeHandle = 101;
}  // namespace

int32_t& NextNameNumber() { return nextNameNumber; }
int32_t& FirstFreeHandle() { return firstFreeHandle; }

namespace {
int32_t Advance(int32_t& counter) {
  const int32_t value = counter;
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
  return value;
}
}  // namespace

int32_t TakeNextNameNumber() { return Advance(nextNameNumber); }

int32_t TakeFirstFreeHandle() {
  // Zero means no handle, so it is skipped after a wrap: the counter goes from 2147483647 to
  // -2147483648, climbs to 0, and the next call hands out 1.
  if (firstFreeHandle == 0) firstFreeHandle = 1;
  return Advance(firstFreeHandle);
}

void TOwnedObject::SetModified() {
  Modified = true;
  if (Owner) Owner->SetModified();
}

void TOwnedObject::ClearModified() { Modified = false; }

void TOwnedObject::SetModifiedFlag(bool value) {
  if (value)
    SetModified();
  else
    ClearModified();
}

TOwnedObject* TOwnedObject::GetRoot() {
  TOwnedObject* object = this;
  while (object->Owner) object = object->Owner;
  return object;
}

TDocument* TOwnedObject::GetDocument() { return dynamic_cast<TDocument*>(GetRoot()); }

TDocumentMember::TDocumentMember(TOwnedObject* owner) : TOwnedObject(owner), Handle(TakeFirstFreeHandle()) {}

TDocumentMember::TDocumentMember(TOwnedObject* owner, TNoHandle) : TOwnedObject(owner), Handle(0) {}

void TDocumentMember::AssignNewHandle() { Handle = TakeFirstFreeHandle(); }

void TDocumentMember::MarkChange(TMemberChange kind) {
  // The first kind holds until it is reset: a member marked mcCreated stays so when it is then
  // modified. mcNone clears the current kind but keeps the saved one.
  if (CurrentChange() == mcNone || kind == mcNone) Change = (Change & ~0xFF) | kind;
}

bool TDocumentMember::SaveState(TStream64* stream) {
  const TMemberChange kind = CurrentChange();
  if (kind == mcNone || kind == mcSaved || !stream) return false;
  auto* state = dynamic_cast<TStateStream*>(stream);
  if (state && !state->IsRecording()) return false;
  // Written before Change is updated, because WriteHandleFields records the current kind. After
  // that mcModified (3) has become 0x0301, and a second call writes nothing.
  SaveToStream(*stream);
  Change = (kind << 8) | mcSaved;
  return true;
}

void TDocumentMember::RememberListPosition() {
  if (auto* list = dynamic_cast<TListCollection*>(Owner)) {
    const int index = list->IndexOf(this);
    if (index >= 0) ListPosition = index;
  }
}

void TDocumentMember::WriteHandleFields(TStream64& stream, TCaseStreamTag handle, TCaseStreamTag kind,
                                        TCaseStreamTag position) const {
  WriteIntRecord(stream, handle, Handle);
  auto* list = dynamic_cast<TListCollection*>(Owner);
  if (!list || !dynamic_cast<TStateStream*>(&stream)) return;
  WriteIntRecord(stream, kind, CurrentChange());
  const int index = list->IndexOf(this);
  // A member that has already left its list is written with the position remembered earlier.
  WriteIntRecord(stream, position, index >= 0 ? index : ListPosition);
}

TStateEnd::TStateEnd(bool wasModified, bool showLinkNames)
    : TDocumentMember(nullptr), WasModified(wasModified), ShowLinkNames(showLinkNames) {
  // The base constructor has already drawn a number from the handle counter; the marker drops the
  // handle, but the number stays used.
  ClearHandle();
}

void TStateEnd::SaveToStream(TStream64& stream) {
  const int64_t length = BeginRecord(stream, 900);
  WriteBoolRecord(stream, 901, WasModified);
  WriteBoolRecord(stream, 902, ShowLinkNames);
  EndRecord(stream, length);
}

void TStateEnd::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 900, [&](const TRecordHeader& h) {
    if (h.Tag == 901)
      WasModified = ReadBoolField(stream, h);
    else if (h.Tag == 902)
      ShowLinkNames = ReadBoolField(stream, h);
    else
      return false;
    return true;
  });
}

TMemberChangeScope::TMemberChangeScope(TDocumentMember* member, TMemberChange kind)
    : member_(member), document_(member->GetDocument()) {
  if (!document_) return;
  TStateStream* stream = nullptr;
  started_ = document_->BeginChange(stream);
  // Marking comes first, since SaveState writes nothing while the kind is mcNone.
  if (stream && stream->IsRecording()) member->MarkChange(kind);
  member->SaveState(stream);
}

TMemberChangeScope::~TMemberChangeScope() {
  // A nested scope leaves the change open for the one that started it. The member must still exist
  // when that outer scope ends, because it is reset after EndChange.
  if (!started_) return;
  document_->EndChange();
  // A member not yet in a collection is ready for its next change too.
  member_->ResetChange();
  member_->ForgetListPosition();
}

}  // namespace quaver
