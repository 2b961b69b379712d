#include "platform/odbc/odbc_query.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/fib/sql_params.h"
#include "platform/odbc/odbc_database.h"
#include "platform/odbc/odbc_error.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/decimal_number.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Exact decimals beyond 18 digits do not fit the BCD field's integer.
constexpr SQLULEN kMaxBCDPrecision = 18;

TFieldType FieldTypeOf(SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_GUID: return ftString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return ftMemo;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return ftBlob;
    case SQL_TINYINT:
    case SQL_SMALLINT: return ftSmallint;
    // SQLite's driver describes its 64-bit integers as INTEGER.
    case SQL_INTEGER:
    case SQL_BIGINT: return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ftFloat;
    case SQL_NUMERIC:
    // Wider decimals come as their exact text.
    case SQL_DECIMAL:
      return std::max<SQLULEN>(precision, scale) <= kMaxBCDPrecision && scale >= 0 ? ftBCD : ftString;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_TYPE_TIMESTAMP: return ftDateTime;
    case SQL_BIT: return ftBoolean;
    default: return ftString;
  }
}

SQLULEN CursorAttribute(TODBCCursorType type) {
  switch (type) {
    case ctStatic: return SQL_CURSOR_STATIC;
    case ctKeySet: return SQL_CURSOR_KEYSET_DRIVEN;
    case ctDynamic: return SQL_CURSOR_DYNAMIC;
    default: return SQL_CURSOR_FORWARD_ONLY;
  }
}

// The decimals of a currency, written exactly.
std::string CurrencyText(int64_t unscaled, int scale) {
  const bool negative = unscaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(unscaled) : static_cast<uint64_t>(unscaled);
  std::string digits = std::to_string(magnitude);
  if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
  return (negative ? "-" : "") + digits;
}

// One bound value; its storage lives until the statement has run.
struct TBoundValue {
  SQLSMALLINT CType = SQL_C_CHAR;
  SQLSMALLINT SQLType = SQL_VARCHAR;
  SQLULEN ColumnSize = 0;
  SQLSMALLINT Digits = 0;
  SQLLEN Indicator = 0;
  std::string Bytes;
  union {
    SQLINTEGER Int;
    SQLBIGINT Int64;
    double Double;
    unsigned char Bit;
    SQL_DATE_STRUCT Date;
    SQL_TIME_STRUCT Time;
    SQL_TIMESTAMP_STRUCT Timestamp;
  } Fixed{};

  void* Data() {
    if (CType == SQL_C_CHAR || CType == SQL_C_BINARY) return Bytes.data();
    return &Fixed;
  }
};

constexpr int64_t TimeUnitsPerSecond = TimeUnitsPerDay / SecsPerDay;
constexpr SQLUINTEGER NanosecondsPerTimeUnit = 1000000000 / TimeUnitsPerSecond;

// Digits of a fraction of a second in time units: milliseconds keep their
// three, a finer fraction shows its fourth.
SQLSMALLINT FractionDigits(int fraction) { return fraction % 10 == 0 ? 3 : 4; }

std::string ClockText(int hour, int min, int sec, int fraction) {
  char text[24];
  const int digits = FractionDigits(fraction);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%0*d", hour, min, sec, digits,
                digits == 3 ? fraction / 10 : fraction);
  return text;
}

