/*
 * Keeps members in a doubly linked list that owns them, with two lookup tables beside it, from
 * handle to item and from member to position. The tables are built only when a lookup needs them:
 * adding at the head or swapping makes both stale, adding at the tail extends those still valid,
 * and unlinking drops the positions but only its own handle entry. Removal runs through Unlink and
 * then DeleteItem, which frees the member last. The document's collections add a note of the list
 * position before removal, lookup by handle and editor events.
 */
#include "CASE/list_collection.h"

#include "CASE/case_editor.h"
#include "CASE/document.h"

namespace quaver {

TListCollection::~TListCollection() { Clear(true); }

int TListCollection::IndexOf(const TDocumentMember* member) const {
  // The first look after a change walks the list, the second fills the table, and later ones read
  // it. Three calls after AddFirst thus cost a scan, a build and a lookup.
  if (!positionsValid_ && !lookedSinceChange_) {
    lookedSinceChange_ = true;
    return ScanIndexOf(member);
  }
  if (!positionsValid_) {
    int index = 0;
    for (TListItem* item = head_; item; item = item->Next, ++index) positions_.emplace(item->Member, index);
    positionsValid_ = true;
  }
  auto it = positions_.find(member);
  return it == positions_.end() ? -1 : it->second;
}

int TListCollection::ScanIndexOf(const TDocumentMember* member) const {
  int index = 0;
  for (TListItem* item = head_; item; item = item->Next, ++index)
    if (item->Member == member) return index;
  return -1;
}

TListItem* TListCollection::FindItem(const TDocumentMember* member) const {
  // A null member has no handle to search by, so the first item without a member is looked for
  // directly.
  if (!member) {
    for (TListItem* item = head_; item; item = item->Next)
      if (!item->Member) return item;
    return nullptr;
  }
  // Compares addresses, as another member may bear the same handle.
  return ItemByHandle(member->Handle, [member](const TDocumentMember& held) { return &held == member; });
}

TListItem* TListCollection::ItemByHandle(int32_t handle,
                                         const std::function<bool(const TDocumentMember&)>& accept) const {
  if (!indexStale_) {
    auto it = byHandle_.find(handle);
    TListItem* item = it == byHandle_.end() ? nullptr : it->second;
    // A hit counts only if the member still bears the handle and passes the test. Otherwise the
    // scan decides, which may find a later member with the same handle.
    if (item && item->Member && item->Member->Handle == handle && accept(*item->Member)) return item;
  }
  return ScanByHandle(handle, accept);
}

void TListCollection::Index(TListItem* item) const {
  // The key is noted only when the entry was really added. Unlink needs it, since the member's
  // Handle may have changed by then.
  if (byHandle_.emplace(item->Member->Handle, item).second) item->IndexedHandle = item->Member->Handle;
}

TListItem* TListCollection::ScanByHandle(int32_t handle,
                                         const std::function<bool(const TDocumentMember&)>& accept) const {
  byHandle_.clear();
  indexStale_ = false;
  TListItem* found = nullptr;
  // The walk goes on after a match because it also has to index the remaining items.
  for (TListItem* item = head_; item; item = item->Next) {
    if (!item->Member) continue;
    Index(item);
    if (!found && item->Member->Handle == handle && accept(*item->Member)) found = item;
  }
  return found;
}

void TListCollection::ForgetPositions() {
  // Clearing costs the table's buckets even when it is empty.
  if (positionsValid_) positions_.clear();
  positionsValid_ = false;
  lookedSinceChange_ = false;
}

void TListCollection::AddFirst(TDocumentMember* member) {
  // It may come before an indexed item with its handle.
  indexStale_ = true;
  ForgetPositions();
  auto* item = new TListItem{member, nullptr, head_};
  if (head_) head_->Prev = item;
  head_ = item;
  if (!tail_) tail_ = item;
  ++count_;
}

void TListCollection::AddLast(TDocumentMember* member) {
  auto* item = new TListItem{member, tail_, nullptr};
  // A new tail stands behind every indexed item, so it cannot take precedence over one with its
  // handle and the index stays valid.
  if (!indexStale_ && member) Index(item);
  // count_ is not yet raised, so it is the new item's position: with 3 items present the new one
  // gets 3.
  if (positionsValid_) positions_.emplace(member, count_);
  if (tail_) tail_->Next = item;
  tail_ = item;
  if (!head_) head_ = item;
  ++count_;
}

void TListCollection::Unlink(TListItem* item) {
  (item->Prev ? item->Prev->Next : head_) = item->Next;
  (item->Next ? item->Next->Prev : tail_) = item->Prev;
  --count_;
  ForgetPositions();
  auto it = byHandle_.find(item->IndexedHandle);
  // The entry may belong to another item with the same handle, or the key may be the default 0 of
  // an item never indexed; only the item's own entry goes. A later item with that handle is found
  // again by the scan.
  if (it != byHandle_.end() && it->second == item) byHandle_.erase(it);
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
  // Emptying the item first makes DeleteItem free the item alone, leaving the member to the
  // caller.
  if (!freeIt) item->Member = nullptr;
  DeleteItem(item);
}

void TListCollection::Clear(bool freeMembers) {
  // Starts from the head each time, since freeing one member may remove others from the list.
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

// The items keep their places and only the members change over, so an iterator standing on one of
// them now sees the other member.
void TListCollection::SwapMembers(TListItem* a, TListItem* b) {
  std::swap(a->Member, b->Member);
  indexStale_ = true;
  ForgetPositions();
}

void TListCollection::SaveToStream(TStream64&) {
  throw Exception("Objects of this type (TListCollection) cannot be saved.");
}

void TListCollection::LoadFromStream(TStream64&) {
  throw Exception("Objects of this type (TListCollection) cannot be loaded.");
}

TListIterator::TListIterator(TListCollection* collection, bool fromLast)
    : Current(fromLast ? collection->Last() : collection->First()), Collection(collection) {}

TDocumentMember* TListIterator::At(TListItem* item) {
  // Stepping past either end leaves Current null, and Next and Prev then answer null until First
  // or Last is called.
  Current = item;
  return item ? item->Member : nullptr;
}

TDocumentMember* TListIterator::First() { return At(Collection->First()); }
TDocumentMember* TListIterator::Last() { return At(Collection->Last()); }
TDocumentMember* TListIterator::Next() { return At(Current ? Current->Next : nullptr); }
TDocumentMember* TListIterator::Prev() { return At(Current ? Current->Prev : nullptr); }

void TDocMembersCollection::Remove(TDocumentMember* member, bool freeIt) {
  TDocument* document = GetDocument();
  // The position must be noted before the base class unlinks the item. It is noted when the
  // document has undo enabled, and otherwise only for a member that is neither to be freed nor
  // already being freed. The member must not be null.
  if (!(freeIt || member->BeingFreed) || (document && !document->UndoDisabled)) member->RememberListPosition();
  TListCollection::Remove(member, freeIt);
}

void TDocMembersCollection::RefreshMembers() {
  for (TDocumentMember* member : Members()) {
    member->ResetChange();
    member->ForgetListPosition();
  }
}

TListItem* TDocMembersCollection::FindItemByHandle(int32_t handle) const {
  return ItemByHandle(handle, [](const TDocumentMember&) { return true; });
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
