// The document's owned linked lists of members: TListCollection with its
// iterator, and TDocMembersCollection, the base of the layers, areas and
// objects collections.
#pragma once

#include <functional>
#include <unordered_map>

#include "CASE/owned_object.h"

namespace quaver {

struct TListItem {
  TDocumentMember* Member = nullptr;  // owned: freeing the item frees it
  TListItem* Prev = nullptr;
  TListItem* Next = nullptr;
  int32_t IndexedHandle = 0;  // the key the collection's handle index holds it under
};

class TListCollection : public TOwnedObject {
 public:
  explicit TListCollection(TOwnedObject* document) : TOwnedObject(document) {}
  ~TListCollection() override;
  std::string GetTypeName() const override { return "TListCollection"; }

  TListItem* First() const { return head_; }
  TListItem* Last() const { return tail_; }
  bool IsEmpty() const { return head_ == nullptr; }
  int32_t Count() const { return count_; }
  int IndexOf(const TDocumentMember* member) const;
  TListItem* FindItem(const TDocumentMember* member) const;
  // The first item from the head whose member bears the handle and passes
  // the test.
  TListItem* ItemByHandle(int32_t handle, const std::function<bool(const TDocumentMember&)>& accept) const;
  void AddFirst(TDocumentMember* member);
  void AddLast(TDocumentMember* member);
  // Unlinks the item, then frees it with its member.
  void DeleteItem(TListItem* item);
  virtual void Remove(TDocumentMember* member, bool freeIt);
  void Clear(bool freeMembers);
  // The members from the head, for reading.
  std::vector<TDocumentMember*> Members() const;
  // Exchanges the members of two items.
  void SwapMembers(TListItem* a, TListItem* b);

  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  // Raises "Objects of this type (TListCollection) cannot be loaded.".
  void ImportFromXML(const TSEPacketEntry& entry) override;

 private:
  void Unlink(TListItem* item);
  void Index(TListItem* item) const;
  int ScanIndexOf(const TDocumentMember* member) const;
  // Positions change whenever an item leaves or joins before the tail.
  void ForgetPositions();
  TListItem* ScanByHandle(int32_t handle, const std::function<bool(const TDocumentMember&)>& accept) const;

  // Items by their member's handle, first from the head winning. Handles
  // change after members join, so a hit is checked and a miss rebuilds it.
  mutable std::unordered_map<int32_t, TListItem*> byHandle_;
  mutable bool indexStale_ = true;
  // Positions by member, first from the head winning. Built on the second
  // look after a change, so a look between every two changes stays a scan.
  mutable std::unordered_map<const TDocumentMember*, int> positions_;
  mutable bool positionsValid_ = false;
  mutable bool lookedSinceChange_ = false;
  TListItem* head_ = nullptr;
  TListItem* tail_ = nullptr;
  int32_t count_ = 0;
};

class TListIterator {
 public:
  TListIterator(TListCollection* collection, bool fromLast);
  TDocumentMember* First();
  TDocumentMember* Last();
  TDocumentMember* Next();
  TDocumentMember* Prev();

  TListItem* Current;
  TListCollection* Collection;

 private:
  TDocumentMember* At(TListItem* item);
};

class TDocMembersCollection : public TListCollection {
 public:
  using TListCollection::TListCollection;
  void Remove(TDocumentMember* member, bool freeIt) override;
  void RefreshMembers();
  TListItem* FindItemByHandle(int32_t handle) const;
  TDocumentMember* FindMemberByHandle(int32_t handle) const;
  // The container element of the XML form ("layers", "areas", "objects")
  // with the members one level deeper.
  virtual std::string GetXMLName() const = 0;
  void ExportToXML(TStream64& stream, int level, int32_t flags);

 protected:
  // The editor's notify events, when the document has an editor.
  void FireEditorEvent(TEditorEvent event, TOwnedObject* sender);
  // The members in the order the XML form lists them.
  virtual std::vector<TDocumentMember*> XMLMembers() const { return Members(); }
};

}  // namespace quaver