TBoundValue BindingOf(const Variant& value, TODBCParamKind kind) {
  TBoundValue bound;
  if (value.IsNull() || value.IsEmpty()) {
    bound.Indicator = SQL_NULL_DATA;
    bound.ColumnSize = 1;
    return bound;
  }
  if (kind == ptDate || kind == ptTime || kind == ptDateTime || value.IsDate()) {
    // Every step of the server's time, a ten-thousandth of a second, goes.
    const TDateTimeUnits split = DateTimeToUnits(value.AsDateTime());
    int year = 0, month = 0, day = 0;
    DecodeDate(split.Days, year, month, day);
    const int64_t seconds = split.Units / TimeUnitsPerSecond;
    const int hour = static_cast<int>(seconds / 3600), min = static_cast<int>(seconds / 60 % 60),
              sec = static_cast<int>(seconds % 60), fraction = static_cast<int>(split.Units % TimeUnitsPerSecond);
    if (kind == ptDate) {
      bound.CType = SQL_C_TYPE_DATE;
      bound.SQLType = SQL_TYPE_DATE;
      bound.ColumnSize = 10;
      bound.Fixed.Date = {static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                          static_cast<SQLUSMALLINT>(day)};
    } else if ((kind == ptTime && fraction != 0) || FractionDigits(fraction) == 4) {
      // The time structure has no fraction, and some drivers (SQLite's)
      // write a timestamp's in milliseconds: the text keeps it. Typed as a
      // time, some drivers (MariaDB's) refuse a fraction; as text, every
      // server converts it into the column's type.
      bound.CType = SQL_C_CHAR;
      bound.SQLType = SQL_VARCHAR;
      bound.Bytes = ClockText(hour, min, sec, fraction);
      if (kind != ptTime) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d ", year, month, day);
        bound.Bytes = date + bound.Bytes;
      }
      bound.ColumnSize = bound.Bytes.size();
      bound.Indicator = static_cast<SQLLEN>(bound.Bytes.size());
    } else if (kind == ptTime) {
      bound.CType = SQL_C_TYPE_TIME;
      bound.SQLType = SQL_TYPE_TIME;
      bound.ColumnSize = 8;
      bound.Fixed.Time = {static_cast<SQLUSMALLINT>(hour), static_cast<SQLUSMALLINT>(min),
                          static_cast<SQLUSMALLINT>(sec)};
    } else {
      bound.CType = SQL_C_TYPE_TIMESTAMP;
      bound.SQLType = SQL_TYPE_TIMESTAMP;
      bound.Digits = FractionDigits(fraction);
      bound.ColumnSize = 20 + bound.Digits;
      bound.Fixed.Timestamp = {static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                               static_cast<SQLUSMALLINT>(day),  static_cast<SQLUSMALLINT>(hour),
                               static_cast<SQLUSMALLINT>(min),  static_cast<SQLUSMALLINT>(sec),
                               static_cast<SQLUINTEGER>(fraction) * NanosecondsPerTimeUnit};
    }
    return bound;
  }
  // Text never holds a NUL byte: a value with one is bytes.
  if (kind == ptBlob || (value.IsString() && value.AsString().find('\0') != std::string::npos)) {
    bound.CType = SQL_C_BINARY;
    bound.SQLType = SQL_LONGVARBINARY;
    bound.Bytes = value.AsString();
    bound.Indicator = static_cast<SQLLEN>(bound.Bytes.size());
    bound.ColumnSize = std::max<SQLULEN>(1, bound.Bytes.size());
    return bound;
  }
  if (value.IsBoolean()) {
    bound.CType = SQL_C_BIT;
    bound.SQLType = SQL_BIT;
    bound.ColumnSize = 1;
    bound.Fixed.Bit = value.AsBoolean() ? 1 : 0;
  } else if (value.VarType() == varInt64 || value.VarType() == varLongWord) {
    bound.CType = SQL_C_SBIGINT;
    bound.SQLType = SQL_BIGINT;
    bound.ColumnSize = 19;
    bound.Fixed.Int64 = value.AsInt64();
  } else if (value.IsInteger()) {
    bound.CType = SQL_C_SLONG;
    bound.SQLType = SQL_INTEGER;
    bound.ColumnSize = 10;
    bound.Fixed.Int = value.AsInteger();
  } else if (value.IsFloat()) {
    bound.CType = SQL_C_DOUBLE;
    bound.SQLType = SQL_DOUBLE;
    bound.ColumnSize = 15;
    bound.Fixed.Double = value.AsDouble();
  } else if (value.IsCurrency()) {
    bound.SQLType = SQL_DECIMAL;
    bound.Bytes = CurrencyText(value.Unscaled(), value.Scale());
    bound.ColumnSize = std::max(19, value.Scale());  // a product may have more decimals
    bound.Digits = static_cast<SQLSMALLINT>(value.Scale());
  } else {
    bound.Bytes = value.AsString();
    bound.ColumnSize = std::max<SQLULEN>(1, bound.Bytes.size());
  }
  if (bound.CType == SQL_C_CHAR) bound.Indicator = static_cast<SQLLEN>(bound.Bytes.size());
  return bound;
}

