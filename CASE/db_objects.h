// The model's database objects (fields, indexes, keys, checks and triggers
// of tables; domains, procedures, exceptions and generators of the
// document), their typed lists, the identifier rule and the type texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CASE/case_stream.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

namespace quaver {

// The form of a name in DDL: quoted when it holds other characters than
// $, digits, capitals and _ (lower-case letters too when upperCaseNames) or
// is a reserved word (the model's own or Firebird 3's); upper-cased
// otherwise.
std::string FormatModelIdentifier(const std::string& name, bool upperCaseNames);
std::string ModelTypeText(int32_t fieldType, int32_t size, int32_t subType, int32_t scale, int32_t precision);
// The trigger type text of a code; empty for a code without one.
std::string ModelTriggerTypeText(int32_t code);
// The four properties block code reads of a model object, by name in any
// case; Null for any other name.
Variant ModelPropValue(const std::string& propName, const std::string& name, bool upperCaseNames, bool generate,
                       const std::string& description);

class TCCollectionItem {
 public:
  virtual ~TCCollectionItem() = default;
  virtual void Assign(const TCCollectionItem& source);
  std::string GetFormattedName() const { return FormatModelIdentifier(Name, UpperCaseNames); }
  // Null for a name other than Name, FormattedName, Generate, Description.
  Variant GetPropValue(const std::string& propName) const;
  virtual void SaveToStream(TStream64& stream) const = 0;
  virtual void LoadFromStream(TStream64& stream) = 0;

  bool UpperCaseNames = false;
  bool Generate = true;
  std::string Description;
  std::string Name;

 protected:
  // Name, description and Generate, which fields, indexes, keys, checks and
  // triggers write first.
  void WriteCommonFields(TStream64& stream, TCaseStreamTag name, TCaseStreamTag description,
                         TCaseStreamTag generate) const;
  bool ReadCommonField(TStream64& stream, const TRecordHeader& h, TCaseStreamTag name, TCaseStreamTag description,
                       TCaseStreamTag generate);
};

class TCDomain : public TCCollectionItem {
 public:
  std::string GetDDLText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  int32_t FieldType = 0;
  bool NotNull = false;
  int32_t SubType = 0, Size = 0, Scale = 0;
  std::string Collate, DefaultValue, CharacterSet;
  int32_t Precision = 0;
  std::string Check;
};

class TCField : public TCCollectionItem {
 public:
  std::string GetDDLText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  int32_t FieldType = 0;
  bool NotNull = false;
  int32_t SubType = 0, Size = 0, Scale = 0;
  std::string ComputedBy, Collate, DefaultValue, CharacterSet, Domain;
  int32_t Precision = 0;
  std::string Check;
  bool AutoIncrement = false;
};

class TCIndex : public TCCollectionItem {
 public:
  std::string GetColumnsText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  bool Descending = false;
  bool Unique = false;
  TStringList Columns;
  std::string ComputedBy;
};

enum TCKeyType : uint8_t { ktPrimary = 0, ktForeign = 1, ktUnique = 2 };

class TCKey : public TCCollectionItem {
 public:
  void Assign(const TCCollectionItem& source) override;
  std::string GetConstraintText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  TStringList Columns;
  TStringList RefColumns;
  std::string RefTable;
  uint8_t KeyType = 0, DeleteRule = 0, UpdateRule = 0;
};

class TCCheck : public TCCollectionItem {
 public:
  std::string GetConstraintText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  std::string Condition;
};

class TCTrigger : public TCCollectionItem {
 public:
  std::string GetDDLText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  bool Active = false;
  int32_t Position = 0;
  std::string Body, TableName;
  int32_t TriggerType = 0;
};

class TCProcedure : public TCCollectionItem {
 public:
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  std::string Text;
};

class TCException : public TCCollectionItem {
 public:
  std::string GetDDLText() const;
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  std::string Message;
};

class TCGenerator : public TCCollectionItem {
 public:
  void SaveToStream(TStream64& stream) const override;
  void LoadFromStream(TStream64& stream) override;
  int64_t Value = 0;
};

// A list owning its objects, written as one list record.
class TCCollection {
 public:
  TCCollection(TCaseStreamTag listTag, TCaseStreamTag itemTag) : listTag_(listTag), itemTag_(itemTag) {}
  virtual ~TCCollection() = default;
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }
  void SetUpperCaseNames(bool value);
  void SaveToStream(TStream64& stream) const;
  // Starts after the list's tag and length; appends what it reads.
  virtual void LoadFromStream(TStream64& stream);
  TCCollectionItem* Append(std::unique_ptr<TCCollectionItem> item);

  bool UpperCaseNames = false;

 protected:
  virtual std::unique_ptr<TCCollectionItem> NewItem() const = 0;
  std::vector<std::unique_ptr<TCCollectionItem>> items_;

 private:
  TCaseStreamTag listTag_, itemTag_;
};

template <class T, TCaseStreamTag ListTag, TCaseStreamTag ItemTag>
class TCTypedCollection : public TCCollection {
 public:
  TCTypedCollection() : TCCollection(ListTag, ItemTag) {}
  // nullptr for an index outside the list.
  T* Items(int index) const {
    return index >= 0 && index < Count() ? static_cast<T*>(items_[index].get()) : nullptr;
  }
  T* Add() { return static_cast<T*>(Append(std::make_unique<T>())); }

 protected:
  std::unique_ptr<TCCollectionItem> NewItem() const override { return std::make_unique<T>(); }
};

class TCDomains : public TCTypedCollection<TCDomain, 255, 550> {
 public:
  // Sorted by name, case-insensitively, once read.
  void LoadFromStream(TStream64& stream) override;
};

class TCFields : public TCTypedCollection<TCField, 250, 300> {
 public:
  std::string GetColumnsText() const;
};

class TCIndexes : public TCTypedCollection<TCIndex, 251, 450> {};

class TCKeys : public TCTypedCollection<TCKey, 252, 350> {
 public:
  TCKey* GetPrimaryKey() const;
  bool IsForeignKeyColumn(const std::string& columnName) const;
};

class TCChecks : public TCTypedCollection<TCCheck, 253, 500> {};
class TCTriggers : public TCTypedCollection<TCTrigger, 254, 400> {};
class TCProcedures : public TCTypedCollection<TCProcedure, 256, 800> {};
class TCExceptions : public TCTypedCollection<TCException, 257, 1000> {};
class TCGenerators : public TCTypedCollection<TCGenerator, 258, 1100> {};

}  // namespace quaver
