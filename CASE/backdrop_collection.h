// The document's list of drawable objects: tables, notes, views, shapes and
// links, written links last.
#pragma once

#include "CASE/list_collection.h"

namespace quaver {

class TTunableObject;

class TBackdropCollection : public TDocMembersCollection {
 public:
  using TDocMembersCollection::TDocMembersCollection;
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  void Remove(TDocumentMember* member, bool freeIt) override;
  // Sorts by the stored list positions when exactly one object has 0.
  void RestoreListOrder();

 private:
  // Reads one item; false for a tag that names no object kind.
  bool ReadItem(TStream64& stream, TCaseStreamTag tag);
};

}  // namespace quaver