// A column's whole value in pieces: text without its terminator, or bytes.
bool ReadLong(SQLHSTMT stmt, int column, SQLSMALLINT cType, std::string& out) {
  out.clear();
  char buffer[8192];
  const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN ret = CheckODBC(SQLGetData(stmt, static_cast<SQLUSMALLINT>(column + 1), cType, buffer,
                                               sizeof buffer, &length),
                                    SQL_HANDLE_STMT, stmt);
    if (ret == SQL_NO_DATA) return true;
    if (length == SQL_NULL_DATA) return false;
    const size_t room = sizeof buffer - terminator;
    const size_t got = length == SQL_NO_TOTAL || static_cast<size_t>(length) > room ? room : static_cast<size_t>(length);
    out.append(buffer, got);
    if (ret == SQL_SUCCESS) return true;
  }
}

template <class T>
bool ReadFixed(SQLHSTMT stmt, int column, SQLSMALLINT cType, T& value) {
  SQLLEN length = 0;
  CheckODBC(SQLGetData(stmt, static_cast<SQLUSMALLINT>(column + 1), cType, &value, sizeof value, &length),
            SQL_HANDLE_STMT, stmt);
  return length != SQL_NULL_DATA;
}

// The fraction is in time units (ten-thousandths of a second).
TDateTime CheckedDateTime(int year, int month, int day, int hour, int min, int sec, int fraction) {
  TDateTime value = 0;
  if (!TryEncodeDateTime(year, month, day, hour, min, sec, 0, value))
    throw EODBCError("The driver returned an invalid date or time");
  // Before day 0 the time counts away from zero.
  const double time = static_cast<double>(fraction) / static_cast<double>(TimeUnitsPerDay);
  return value < 0 ? value - time : value + time;
}

// Up to `most` decimal digits at `at`, moved past them; -1 when none.
int ReadNumber(const char*& at, int most) {
  int value = -1;
  for (int n = 0; n < most && std::isdigit(static_cast<unsigned char>(*at)); ++n, ++at)
    value = (value < 0 ? 0 : value * 10) + (*at - '0');
  return value;
}

bool Skip(const char*& at, char c) {
  if (*at != c) return false;
  ++at;
  return true;
}

// "hh:mm:ss" with any fraction, cut to time units.
bool ReadClock(const char*& at, int& hour, int& min, int& sec, int& fraction) {
  hour = ReadNumber(at, 2);
  if (!Skip(at, ':')) return false;
  min = ReadNumber(at, 2);
  if (!Skip(at, ':')) return false;
  sec = ReadNumber(at, 2);
  fraction = 0;
  if (Skip(at, '.'))
    for (int64_t scale = TimeUnitsPerSecond / 10; std::isdigit(static_cast<unsigned char>(*at)); scale /= 10, ++at)
      fraction += static_cast<int>((*at - '0') * scale);
  return hour >= 0 && min >= 0 && sec >= 0;
}

// A zone after the time is the driver's to keep; anything else (an era, a
// second time) is not a value we read.
bool AtEnd(const char* at) { return *at == '\0' || *at == '+' || *at == '-'; }

// A time as drivers write it: "hh:mm:ss" with any fraction, after a date
// where the driver gives one.
TDateTime TimeOfText(const std::string& text) {
  const std::string value = Trim(text);
  const size_t blank = value.find(' ');
  const char* at = value.c_str() + (blank == std::string::npos ? 0 : blank + 1);
  int hour = -1, min = -1, sec = -1, fraction = 0;
  if (!ReadClock(at, hour, min, sec, fraction) || !AtEnd(at)) hour = -1;
  return CheckedDateTime(1899, 12, 30, hour, min, sec, fraction);
}

// A date as drivers write it, "yyyy-mm-dd" with any time after a blank or
// "T"; the time is dropped where only the date is read. The text shows what
// the driver's date record hides: a driver that cannot fit a value in the
// record (a year past 9999) fills in today's date there.
TDateTime DateTimeOfText(const std::string& text, bool withTime) {
  const std::string value = Trim(text);
  const char* at = value.c_str();
  int year = ReadNumber(at, 9), month = -1, day = -1, hour = 0, min = 0, sec = 0, fraction = 0;
  bool valid = Skip(at, '-') && (month = ReadNumber(at, 2), Skip(at, '-')) && (day = ReadNumber(at, 2)) >= 0;
  if (valid && (*at == ' ' || *at == 'T')) valid = ReadClock(++at, hour, min, sec, fraction);
  if (!valid || !AtEnd(at)) year = -1;
  if (!withTime) hour = min = sec = fraction = 0;
  return CheckedDateTime(year, month, day, hour, min, sec, fraction);
}

