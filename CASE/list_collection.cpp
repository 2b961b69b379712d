#include "CASE/list_collection.h"

#include "CASE/case_editor.h"
#include "CASE/document.h"

namespace quaver {

TListCollection::~TListCollection() { Clear(true); }

int TListCollection::IndexOf(const TDocumentMember* member) const {
  int index = 0;
  for (TListItem* item = head_; item; item = item->Next, ++index)
    if (item->Member == member) return index;
  return -1;
}

TListItem* TListCollection::FindItem(const TDocumentMember* member) const {
  for (TListItem* item = head_; item; item = item->Next)
    if (item->Member == member) return item;
  return nullptr;
}

void TListCollection::AddFirst(TDocumentMember* member) {
  auto* item = new TListItem{member, nullptr, head_};
  if (head_) head_->Prev = item;
  head_ = item;
  if (!tail_) tail_ = item;
  ++count_;
}

void TListCollection::AddLast(TDocumentMember* member) {
  auto* item = new TListItem{member, tail_, nullptr};
  if (tail_) tail_->Next = item;
  tail_ = item;
  if (!head_) head_ = item;
  ++count_;
}

void TListCollection::Unlink(TListItem* item) {
  (item->Prev ? item->Prev->Next : head_) = item->Next;
  (item->Next ? item->Next->Prev : tail_) = item->Prev;
  --count_;
}

void TListCollection::DeleteItem(TListItem* item) {
  Unlink(item);
  TDocumentMember* member = item->Member;
  delete item;
  // A member's destructor may remove other members (a table its links).
  delete member;
}

void TListCollection::Remove(TDocumentMember* member, bool freeIt) {
  TListItem* item = FindItem(member);
  if (!item) return;
  if (!freeIt) item->Member = nullptr;
  DeleteItem(item);
}

void TListCollection::Clear(bool freeMembers) {
  while (head_) {
    TListItem* item = head_;
    if (!freeMembers) item->Member = nullptr;
    DeleteItem(item);
  }
  tail_ = nullptr;
  count_ = 0;
}

std::vector<TDocumentMember*> TListCollection::Members() const {
  std::vector<TDocumentMember*> members;
  for (TListItem* item = head_; item; item = item->Next) members.push_back(item->Member);
  return members;
}

void TListCollection::SwapMembers(TListItem* a, TListItem* b) { std::swap(a->Member, b->Member); }

void TListCollection::SaveToStream(TStream64&) {
  throw Exception("Objects of this type (TListCollection) cannot be saved.");
}

void TListCollection::LoadFromStream(TStream64&) {
  throw Exception("Objects of this type (TListCollection) cannot be loaded.");
}

TListIterator::TListIterator(TListCollection* collection, bool fromLast)
    : Current(fromLast ? collection->Last() : collection->First()), Collection(collection) {}

TDocumentMember* TListIterator::At(TListItem* item) {
  Current = item;
  return item ? item->Member : nullptr;
}

TDocumentMember* TListIterator::First() { return At(Collection->First()); }
TDocumentMember* TListIterator::Last() { return At(Collection->Last()); }
TDocumentMember* TListIterator::Next() { return At(Current ? Current->Next : nullptr); }
TDocumentMember* TListIterator::Prev() { return At(Current ? Current->Prev : nullptr); }

void TDocMembersCollection::Remove(TDocumentMember* member, bool freeIt) {
  member->RememberListPosition();
  TListCollection::Remove(member, freeIt);
}

void TDocMembersCollection::RefreshMembers() {
  for (TDocumentMember* member : Members()) {
    member->ResetChange();
    member->ForgetListPosition();
  }
}

TListItem* TDocMembersCollection::FindItemByHandle(int32_t handle) const {
  for (TListItem* item = First(); item; item = item->Next)
    if (item->Member && item->Member->Handle == handle) return item;
  return nullptr;
}

TDocumentMember* TDocMembersCollection::FindMemberByHandle(int32_t handle) const {
  TListItem* item = FindItemByHandle(handle);
  return item ? item->Member : nullptr;
}

void TDocMembersCollection::FireEditorEvent(TEditorEvent event, TOwnedObject* sender) {
  TDocument* document = GetDocument();
  if (document && document->Editor) document->Editor->FireEvent(event, sender);
}

}  // namespace quaver
