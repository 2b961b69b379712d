#include "DBComparer/stored_type.h"

#include "DBComparer/fld_data.h"

namespace quaver {
namespace {

// One row of RDB$FIELDS as far as a written type decides it.
struct TStoredType {
  int FieldType = 0;
  int SubType = 0;
  int Length = 0;
};

// NUMERIC takes SMALLINT up to 4 digits, DECIMAL INTEGER; up to 9 digits
// both take INTEGER; more take BIGINT in dialect 3 and, in dialect 1,
// DOUBLE PRECISION without a sub-type.
TStoredType ExactNumeric(bool numeric, int precision, int dialect) {
  const int subType = numeric ? 1 : 2;
  if (precision > 9) return dialect == 3 ? TStoredType{16, subType, 8} : TStoredType{27, 0, 8};
  if (precision <= 4 && numeric) return {7, subType, 2};
  return {8, subType, 4};
}

TStoredType Stored(const TFldData& field, int dialect, int bytesPerCharacter) {
  switch (field.DataType) {
    case dtSmallint: return {7, 0, 2};
    case dtInteger: return {8, 0, 4};
    case dtBigint: return {16, 0, 8};
    case dtFloat: case dtReal: return {10, 0, 4};
    case dtDoublePrecision: return {27, 0, 8};
    // DATE of dialect 1 is a timestamp.
    case dtDate: return dialect == 3 ? TStoredType{12, 0, 4} : TStoredType{35, 0, 8};
    case dtTime: return {13, 0, 4};
    case dtTimestamp: return {35, 0, 8};
    case dtBoolean: return {23, 0, 1};
    case dtChar: return {14, field.SubType, field.Size * bytesPerCharacter};
    case dtVarchar: return {37, field.SubType, field.Size * bytesPerCharacter};
    case dtCString: return {40, field.SubType, field.Size * bytesPerCharacter};
    case dtBlob: return {261, field.SubType, 8};
    case dtNumeric: case dtDecimal: return ExactNumeric(field.DataType == dtNumeric, field.Precision, dialect);
    default: return {};
  }
}

}  // namespace

void StoreWrittenType(TFldData& field, int dialect, int bytesPerCharacter) {
  if (!field.TypeOfRelation.empty()) return;
  const TStoredType stored = Stored(field, dialect, bytesPerCharacter);
  if (stored.FieldType == 0) return;
  field.FieldType = stored.FieldType;
  field.Length = stored.Length;
  field.SubType = stored.SubType;
  if (field.DataType == dtReal) field.DataType = dtFloat;
  if (field.DataType == dtNumeric || field.DataType == dtDecimal)
    field.StorageType = field.IBFieldTypeToDataType(stored.FieldType);
  if (field.DataType == dtBlob) field.SubTypeName = field.SubType == 1 ? "TEXT" : field.SubType == 2 ? "BLR" : "";
}

}  // namespace quaver
