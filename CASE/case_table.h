// Tables, notes and views: the linkable boxes of the diagram. A table holds
// its fields, indexes, keys, checks and triggers and writes its own DDL; a
// view holds its CREATE VIEW text and triggers; a note holds free text.
#pragma once

#include <functional>

#include "CASE/db_objects.h"
#include "CASE/linkable_object.h"

namespace quaver {

class TCaseTable : public TLinkableObject {
 public:
  // The editor's constructor: the default name and number (name when not
  // empty), the default layer, white.
  TCaseTable(TOwnedObject* owner, const std::string& name, const TDocRect& bounds);
  // The reader's constructor: the default name and number, no layer.
  explicit TCaseTable(TOwnedObject* owner);
  ~TCaseTable() override;
  std::string GetTypeName() const override { return "TCaseTable"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  // The diagram properties and texts; fields, indexes, keys, checks and
  // triggers have no XML form.
  std::string GetXMLName() const override { return "table"; }
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  void ImportFromXML(const TSEPacketEntry& entry) override;
  std::string GetFormattedName() const { return FormatModelIdentifier(Name, UpperCaseNames); }
  void SetUpperCaseNames(bool value);
  Variant GetPropValue(const std::string& propName) const;

  std::string GetCreateText() const;
  std::string GetPrimaryKeyText() const;
  std::string GetForeignKeysText() const;
  std::string GetUniqueKeysText() const;
  std::string GetChecksText() const;
  std::string GetIndexesText() const;
  std::string GetComputedFieldsText() const;

  bool UpperCaseNames = false;
  std::string Name;
  TColor Color = 0;
  bool Generate = false;
  std::string Description;
  TCFields Fields;
  TCIndexes Indexes;
  TCKeys Keys;
  TCChecks Checks;
  TCTriggers Triggers;
  std::string PreScript, PostScript;
  std::function<void(TCaseTable* sender, std::string& statement)> OnFormatStatement;

 private:
  std::string Formatted(std::string statement) const;
  std::string KeysText(uint8_t keyType) const;
};

class TCaseNote : public TLinkableObject {
 public:
  // A text left empty becomes the default name, "Note" and its number.
  TCaseNote(TOwnedObject* owner, const std::string& text, const TDocRect& bounds);
  explicit TCaseNote(TOwnedObject* owner);
  ~TCaseNote() override;
  std::string GetTypeName() const override { return "TCaseNote"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "note"; }
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  void ImportFromXML(const TSEPacketEntry& entry) override;

  std::string Text;
  TColor Color = 0;
};

class TCaseView : public TLinkableObject {
 public:
  TCaseView(TOwnedObject* owner, const std::string& text, const std::string& name, const TDocRect& bounds);
  explicit TCaseView(TOwnedObject* owner);
  ~TCaseView() override;
  std::string GetTypeName() const override { return "TCaseView"; }
  void SaveToStream(TStream64& stream) override;
  void LoadFromStream(TStream64& stream) override;
  std::string GetXMLName() const override { return "view"; }
  void WriteXMLBody(TStream64& stream, int level, int32_t flags) override;
  void ImportFromXML(const TSEPacketEntry& entry) override;
  std::string GetFormattedName() const { return FormatModelIdentifier(Name, UpperCaseNames); }

  bool UpperCaseNames = false;
  std::string Name;
  std::string Text;
  TColor Color = 0;
  TCTriggers Triggers;
  bool Generate = false;
  std::string Description;
};

// Colours as the Windows colour value 0x00BBGGRR.
constexpr TColor RGBColor(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }

}  // namespace quaver
