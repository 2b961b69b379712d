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
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;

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
  void Remove(TDocumentMember* member, bool freeIt) override;
  TLayer* FindByHandle(int32_t handle) const;
  TLayer* FindByOldNumber(int32_t number) const;
  TLayer* GetDefaultLayer() const;
  TLayer* Layer(int index) const;
};

class TAreasCollection : public TDocMembersCollection {
 public:
  using TDocMembersCollection::TDocMembersCollection;
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  void Remove(TDocumentMember* member, bool freeIt) override;
  TArea* FindByHandle(int32_t handle) const;
  TArea* FindByOldNumber(int32_t number) const;
  TArea* GetMainArea() const;
  TArea* Area(int index) const;
};

}  // namespace quaver
