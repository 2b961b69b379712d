// Backdrop shapes: ellipses and rectangles drawn behind the diagram. They
// take part in layers, areas, undo and the model file, but cannot be linked
// and mean nothing for the database.
#pragma once

#include "CASE/graphical_object.h"

namespace quaver {

class TBackdropShape : public TTunableObject {
 public:
  // The reader's constructor: empty bounds, on the default layer.
  TBackdropShape(TOwnedObject* owner, const TMemberTags& tags);
  // The editor's constructor.
  TBackdropShape(TOwnedObject* owner, const TDocRect& bounds, const TMemberTags& tags);
  ~TBackdropShape() override;
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  // Reads what the writer writes, so that shapes survive the XML form.
  void ImportFromXML(const TSEPacketEntry& entry) override;
  bool PlacedOnMainArea() const override { return false; }

 private:
  const TMemberTags& tags_;
};

class TEllipse : public TBackdropShape {
 public:
  explicit TEllipse(TOwnedObject* owner);
  TEllipse(TOwnedObject* owner, const TDocRect& bounds);
  std::string GetTypeName() const override { return "TEllipse"; }
  std::string GetXMLName() const override { return "ellipse"; }
};

class TRectangle : public TBackdropShape {
 public:
  explicit TRectangle(TOwnedObject* owner);
  TRectangle(TOwnedObject* owner, const TDocRect& bounds);
  std::string GetTypeName() const override { return "TRectangle"; }
  std::string GetXMLName() const override { return "rectangle"; }
};

}  // namespace quaver