// An unsigned 64-bit value past the signed range goes on as its digits: a
// target that cannot hold them refuses them.
Variant ReadUnsigned(SQLHSTMT stmt, int column) {
  SQLUBIGINT value = 0;
  if (!ReadFixed(stmt, column, SQL_C_UBIGINT, value)) return Variant::Null();
  if (value > static_cast<SQLUBIGINT>(INT64_MAX)) return Variant(std::to_string(value));
  return Variant(static_cast<int64_t>(value));
}

}  // namespace

TODBCQuery::~TODBCQuery() {
  Close();
  FreeStatement();
  if (database_) database_->DetachQuery(this);
}

void TODBCQuery::SetDatabase(TODBCDatabase* database) {
  if (database == database_) return;
  Close();
  FreeStatement();
  if (database_) database_->DetachQuery(this);
  database_ = database;
  if (database_) database_->AttachQuery(this);
}

void TODBCQuery::DatabaseClosing() {
  Close();
  FreeStatement();
}

void TODBCQuery::SetSQL(const std::string& sql) {
  Close();
  sql_ = sql;
  ParseParams();
}

void TODBCQuery::SetParamCheck(bool paramCheck) {
  paramCheck_ = paramCheck;
  ParseParams();
}

void TODBCQuery::ParseParams() {
  params_.clear();
  marks_.clear();
  if (!paramCheck_) {
    sentSQL_ = sql_;
    return;
  }
  const TParsedSQL parsed = ParseSQLParams(sql_);
  sentSQL_ = parsed.SQL;
  for (const TSQLParamMark& mark : parsed.Marks) {
    int index = mark.Name.empty() ? -1 : ParamIndex(mark.Name);
    if (index < 0) {
      index = ParamCount();
      params_.push_back({mark.Name, Variant::Null(), ptValue});
    }
    marks_.push_back(index);
  }
}

const std::string& TODBCQuery::ParamName(int index) const {
  if (index < 0 || index >= ParamCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return params_[static_cast<size_t>(index)].Name;
}

int TODBCQuery::ParamIndex(const std::string& name) const {
  for (int i = 0; i < ParamCount(); ++i)
    if (SameText(params_[static_cast<size_t>(i)].Name, name)) return i;
  return -1;
}

void TODBCQuery::SetParamValue(int index, const Variant& value, TODBCParamKind kind) {
  ParamName(index);  // checks the index
  params_[static_cast<size_t>(index)].Value = value;
  params_[static_cast<size_t>(index)].Kind = kind;
}

void TODBCQuery::FreeStatement() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(stmt_));
  stmt_ = nullptr;
}

void TODBCQuery::Execute() {
  if (!database_) throw EODBCError("Database not assigned");
  database_->CheckConnected();
  FreeStatement();
  SQLHDBC dbc = static_cast<SQLHDBC>(database_->Handle());
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  CheckODBC(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc);
  stmt_ = stmt;
  SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(database_->QueryTimeout)), 0);
  // The driver may give another cursor than asked: the rows are kept anyway.
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                 reinterpret_cast<SQLPOINTER>(UniDirectional ? SQL_CURSOR_FORWARD_ONLY : CursorAttribute(CursorType)), 0);
  std::vector<TBoundValue> bound;
  bound.reserve(marks_.size());
  for (size_t i = 0; i < marks_.size(); ++i) {
    const TParam& param = params_[static_cast<size_t>(marks_[i])];
    TBoundValue& value = bound.emplace_back(BindingOf(param.Value, param.Kind));
    CheckODBC(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, value.CType, value.SQLType,
                               value.ColumnSize, value.Digits, value.Data(),
                               static_cast<SQLLEN>(value.Bytes.size()), &value.Indicator),
              SQL_HANDLE_STMT, stmt);
  }
  CheckODBC(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sentSQL_.c_str())),
                          static_cast<SQLINTEGER>(sentSQL_.size())),
            SQL_HANDLE_STMT, stmt);
  SQLLEN count = 0;
  rowsAffected_ = SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count > 0 ? count : 0;
}

