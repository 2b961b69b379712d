// The drawable members: TGraphicalObject (layers, subject areas and one
// rectangle per area) and TTunableObject (border, font, list position), with
// the record fields every drawable object shares.
#pragma once

#include <array>
#include <vector>

#include "CASE/doc_geometry.h"
#include "CASE/layers_areas.h"

namespace quaver {

using TColor = int32_t;

// A font is its 60-byte LOGFONTA value, kept as data.
struct TLogFont {
  std::array<uint8_t, 60> Bytes{};
  bool operator==(const TLogFont&) const = default;
};

// The tags of the fields every drawable record has; 0 where a record kind
// lacks one.
struct TMemberTags {
  TCaseStreamTag Record, Handle, ChangeKind, UndoPosition, BorderWidth, BorderColor, Font, FontColor, AreaHandle,
      Bounds, SingleBounds, LayerHandle, Locked, ListPosition, OldLayer, OldArea;
};

class TGraphicalObject : public TDocumentMember {
 public:
  // On the document's main area with the given bounds.
  TGraphicalObject(TOwnedObject* owner, const TDocRect& bounds);
  // Outside every document: no owner, handle, area or layer.
  explicit TGraphicalObject(TNoHandle none) : TDocumentMember(nullptr, none) {}

  int CurrentAreaIndex();
  // The rectangle on the current area; one out of reach becomes
  // (0, 0, 100, 100).
  TDocRect GetBounds();
  virtual void SetBounds(const TDocRect& rect);
  void SetBoundsAt(int index, const TDocRect& rect);
  TDocRect GetBoundsOnArea(const TArea* area) const;
  TDocRect GetBoundsAt(int index) const;
  TDocRect GetFirstBounds() const { return GetBoundsAt(0); }
  virtual void SetLeft(double x);
  virtual void SetTop(double y);
  virtual bool IsVisible();
  virtual void MoveBy(double dx, double dy);
  virtual bool HitTest(const TDocPoint& point);
  virtual void AddToArea(TArea* area);
  virtual void RemoveFromArea(TArea* area);
  void AddToLayer(TLayer* layer);
  bool IsOnLayer(const TLayer* layer) const;
  TLayer* GetLayer(int index) const;
  bool IsOnArea(const TArea* area) const;
  int AreaIndex(const TArea* area) const;
  std::vector<TArea*> CopyAreas() const { return Areas; }
  bool IsLocked() const { return Locked; }

  std::vector<TLayer*> Layers;
  std::vector<TArea*> Areas;
  std::vector<TDocRect> Bounds;
  bool Locked = false;
};

class TTunableObject : public TGraphicalObject {
 public:
  TTunableObject(TOwnedObject* owner, const TDocRect& bounds);
  void SetFont(const TLogFont& font);

  // Starts a record: areas and bounds are emptied, then filled by the record.
  void BeginMemberRecord();
  // Reads one of the shared fields; false for any other tag.
  bool ReadMemberField(TStream64& stream, const TRecordHeader& h, const TMemberTags& tags);
  // Ends a record: no handle gets a new one, an object on no area goes on
  // the main area (shapes excepted), bounds one per area.
  void EndMemberRecord();
  virtual bool PlacedOnMainArea() const { return true; }
  // Shared field writers.
  void WriteAreaFields(TStream64& stream, const TMemberTags& tags) const;
  void WriteLayerFields(TStream64& stream, const TMemberTags& tags) const;
  void WriteFontFields(TStream64& stream, const TMemberTags& tags) const;
  // The list-position record, when the object is in the object list; the
  // position written is kept.
  void WriteListPosition(TStream64& stream, const TMemberTags& tags);

  // The XML form's shared children: handle, border_width and border_color;
  // exists_on_areas with a rect per area; exists_on_layers.
  void WriteXMLFrame(TStream64& stream, int level, int32_t flags) const;
  void WriteXMLAreas(TStream64& stream, int level, int32_t flags) const;
  void WriteXMLLayers(TStream64& stream, int level, int32_t flags) const;
  void ImportXMLFrame(const TSEPacketEntry& entry);
  // The lists become what the entry holds; handles that match no area or
  // layer of the document add nothing.
  void ImportXMLAreas(const TSEPacketEntry& entry);
  void ImportXMLLayers(const TSEPacketEntry& entry);

  int32_t BorderWidth = 1;
  TColor BorderColor = 0;
  TLogFont Font;
  TColor FontColor = 0;
  int32_t StoredListPosition = -1;

 private:
  void ReadBoundsField(TStream64& stream, const TRecordHeader& h);
};

}  // namespace quaver
