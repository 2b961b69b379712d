/*
 * Presents the rows of a TFIBQuery as a forward-only dataset. Opening executes the query and then
 * derives the field definitions from its result columns; after that, values are read straight from
 * the query's current row. FieldTypeOf serves both the definitions and GetFieldData, so the
 * declared type and the form of the data agree.
 */
#include "platform/fib/fib_dataset.h"

#include <set>

#include "platform/fib/character_sets.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr int kBlobSubtypeText = 1;

// Gives the number of decimal digits that fit the storage type whatever their values: 9999 fits 16
// bits, 99999 does not. The declared precision is not used, so a NUMERIC(5,2) held as SQL_LONG
// reports 9.
int PrecisionOf(int sqlType) {
  switch (sqlType) {
    case SQL_SHORT:
      return 4;
    case SQL_LONG:
      return 9;
    default:
      return 18;
  }
}

TFieldType IntegerFieldType(int sqlType) {
  switch (sqlType) {
    case SQL_SHORT:
      return ftSmallint;
    case SQL_LONG:
      return ftInteger;
    default:
      return ftLargeint;
  }
}

TFieldType FieldTypeOf(const TFIBXSQLVAR& column) {
  switch (column.SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_NULL:
      return ftString;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // A negative scale marks a NUMERIC or DECIMAL stored as an integer; scale 0 is a plain
      // integer.
      return column.Scale() < 0 ? ftBCD : IntegerFieldType(column.SQLType());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return ftFloat;
    case SQL_TIMESTAMP:
      return ftDateTime;
    case SQL_TYPE_DATE:
      return ftDate;
    case SQL_TYPE_TIME:
      return ftTime;
    case SQL_BLOB:
      return column.SQLSubtype() == kBlobSubtypeText ? ftMemo : ftBlob;
    case SQL_BOOLEAN:
      return ftBoolean;
    case SQL_ARRAY:
      return ftArray;
    default:
      return ftUnknown;
  }
}

}  // namespace

TFieldDef FieldDefOf(const TFIBXSQLVAR& column) {
  TFieldDef def;
  def.Name = column.Name();
  def.DataType = FieldTypeOf(column);
  def.Required = !column.IsNullable();
  // Fields count UTF-8 text by its characters and any other by its bytes:
  // a text of another multi-byte set takes up to its byte length.
  if (def.DataType == ftString)
    def.Size = IsUtf8CharacterSet(column.CharacterSetId()) ? column.CharacterLength() : column.Size();
  // For a BCD field, Size repeats the number of decimals: SQL_LONG with scale -2 gives Scale 2,
  // Size 2, Precision 9.
  if (def.DataType == ftBCD) {
    def.Scale = -column.Scale();
    def.Size = def.Scale;
    def.Precision = PrecisionOf(column.SQLType());
  }
  return def;
}

TpFIBDataSet::TpFIBDataSet() {
  // InternalFirst fetches the first row itself with Next; if executing had fetched it already, the
  // dataset would start at the second.
  query_.GoToFirstRecordOnExecute = false;
}

// Closing has to happen here, while query_ and the InternalClose override still exist; the base
// destructor can reach neither.
TpFIBDataSet::~TpFIBDataSet() { Close(); }

void TpFIBDataSet::SetSelectSQL(const std::string& sql) {
  Close();
  query_.SetSQL(sql);
}

void TpFIBDataSet::InternalOpen() {
  query_.ExecQuery();
  DefineFields();
}

std::vector<TFieldDef> QueryFieldDefs(const TFIBQuery& query) {
  std::vector<TFieldDef> defs;
  std::set<std::string> names;
  for (int i = 0; i < query.FieldCount(); ++i) {
    TFieldDef def = FieldDefOf(query.Fields(i));
    std::string name = def.Name;
    // Names are compared without regard to case, and suffixed names are entered as well: ID, ID_1,
    // id become ID, ID_1, id_2.
    for (int n = 1; !names.insert(UpperCase(name)).second; ++n) name = def.Name + "_" + IntToStr(n);
    def.Name = name;
    defs.push_back(def);
  }
  return defs;
}

void TpFIBDataSet::DefineFields() {
  FieldDefs().Clear();
  for (const TFieldDef& def : QueryFieldDefs(query_)) FieldDefs().Add(def);
}

void TpFIBDataSet::InternalClose() { query_.Close(); }

Variant TpFIBDataSet::GetFieldData(int index) const {
  const TFIBXSQLVAR& column = query_.Fields(index);
  if (column.IsNull()) return Variant::Null();
  // BCD data is the unscaled integer, so NUMERIC values stay exact.
  if (FieldTypeOf(column) == ftBCD)
    return Variant(static_cast<long long>(column.AsScaledInt()));
  return column.Value();
}

int TpFIBDataSet::GetRecNo() const { return query_.Eof() ? -1 : query_.RecordCount(); }

}  // namespace quaver
