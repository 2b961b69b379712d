// Layers and subject areas: the members that group the drawable objects,
// and the document's two collections of them.
#pragma once

#include "CASE/list_collection.h"

namespace quaver {

class TLayer : public TDocumentMember {
 public:
  // A name left empty becomes "Layer" and the next name number.
  TLayer(TOwnedObject* collection, const std::string& name, bool isDefault);
  ~TLayer() override;
  std::string GetTypeName() const override { return "TLayer"; }
  void SetVisible(bool value);
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "layer"; }
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  void ImportFromXML(const TSEPacketEntry& entry) override;

  std::string Name;
  int32_t OldNumber = 0;
  bool Visible = false;
  bool IsDefault;
};

class TArea : public TDocumentMember {
 public:
  // A name left empty becomes "SubjectArea" and the next name number.
  TArea(TOwnedObject* collection, const std::string& name, bool isMain);
  ~TArea() override;
  std::string GetTypeName() const override { return "TArea"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "area"; }
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  void ImportFromXML(const TSEPacketEntry& entry) override;

  std::string Name;
  int32_t OldNumber = 0;
  bool IsMain;
};

class TLayersCollection : public TDocMembersCollection {
 public:
  using TDocMembersCollection::TDocMembersCollection;
  std::string GetTypeName() const override { return "TLayersCollection"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "layers"; }
  // Appends a layer for each "layer" child.
  void ImportFromXML(const TSEPacketEntry& entry) override;
  // When no layer is the default one, the first becomes it.
  void EnsureDefaultLayer();
  void Remove(TDocumentMember* member, bool freeIt) override;
  TLayer* FindByHandle(int32_t handle) const;
  TLayer* FindByOldNumber(int32_t number) const;
  TLayer* GetDefaultLayer() const;
  TLayer* Layer(int index) const;
};

class TAreasCollection : public TDocMembersCollection {
 public:
  using TDocMembersCollection::TDocMembersCollection;
  std::string GetTypeName() const override { return "TAreasCollection"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "areas"; }
  // Appends an area for each "area" child.
  void ImportFromXML(const TSEPacketEntry& entry) override;
  // When no area is the main one, the first becomes it.
  void EnsureMainArea();
  void Remove(TDocumentMember* member, bool freeIt) override;
  TArea* FindByHandle(int32_t handle) const;
  TArea* FindByOldNumber(int32_t number) const;
  TArea* GetMainArea() const;
  TArea* Area(int index) const;
};

}  // namespace quaver
