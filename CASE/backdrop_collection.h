// The document's list of drawable objects: tables, notes, views, shapes and
// links, written links last.
#pragma once

#include <functional>

#include "CASE/list_collection.h"

namespace quaver {

class TLink;
class TTunableObject;

class TBackdropCollection : public TDocMembersCollection {
 public:
  using TDocMembersCollection::TDocMembersCollection;
  std::string GetTypeName() const override { return "TBackdropCollection"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "objects"; }
  // Appends an object for each child by its element name.
  void ImportFromXML(const TSEPacketEntry& entry) override;
  void Remove(TDocumentMember* member, bool freeIt) override;
  // Sorts by the stored list positions when exactly one object has 0.
  void RestoreListOrder();

 private:
  // Reads one item; false for a tag that names no object kind.
  bool ReadItem(TStream64& stream, TCaseStreamTag tag);
  // Links after the objects they join, as in the file.
  std::vector<TDocumentMember*> XMLMembers() const override;
  void ImportXMLItem(const TSEPacketEntry& entry);
  // A new link in the list, read by the function; one that fails to read
  // is freed again.
  TLink* ReadLink(bool general, const std::function<void(TLink&)>& read);
};

}  // namespace quaver
