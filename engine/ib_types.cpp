/*
 * Turns numeric type codes into SQL text by switch, table lookup and bit tests, without touching a
 * database. IBTypeToStr packs its arguments into a ColumnCodes and lets a helper per type family
 * build the text. A client API code first goes through SQLTypeToFieldType to become a field type
 * that IBTypeToStr understands. Unknown column codes give an empty string or 0 rather than an
 * error.
 */
#include "engine/ib_types.h"

#include <cstdlib>
#include <map>

#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Firebird 3 stores BOOLEAN columns as field type 23, SQL type 32764; the
// older InterBase codes (17, 590) stay as they were.
constexpr int32_t FirebirdBooleanField = 23;
constexpr int32_t FirebirdBooleanSql = 32764;

// The field order must match the braces in IBTypeToStr: nearly all are int32_t, so a swapped pair
// would still compile.
struct ColumnCodes {
  int32_t subType, fieldLength, scale, segmentLength, charLength, precision;
  bool withDetails;
};

// Scale is a negative power of ten, so -2 gives "2"; widening first keeps abs defined for the
// lowest int32_t.
std::string Decimals(const ColumnCodes& c) { return IntToStr(std::abs(static_cast<int64_t>(c.scale))); }

// "NUMERIC"/"DECIMAL" and "(precision,decimals)", defaultPrecision standing
// in for a precision the server did not record.
std::string ScaledType(const ColumnCodes& c, int defaultPrecision) {
  std::string text = c.subType == 2 ? "DECIMAL" : "NUMERIC";
  if (c.withDetails)
    text += "(" + IntToStr(c.precision > 0 ? c.precision : defaultPrecision) + "," + Decimals(c) + ")";
  return text;
}

// A negative scale alone makes the column NUMERIC: field type 8 with subtype 0, scale -2 and
// precision 0 gives "NUMERIC(9,2)" with details.
std::string IntegerType(const ColumnCodes& c, const char* plainName, int defaultPrecision) {
  if (c.scale < 0 || c.subType == 1 || c.subType == 2) return ScaledType(c, defaultPrecision);
  return plainName;
}

std::string Int64Type(const ColumnCodes& c) {
  const bool scaled = c.subType == 1 || c.subType == 2 || c.scale != 0;
  if (c.subType == 4 || c.subType == 5) {
    std::string text = c.subType == 4 ? "__NMONEY" : "__MONEY";
    // Subtypes 4 and 5 count as scaled only through a nonzero scale; with scale 0 the bare name is
    // returned.
    if (c.withDetails && scaled) text += "(" + Decimals(c) + ")";
    return text;
  }
  if (!scaled) return "BIGINT";
  return ScaledType(c, 18);
}

std::string CharType(const ColumnCodes& c, const char* name) {
  std::string text = name;
  if (c.withDetails) text += "(" + IntToStr(c.charLength > 0 ? c.charLength : c.fieldLength) + ")";
  return text;
}

std::string BlobType(const ColumnCodes& c) {
  std::string text = "BLOB";
  if (!c.withDetails) return text;
  text += " SUB_TYPE " + IntToStr(c.subType);
  if (c.segmentLength > 0) text += " SEGMENT SIZE " + IntToStr(c.segmentLength);
  return text;
}

}  // namespace

std::string IBTypeToStr(int32_t fieldType, int32_t subType, int32_t fieldLength, int32_t scale,
                        int32_t segmentLength, int32_t charLength, int32_t precision, int32_t dialect,
                        bool withDetails) {
  const ColumnCodes c{subType, fieldLength, scale, segmentLength, charLength, precision, withDetails};
  switch (fieldType) {
    case 7: return IntegerType(c, "SMALLINT", 4);
    case 8: return IntegerType(c, "INTEGER", 9);
    case 10: return "FLOAT";
    case 12: return "DATE";
    case 13: return "TIME";
    case 14: return CharType(c, "CHAR");
    case 16: return Int64Type(c);
    case 17:
    case FirebirdBooleanField: return "BOOLEAN";
    case 27: return scale < 0 ? ScaledType(c, 15) : "DOUBLE PRECISION";
    case 35: return dialect == 3 ? "TIMESTAMP" : "DATE";
    case 37: return CharType(c, "VARCHAR");
    case 40: return CharType(c, "CSTRING");
    case 255: return "ARRAY";
    case 261: return BlobType(c);
    default: return {};
  }
}

int32_t SQLTypeToFieldType(int32_t sqlType) {
  // Results 9 and 11 have no case in IBTypeToStr, which gives "" for them.
  static const std::map<int32_t, int32_t> table = {
      {448, 37}, {452, 14}, {480, 27}, {482, 10}, {496, 8},  {500, 7},  {510, 35}, {520, 261},
      {530, 11}, {540, 255}, {550, 9}, {560, 13}, {570, 12}, {580, 16}, {590, 17},
      {FirebirdBooleanSql, FirebirdBooleanField}};
  const auto found = table.find(sqlType);
  return found == table.end() ? 0 : found->second;
}

std::string IBTriggerTypeToStr(int32_t triggerType) {
  static constexpr std::array<const char*, 5> databaseTriggers = {
      "ON CONNECT", "ON DISCONNECT", "ON TRANSACTION START", "ON TRANSACTION COMMIT",
      "ON TRANSACTION ROLLBACK"};
  // The range check keeps the index inside the five texts; 8194 picks "ON TRANSACTION START".
  if (triggerType >= 8192 && triggerType <= 8196) return databaseTriggers[triggerType - 8192];
  // Three 2-bit action slots, lowest first: 1 INSERT, 2 UPDATE, 3 DELETE.
  const int64_t slots = (static_cast<int64_t>(triggerType) + 1) >> 1;
  // Flags drop repeated actions and fix their order whatever slot they came from; entry 0 collects
  // empty slots and is never printed. For 17, slots is 9 (binary 1001), which marks INSERT and
  // UPDATE, and the odd code gives "BEFORE INSERT OR UPDATE".
  bool present[4] = {};
  for (int slot = 0; slot < 3; ++slot) present[(slots >> (2 * slot)) & 3] = true;
  static constexpr std::array<const char*, 4> actions = {"", "INSERT", "UPDATE", "DELETE"};
  std::string text = (triggerType & 1) ? "BEFORE " : "AFTER ";
  const char* joiner = "";
  for (int action = 1; action <= 3; ++action) {
    if (!present[action]) continue;
    text += joiner;
    text += actions[action];
    joiner = " OR ";
  }
  return text;
}

}  // namespace quaver
