// The base classes of the design model: TOwnedObject (every model object),
// TDocumentMember (objects with a handle that the undo ring records), the
// snapshot stream with its end marker, and the two counters that number
// new members and default names.
#pragma once

#include <cstdint>
#include <string>

#include "CASE/case_stream.h"
#include "engine/memory_stream64.h"

namespace quaver {

class TDocument;
class TSEPacketEntry;

// The notify events the document and its lists fire through the editor.
enum TEditorEvent {
  eeBeforeDeleteObject, eeAfterAddObject, eeDocStatesChanged, eeBeforeDeleteLayer, eeAfterDeleteLayer,
  eeBeforeDeleteArea, eeAfterDeleteArea, eeAfterRecreateDocument, eeBeginTrace, eeEndTrace
};

// The counters are per thread: documents on one thread share one numbering,
// scripts on two threads never race for it.
int32_t& NextNameNumber();
int32_t& FirstFreeHandle();
// The counter's value, the counter advanced; it wraps instead of
// overflowing, and a handle never becomes 0.
int32_t TakeNextNameNumber();
int32_t TakeFirstFreeHandle();

class TOwnedObject {
 public:
  explicit TOwnedObject(TOwnedObject* owner) : Owner(owner) {}
  virtual ~TOwnedObject() = default;
  TOwnedObject(const TOwnedObject&) = delete;
  TOwnedObject& operator=(const TOwnedObject&) = delete;

  virtual void SetModified();
  virtual void ClearModified();
  void SetModifiedFlag(bool value);
  virtual std::string GetTypeName() const { return "TOwnedObject"; }
  virtual void AllocateMembers(bool /*callInherited*/) {}
  virtual void ReleaseMembers(bool /*callInherited*/) {}
  virtual void SaveToStream(TStream64& stream) = 0;
  // Starts after the record's tag and length.
  virtual void LoadFromStream(TStream64& stream) = 0;
  // Fills the object from its element of the XML form; classes without
  // one raise "Objects of this type (...) cannot be loaded.".
  virtual void ImportFromXML(const TSEPacketEntry& entry);

  TOwnedObject* GetRoot();
  // The document at the root, or nullptr.
  TDocument* GetDocument();

  TOwnedObject* Owner;
  bool Modified = false;
};

enum TMemberChange : uint8_t { mcNone = 0, mcSaved = 1, mcCreated = 2, mcModified = 3, mcDeleted = 4, mcStateEnd = 5 };

class TStateStream : public TMemoryStream64 {
 public:
  void Suspend() { Suspended = true; }
  void Resume() { Suspended = false; }
  bool IsRecording() const { return !Suspended; }
  bool Suspended = false;
};

class TDocumentMember : public TOwnedObject {
 public:
  explicit TDocumentMember(TOwnedObject* owner);
  // A member outside every document, such as a selection handle: it takes
  // no handle number.
  struct TNoHandle {};
  TDocumentMember(TOwnedObject* owner, TNoHandle);

  void AssignNewHandle();
  void ClearHandle() { Handle = 0; }
  bool HasNoHandle() const { return Handle == 0; }
  void MarkChange(TMemberChange kind);
  TMemberChange CurrentChange() const { return static_cast<TMemberChange>(Change & 0xFF); }
  TMemberChange SavedChange() const { return static_cast<TMemberChange>((Change >> 8) & 0xFF); }
  // Writes the before- or after-image into a recording snapshot.
  virtual bool SaveState(TStream64* stream);
  void ResetChange() { Change = 0; }
  void RememberListPosition();
  void ForgetListPosition() { ListPosition = -1; }

  // The member as one element of the XML form at the level: the start tag,
  // the children one level deeper, the end tag. Members without an element
  // name raise "Objects of this type (...) cannot be exported.".
  virtual void ExportToXML(TStream64& stream, int level, int32_t flags);
  virtual void WriteXMLOpen(TStream64& stream, int level, int32_t flags);
  virtual void WriteXMLBody(TStream64& stream, int level, int32_t flags);
  virtual void WriteXMLClose(TStream64& stream, int level, int32_t flags);
  virtual std::string GetXMLName() const { return {}; }

  int32_t Handle;
  int32_t Change = 0;
  int32_t ListPosition = -1;
  // Set as the member is freed: a list it leaves then keeps its position
  // only for an undo ring that records.
  bool BeingFreed = false;

 protected:
  // The handle read from the entry's value element.
  void ImportHandle(const TSEPacketEntry& entry);
  void RequireXMLName() const;

  // The handle record, followed in a snapshot by the change kind and list
  // position when the member belongs to a collection.
  void WriteHandleFields(TStream64& stream, TCaseStreamTag handle, TCaseStreamTag kind,
                         TCaseStreamTag position) const;
};

// The marker that closes each half of a snapshot.
class TStateEnd : public TDocumentMember {
 public:
  TStateEnd(bool wasModified, bool showLinkNames);
  std::string GetTypeName() const override { return "TStateEnd"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  void ImportFromXML(const TSEPacketEntry& entry) override;
  bool WasModified;
  bool ShowLinkNames;
};

// The change bracket every member change runs in: BeginChange on the
// member's document, the change kind and the before-image when the snapshot
// records, and EndChange when this bracket opened the snapshot.
class TMemberChangeScope {
 public:
  TMemberChangeScope(TDocumentMember* member, TMemberChange kind);
  ~TMemberChangeScope();
  TMemberChangeScope(const TMemberChangeScope&) = delete;
  TMemberChangeScope& operator=(const TMemberChangeScope&) = delete;

 private:
  TDocumentMember* member_;
  TDocument* document_;
  bool started_ = false;
};

}  // namespace quaver