namespace {

// The driver's name of a result column's type; empty when it names none.
std::string TypeName(SQLHSTMT stmt, SQLSMALLINT column) {
  SQLCHAR name[128] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(column), SQL_DESC_TYPE_NAME, name, sizeof name,
                                     &length, nullptr)))
    return {};
  return reinterpret_cast<const char*>(name);
}

}  // namespace

void TODBCQuery::DescribeFields() {
  FieldDefs().Clear();
  columns_.clear();
  SQLHSTMT stmt = static_cast<SQLHSTMT>(stmt_);
  SQLSMALLINT columns = 0;
  CheckODBC(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt);
  for (SQLSMALLINT i = 1; i <= columns; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    CheckODBC(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength, &sqlType, &size,
                             &digits, &nullable),
              SQL_HANDLE_STMT, stmt);
    TFieldDef def = ODBCFieldDef(reinterpret_cast<const char*>(name), sqlType, size, digits, TypeName(stmt, i));
    def.Required = nullable == SQL_NO_NULLS;
    FieldDefs().Add(def);
    // A driver that cannot tell has signed columns.
    SQLLEN isUnsigned = SQL_FALSE;
    if (!SQL_SUCCEEDED(SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_UNSIGNED, nullptr, 0, nullptr,
                                       &isUnsigned)))
      isUnsigned = SQL_FALSE;
    columns_.push_back({sqlType, isUnsigned == SQL_TRUE});
  }
}

TFieldDef ODBCFieldDef(const std::string& name, int16_t sqlType, uint64_t size, int16_t digits,
                       const std::string& typeName) {
  TFieldDef def;
  def.Name = name;
  def.DataType = FieldTypeOf(sqlType, size, digits);
  if (def.DataType == ftString) {
    // A decimal's text has room for its sign and point, and for a zero
    // before the point where the scale passes the precision; so has a
    // decimal that a driver gives as text of its digits (SQLite's does).
    const bool decimal = sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL || SameText(typeName, "DECIMAL") ||
                         SameText(typeName, "NUMERIC");
    const uint64_t width = decimal ? std::max<uint64_t>(size, std::max(digits, int16_t{0}) + 1) + 2 : size;
    def.Size = static_cast<int>(std::min<uint64_t>(size == 0 ? 255 : width, 65535));
  }
  if (def.DataType == ftBCD) {
    def.Precision = static_cast<int>(size);
    def.Scale = digits;
    def.Size = digits;
  }
  return def;
}

void TODBCQuery::InternalOpen() {
  rows_.clear();
  driverDone_ = false;
  read_ = 0;
  current_ = -1;
  Execute();
  DescribeFields();
  if (FieldDefs().Count() == 0) driverDone_ = true;
}

void TODBCQuery::InternalClose() {
  rows_.clear();
  current_ = -1;
  if (stmt_) SQLCloseCursor(static_cast<SQLHSTMT>(stmt_));
}

