/*
 * Saves, loads and reorders the document's list of drawable objects. Saving writes links behind
 * all other members, so on loading, the objects a link joins are already in the list when its
 * record is read. Loading passes each record to ReadItem, which appends a plain object itself and
 * gets a link from ReadLink. RestoreListOrder is a separate pass that arranges the members by
 * their stored positions.
 */
#include "CASE/backdrop_collection.h"

#include <memory>
#include <set>
#include <utility>

#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/shapes.h"

namespace quaver {

void TBackdropCollection::SaveToStream(TStream64& stream) {
  const int64_t length = BeginRecord(stream, 12);
  const auto members = Members();
  for (TDocumentMember* member : members)
    if (!dynamic_cast<TLink*>(member)) member->SaveToStream(stream);
  for (TDocumentMember* member : members)
    if (dynamic_cast<TLink*>(member)) member->SaveToStream(stream);
  EndRecord(stream, length);
}

void TBackdropCollection::LoadFromStream(TStream64& stream) {
  ReadRecords(stream, 12, [&](const TRecordHeader& h) { return ReadItem(stream, h.Tag); });
}

bool TBackdropCollection::ReadItem(TStream64& stream, TCaseStreamTag tag) {
  if (tag == 200 || tag == 214 || tag == 215) {
    TLink* link = ReadLink(tag == 215, [&stream](TLink& made) { made.LoadFromStream(stream); });
    // This can only be judged after the whole link record has been read. The message is built
    // before the delete because it uses the link's handle.
    if (!link->Source || !link->Destination) {
      NoteLoadProblem("Link " + std::to_string(link->Handle) + " dropped: its source or destination matches no object");
      delete link;
    }
    // A dropped link still counts as read: its tag is known and its record consumed.
    return true;
  }
  std::unique_ptr<TTunableObject> object;
  switch (tag) {
    case 50: object = std::make_unique<TCaseTable>(this); break;
    case 700: object = std::make_unique<TCaseNote>(this); break;
    case 850: object = std::make_unique<TCaseView>(this); break;
    case 100: object = std::make_unique<TEllipse>(this); break;
    case 150: object = std::make_unique<TRectangle>(this); break;
    default: return false;
  }
  // Cleared before the load, so that a handle read from the record is not wiped. The unique_ptr
  // frees the object if loading throws; the list gets it only when complete.
  object->ClearHandle();
  object->LoadFromStream(stream);
  AddLast(object.release());
  return true;
}

TLink* TBackdropCollection::ReadLink(bool general, const std::function<void(TLink&)>& read) {
  // A link registers itself in the list as it is made.
  TLink* link = general ? static_cast<TLink*>(new TGeneralLink(this, this)) : new TTableLink(this, this);
  link->ClearHandle();
  try {
    read(*link);
  } catch (...) {
    delete link;
    throw;
  }
  return link;
}

void TBackdropCollection::Remove(TDocumentMember* member, bool freeIt) {
  // A member outside the list causes no event and no modified mark. The event comes before the
  // removal, so handlers still find the member in the list.
  if (!FindItem(member)) return;
  FireEditorEvent(eeBeforeDeleteObject, member);
  TDocMembersCollection::Remove(member, freeIt);
  SetModified();
}

// Goes through the slots from the head and swaps the member with position p into slot p. With
// stored positions 2, 0, 1 the first swap gives 0, 2, 1 and the second 0, 1, 2. The slots vector
// stays usable because a swap exchanges members between items.
void TBackdropCollection::RestoreListOrder() {
  auto position = [](TListItem* item) { return static_cast<TTunableObject*>(item->Member)->StoredListPosition; };
  std::vector<TListItem*> slots;
  int zeros = 0;
  for (TListItem* item = First(); item; item = item->Next) {
    slots.push_back(item);
    zeros += position(item) == 0;
  }
  if (zeros != 1) return;
  // Stored position and slot of every item: the first slot from the head
  // that holds a position is the one a swap takes.
  std::set<std::pair<int32_t, size_t>> held;
  for (size_t i = 0; i < slots.size(); ++i) held.emplace(position(slots[i]), i);
  for (size_t p = 0; p < slots.size(); ++p) {
    const int32_t wanted = static_cast<int32_t>(p), here = position(slots[p]);
    if (here == wanted) continue;
    auto other = held.lower_bound({wanted, 0});
    // No slot holds this position, so the slot keeps its member: 0, 5, 2 stays as it is.
    if (other == held.end() || other->first != wanted) continue;
    const size_t from = other->second;
    held.erase(other);
    held.erase({here, p});
    held.emplace(wanted, p);
    held.emplace(here, from);
    SwapMembers(slots[p], slots[from]);
  }
}

}  // namespace quaver
