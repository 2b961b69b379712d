// Columns, procedure parameters, external-function arguments and the type
// of a domain: everything that has a data type.
#pragma once

#include <utility>
#include <vector>

#include "DBComparer/db_obj.h"

namespace quaver {

// Data-type codes the comparer branches on.
enum : uint8_t {
  dtInteger = 1, dtBigint = 2, dtFloat = 3, dtDoublePrecision = 4, dtReal = 8, dtDouble = 9, dtNumber = 10,
  dtVarchar = 13, dtChar = 14, dtDate = 17, dtTime = 18, dtTimestamp = 19, dtBlob = 37, dtNumeric = 42,
  dtDecimal = 43, dtNChar = 45, dtNVarchar = 46, dtSmallint = 50, dtCString = 52, dtBoolean = 93, dtDomain = 94
};

// VARCHAR, CHAR or CSTRING.
inline bool IsStringType(uint8_t type) { return type == dtVarchar || type == dtChar || type == dtCString; }

class TFldData : public TDbObj {
 public:
  explicit TFldData(TObjs* objs) : TDbObj(objs) { KindCode = kcField; }
  const char* ClassName() const override { return "TFldData"; }

  std::string DefaultSource;
  // What stood before the default where it was read: its word DEFAULT (a
  // parameter's "=") as written, with the blanks after it.
  std::string DefaultWord;
  uint8_t DataType = 0;
  uint8_t StorageType = 0;
  int32_t Length = 0;
  int32_t Size = 0;
  int32_t FieldType = 0;
  int32_t Precision = 0;
  int32_t Scale = 0;
  bool Nullable = true;
  int32_t Sequence = 0;
  std::string DomainName;
  std::string RelationName;
  TDbObj* Owner = nullptr;  // the table, view, procedure, function or domain
  std::string CharSet;
  int32_t CharSetId = 0;
  std::string CheckSource;
  std::string CheckWord = "CHECK";  // the keyword before the check, as written
  std::string Collation;
  int32_t CollationId = 0;
  int32_t SubType = 0;
  std::string SubTypeName;
  int32_t SegmentLength = 0;
  bool TypeOf = false;
  // TYPE OF COLUMN relation.field, when the type is a column's.
  std::string TypeOfRelation, TypeOfField;
  std::vector<std::pair<int32_t, int32_t>> Dimensions;
  uint8_t Direction = 0;
  bool ByValue = false;
  bool ByDescriptor = false;
  int32_t ParameterNumber = 0;
  uint8_t SortOrder = 0;
  // An identity column of Firebird 3 and its start value.
  bool Identity = false;
  // A target column whose change the comparison refused: it keeps its type.
  bool KeptAsItIs = false;
  int64_t IdentityStart = 0;

  std::string GetFullName() override { return Name; }
  std::string GetCreateText() override;
  // "ALTER TABLE <table> ADD <create text>".
  std::string GetUpdateCreateText() override;
  // "ALTER TABLE <table> DROP <name>".
  std::string GetDropText() override;
  void DoBeforeCreate() override;
  void DoBeforeDrop() override;
  void ResetProcessed() override;

  bool IsComputed() const { return !Body.empty(); }
  // The domain of a domain-typed field in its own container, or none.
  class TDmnData* GetDomain() const;
  // The default; a value in double quotes as a single-quoted literal.
  std::string GetDefaultSource() const;
  // The default with the word it was read with, as the server stores it;
  // "DEFAULT " (a parameter's "= ") when none was read. Empty without one.
  std::string GetDefaultClause() const;
  bool HasCharSet() const;
  std::string GetEffectiveCharSet() const;
  // Stores the set and collation as read, without the defaults.
  void SetCharSetCollation(int32_t charSetId, const std::string& charSet, const std::string& collation,
                           int32_t collationId);
  // Copies the type and its attributes; owner, relation and bounds stay.
  void Assign(const TFldData& source);
  bool DimensionsDiffer(const TFldData& other) const;
  // Turning t into m: 1 keeps every value, 0 changes nothing, -1 may lose
  // values or is not supported.
  static int32_t CheckConversion(const TFldData& m, const TFldData& t);
  // The model's type code for an RDB$FIELD_TYPE.
  uint8_t IBFieldTypeToDataType(int systemType) const;

  std::string GetDataTypeText() const;
  std::string GetDefinition() const;
  // A computed column's type as the server stores it differs from other's;
  // not when either type is unknown.
  bool ComputedTypeDiffers(const TFldData& other) const;
  // The two store text in different sets: a set named on one side is
  // no difference where it is the other side's default.
  bool CharSetDiffers(const TFldData& other) const;

  // The owner is a table (a view, a procedure).
  bool IsTableColumn() const;
  bool IsViewColumn() const;
  bool IsProcedureParameter() const;

 private:
  // The type's own text: name, size, bounds, sub type, precision.
  std::string PlainTypeText() const;
  // The set a text type is stored in, its database's when none is named.
  std::string StoredCharSet() const;
  // The stored set a parameter of its database's set names for its peer,
  // or "".
  std::string PeerNamedCharSet() const;
  // The type before COMPUTED BY, unless only the source gives the collation.
  std::string ComputedTypeClause() const;
};

// The fields of one owner in their order; found by name without regard to case.
class TFieldList {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  TFldData& operator[](int index) const { return *fields_.at(index); }
  TFldData& Add(std::unique_ptr<TFldData> field);
  int IndexOf(const std::string& name) const;
  TFldData* Find(const std::string& name) const;
  void Clear() { fields_.clear(); }
  // Takes the field out; the caller owns it. The fields' sequences follow
  // their places, here and in Move.
  std::unique_ptr<TFldData> Take(int index);
  // The field at from moves to to; the others keep their order.
  void Move(int from, int to);

  std::vector<std::unique_ptr<TFldData>>::const_iterator begin() const { return fields_.begin(); }
  std::vector<std::unique_ptr<TFldData>>::const_iterator end() const { return fields_.end(); }

 private:
  void Renumber();

  std::vector<std::unique_ptr<TFldData>> fields_;
};

}  // namespace quaver