Variant TODBCQuery::ReadColumn(int column, const TFieldDef& def) const {
  SQLHSTMT stmt = static_cast<SQLHSTMT>(stmt_);
  switch (def.DataType) {
    // Integers are read in 64 bits whatever the driver describes: a 32-bit
    // buffer may get the value cut without a word.
    case ftSmallint: {
      SQLBIGINT value = 0;
      if (!ReadFixed(stmt, column, SQL_C_SBIGINT, value)) return Variant::Null();
      if (value < INT32_MIN || value > INT32_MAX) return Variant(static_cast<int64_t>(value));
      return Variant(static_cast<int32_t>(value));
    }
    case ftLargeint: {
      if (columns_[static_cast<size_t>(column)].Unsigned) return ReadUnsigned(stmt, column);
      SQLBIGINT value = 0;
      return ReadFixed(stmt, column, SQL_C_SBIGINT, value) ? Variant(static_cast<int64_t>(value)) : Variant::Null();
    }
    case ftFloat: {
      // Single precision read as such: through a double, the driver's
      // shortest text of it would be read back as another value.
      if (columns_[static_cast<size_t>(column)].SQLType == SQL_REAL) {
        float value = 0;
        return ReadFixed(stmt, column, SQL_C_FLOAT, value) ? Variant(static_cast<double>(value)) : Variant::Null();
      }
      double value = 0;
      return ReadFixed(stmt, column, SQL_C_DOUBLE, value) ? Variant(value) : Variant::Null();
    }
    case ftBoolean: {
      unsigned char value = 0;
      return ReadFixed(stmt, column, SQL_C_BIT, value) ? Variant(value != 0) : Variant::Null();
    }
    case ftDate:
    case ftDateTime: {
      std::string text;
      if (!ReadLong(stmt, column, SQL_C_CHAR, text)) return Variant::Null();
      return Variant::FromDateTime(DateTimeOfText(text, def.DataType == ftDateTime));
    }
    case ftTime: {
      // The time structure has no fraction: the text keeps it.
      std::string text;
      return ReadLong(stmt, column, SQL_C_CHAR, text) ? Variant::FromDateTime(TimeOfText(text)) : Variant::Null();
    }
    case ftBCD: {
      std::string text;
      if (!ReadLong(stmt, column, SQL_C_CHAR, text)) return Variant::Null();
      DecimalNumber number;
      int64_t scaled = 0;
      if (!ParseDecimal(Trim(text), '.', number) || !DecimalToScaled(number, def.Scale, scaled))
        throw EODBCError("Invalid value for field '" + def.Name + "': " + text);
      return Variant(scaled);
    }
    case ftBlob: {
      std::string bytes;
      return ReadLong(stmt, column, SQL_C_BINARY, bytes) ? Variant(std::move(bytes)) : Variant::Null();
    }
    default: {
      std::string text;
      return ReadLong(stmt, column, SQL_C_CHAR, text) ? Variant(std::move(text)) : Variant::Null();
    }
  }
}

bool TODBCQuery::FetchRow(std::vector<Variant>& row) const {
  if (driverDone_ || !stmt_) return false;
  SQLHSTMT stmt = static_cast<SQLHSTMT>(stmt_);
  if (CheckODBC(SQLFetch(stmt), SQL_HANDLE_STMT, stmt) == SQL_NO_DATA) {
    driverDone_ = true;
    return false;
  }
  row.clear();
  for (int i = 0; i < FieldDefs().Count(); ++i) row.push_back(ReadColumn(i, FieldDefs()[i]));
  ++read_;
  return true;
}

bool TODBCQuery::InternalFirst() {
  if (!UniDirectional && !rows_.empty()) {
    current_ = 0;
    return true;
  }
  rows_.clear();
  std::vector<Variant> row;
  if (!FetchRow(row)) return false;
  rows_.push_back(std::move(row));
  current_ = 0;
  return true;
}

bool TODBCQuery::InternalNext() {
  if (!UniDirectional && current_ + 1 < static_cast<int>(rows_.size())) {
    ++current_;
    return true;
  }
  std::vector<Variant> row;
  if (!FetchRow(row)) return false;
  if (UniDirectional) {
    rows_.assign(1, std::move(row));
    current_ = 0;
  } else {
    rows_.push_back(std::move(row));
    ++current_;
  }
  return true;
}

bool TODBCQuery::InternalPrior() {
  if (current_ <= 0) return false;
  --current_;
  return true;
}

bool TODBCQuery::InternalLast() {
  std::vector<Variant> row;
  while (FetchRow(row)) rows_.push_back(row);
  current_ = static_cast<int>(rows_.size()) - 1;
  return current_ >= 0;
}

Variant TODBCQuery::GetFieldData(int index) const {
  if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return Variant::Null();
  return rows_[static_cast<size_t>(current_)][static_cast<size_t>(index)];
}

int TODBCQuery::GetRecNo() const {
  if (current_ < 0) return -1;
  return UniDirectional ? read_ : current_ + 1;
}

// A forward-only query knows the rows read so far; a bidirectional one
// reads the rest to count them all.
int TODBCQuery::GetRecordCount() const {
  if (!UniDirectional) {
    std::vector<Variant> row;
    while (FetchRow(row)) rows_.push_back(row);
    return static_cast<int>(rows_.size());
  }
  return read_;
}

}  // namespace quaver
