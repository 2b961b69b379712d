// The ODBC layer against the SQLite ODBC driver: connection strings, values
// bound by type and read back by type, cursors, statements without a
// result set and the driver's errors. The SQLite file is read afterwards
// with the sqlite3 tool.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "platform/odbc/odbc_database.h"
#include "platform/odbc/odbc_error.h"
#include "platform/odbc/odbc_query.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

// Each case joins its lines with semicolons. A value holding a semicolon or a brace goes in braces
// with its closing brace doubled, so {x}y becomes {{x}}y}, while a blank alone needs none. The
// blanks around a name are cut, a line without an equals sign gets an empty value, and a line
// without a name is dropped.
TEST(ODBCConnectionStringTest, ValuesThatCouldAddItemsGoInBraces) {
  const struct {
    std::vector<std::string> lines;
    std::string expected;
  } cases[] = {
      {{"DSN=src", "UID=me"}, "DSN=src;UID=me"},
      {{"DSN=src", "PWD=a;DSN=other"}, "DSN=src;PWD={a;DSN=other}"},
      {{"PWD={x}y"}, "PWD={{x}}y}"},
      {{" Database =/tmp/a b.db", "Flag"}, "Database=/tmp/a b.db;Flag="},
      {{"", "=orphan"}, ""},
  };
  for (const auto& c : cases) {
    TStringList params;
    for (const auto& line : c.lines) params.Add(line);
    EXPECT_EQ(ODBCConnectionString(params), c.expected) << c.lines.front();
  }
  // Braces protect values only. A semicolon in the name part would start a new item, so the call
  // throws and no string is built.
  TStringList bad;
  bad.Add("D;SN=x");
  EXPECT_THROW(ODBCConnectionString(bad), EODBCError);
}

// Each test gets its own source and a database that stays closed until Connect. Source is declared
// before Database and so is destroyed after it: the connection ends while its source still exists.
class ODBCQueryTest : public ::testing::Test {
 protected:
  // The text becomes one line of Params, so it must be a single name=value item; further items
  // need lines of their own.
  void Connect(const std::string& line = {}) {
    Database.Params.Add(line.empty() ? Source.DSNString() : line);
    Database.Open();
  }
  // Parameter checking is off, so colons in the SQL, as in '07:08:09', are not taken for parameter
  // names. Open also executes statements that give no rows, and the local query is gone before the
  // next statement runs.
  void Run(const std::string& sql) {
    TODBCQuery query;
    query.SetDatabase(&Database);
    query.SetParamCheck(false);
    query.SetSQL(sql);
    query.Open();
  }
  // Runs "INSERT INTO T VALUES (:N, :V)" with the number and the value.
  void InsertRow(int n, const Variant& value, TODBCParamKind kind = ptValue) {
    // Parameters are numbered from 0 in the order they appear: 0 is :N and 1 is :V. The kind
    // matters where the value alone does not tell, as with a date, a time and a timestamp, which
    // are all date-time Variants.
    TODBCQuery insert;
    insert.SetDatabase(&Database);
    insert.SetSQL("INSERT INTO T VALUES (:N, :V)");
    insert.SetParamValue(0, Variant(n));
    insert.SetParamValue(1, value, kind);
    insert.Open();
  }
  void OpenSelect(TODBCQuery& select, const std::string& sql) {
    select.SetDatabase(&Database);
    select.SetSQL(sql);
    select.Open();
  }

  TSQLiteODBCSource Source;
  TODBCDatabase Database;
};

TEST_F(ODBCQueryTest, ConnectsByDataSourceNameAndByDriver) {
  for (const std::string& line : {Source.DSNString(), Source.DriverString()}) {
    TODBCDatabase database;
    // Params takes one item a line, so the string is split at its semicolons. Left whole, the text
    // after the first equals sign would count as one value and be put in braces.
    database.Params.SetText(StringReplace(line, ";", "\n", {.ReplaceAll = true}));
    database.Open();
    EXPECT_TRUE(database.Connected()) << line;
    database.Close();
    EXPECT_FALSE(database.Connected());
  }
}

TEST_F(ODBCQueryTest, ConnectFailuresCarryTheDriverStateNeverTheConnectionString) {
  const struct {
    std::string params;
    std::string state;
  } cases[] = {
      {"DSN=NO_SUCH_SOURCE\nUID=me\nPWD=s3cret", "IM002"},
      {"Driver=NO_SUCH_DRIVER\nPWD=s3cret", "01000"},
  };
  for (const auto& c : cases) {
    TODBCDatabase database;
    database.Params.SetText(c.params);
    try {
      database.Open();
      FAIL() << c.params;
    } catch (const EODBCError& e) {
      EXPECT_FALSE(e.SQLState().empty()) << c.params;
      // The error text may quote the driver, but the password given in Params must not turn up in
      // it.
      EXPECT_EQ(std::string(e.Message()).find("s3cret"), std::string::npos) << e.Message();
    }
    // A failed Open leaves the database closed, not half connected.
    EXPECT_FALSE(database.Connected());
  }
}

TEST_F(ODBCQueryTest, ValuesAreBoundAndReadBackByType) {
  Connect();
  Run("CREATE TABLE T (ID INTEGER, NAME VARCHAR(40), AMOUNT DOUBLE, PRICE NUMERIC(18,4), D DATE, "
      "TS TIMESTAMP, BIG BIGINT, FLAG BIT, NOTE TEXT, PIC BLOB)");
  TODBCQuery insert;
  insert.SetDatabase(&Database);
  insert.SetSQL("INSERT INTO T VALUES (:ID, :NAME, :AMOUNT, :PRICE, :D, :TS, :BIG, :FLAG, ':x', :PIC)");
  // Ten columns but nine parameters: ':x' is inside a quoted literal and stays text, which the
  // NOTE column shows below.
  ASSERT_EQ(insert.ParamCount(), 9);
  const TDateTime ts = EncodeDateTime(2026, 12, 13, 4, 5, 6, 789);
  // Currency counts ten-thousandths, so 123456789 is 12345.6789. The BIGINT value is 2^53 + 1,
  // which no double can hold: a detour through floating point would change its last digit.
  const Variant values[] = {Variant(1), Variant("O'Brien"), Variant(2.5), Variant(Currency{123456789}),
                            Variant::FromDateTime(EncodeDate(2026, 2, 28)), Variant::FromDateTime(ts),
                            Variant(int64_t{9007199254740993}), Variant(true)};
  // Values 4 and 5 are both date-time Variants, and only the kind makes one a DATE and the other a
  // TIMESTAMP.
  for (int i = 0; i < 8; ++i) insert.SetParamValue(i, values[i], i == 4 ? ptDate : i == 5 ? ptDateTime : ptValue);
  // The length is given because the bytes include a NUL, where a plain C string would end.
  insert.SetParamValue(8, Variant(std::string("\x01\x00\xff", 3)), ptBlob);
  insert.Open();
  EXPECT_EQ(insert.RowsAffected(), 1);
  // The same statement runs again with new values: all nine are set to null, then the ID to 2.
  // Close comes before Open so that Open executes it anew.
  for (int i = 0; i < 9; ++i) insert.SetParamValue(i, Variant::Null());
  insert.SetParamValue(0, Variant(2));
  insert.Close();
  insert.Open();

  // The tool prints NULL as nothing, so the second row has seven empty columns between its ID and
  // the literal :x.
  EXPECT_EQ(Source.Sqlite("SELECT ID, NAME, AMOUNT, PRICE, D, TS, BIG, FLAG, NOTE, hex(PIC) FROM T ORDER BY ID"),
            "1|O'Brien|2.5|12345.6789|2026-02-28|2026-12-13 04:05:06.789|9007199254740993|1|:x|0100FF\n"
            "2||||||||:x|\n");

  TODBCQuery select;
  select.SetDatabase(&Database);
  select.SetSQL("SELECT ID, NAME, AMOUNT, PRICE, D, TS, BIG, FLAG, NOTE, PIC FROM T ORDER BY ID");
  select.Open();
  // The SQLite driver describes NUMERIC columns as DOUBLE.
  const TFieldType types[] = {ftLargeint, ftString, ftFloat, ftFloat, ftDate, ftDateTime, ftLargeint, ftBoolean,
                              ftMemo, ftBlob};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(select.Fields()[i].DataType(), types[i]) << i;
  EXPECT_EQ(select.Fields()[1].Size(), 40);
  EXPECT_EQ(select.FieldByName("NAME").AsString(), "O'Brien");
  EXPECT_EQ(select.FieldByName("AMOUNT").AsFloat(), 2.5);
  EXPECT_EQ(select.FieldByName("PRICE").AsFloat(), 12345.6789);
  EXPECT_EQ(select.FieldByName("D").AsDateTime(), EncodeDate(2026, 2, 28));
  // The tolerance of 1e-9 days is about 0.09 milliseconds, so a wrong millisecond still fails.
  EXPECT_NEAR(select.FieldByName("TS").AsDateTime(), ts, 1e-9);
  EXPECT_EQ(select.FieldByName("BIG").AsLargeInt(), 9007199254740993);
  EXPECT_TRUE(select.FieldByName("FLAG").AsBoolean());
  EXPECT_EQ(select.FieldByName("PIC").Value().AsString(), std::string("\x01\x00\xff", 3));
  select.Next();
  EXPECT_TRUE(select.FieldByName("NAME").IsNull());
  EXPECT_TRUE(select.FieldByName("PRICE").IsNull());
  EXPECT_TRUE(select.FieldByName("TS").IsNull());
  select.Next();
  EXPECT_TRUE(select.Eof());
}

// SQLite's driver describes its 64-bit INTEGER as SQL_INTEGER and cuts it
// to 32 bits without a word when asked for that.
TEST_F(ODBCQueryTest, IntegersKeepEverySixtyFourBitValueBothWays) {
  // The values sit on both sides of the 32-bit limits and at the ends of the 64-bit range. 2^53 +
  // 1 would be rounded by a double.
  const int64_t values[] = {INT32_MAX, int64_t{INT32_MAX} + 1, INT32_MIN, int64_t{INT32_MIN} - 1,
                            (int64_t{1} << 53) + 1, INT64_MAX, INT64_MIN, 1700000000000};
  Connect();
  Run("CREATE TABLE T (N INTEGER, I INTEGER)");
  std::string expected;
  for (int n = 0; n < static_cast<int>(std::size(values)); ++n) {
    InsertRow(n, Variant(values[n]));
    expected += "integer|" + std::to_string(values[n]) + "\n";
  }
  // typeof shows that the number was stored as an integer; a value bound as text or as a double
  // could print much the same.
  EXPECT_EQ(Source.Sqlite("SELECT typeof(I), I FROM T ORDER BY N"), expected);

  TODBCQuery select;
  // The second column is an expression, so no declared column type stands behind it. It must still
  // be read as 64 bits, and it holds INT64_MAX in every row.
  OpenSelect(select, "SELECT I, MAX(I) OVER () AS M FROM T ORDER BY N");
  EXPECT_EQ(select.Fields()[0].DataType(), ftLargeint);
  EXPECT_EQ(select.Fields()[1].DataType(), ftLargeint);
  for (const int64_t value : values) {
    EXPECT_EQ(select.Fields()[0].AsLargeInt(), value);
    EXPECT_EQ(select.Fields()[0].Value().AsInt64(), value);
    EXPECT_EQ(select.Fields()[1].AsLargeInt(), INT64_MAX);
    select.Next();
  }
  EXPECT_TRUE(select.Eof());
}

// Bytes go as bytes and come back whole; text stays text.
TEST_F(ODBCQueryTest, BinaryValuesAreStoredAsBlobsAndTextAsText) {
  // All 256 byte values, among them NUL and bytes that form no valid UTF-8.
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  Connect();
  Run("CREATE TABLE T (N INTEGER, B BLOB)");
  const struct {
    Variant value;
    TODBCParamKind kind;
    std::string stored;
  } cases[] = {
      {Variant(bytes), ptBlob, "blob|256"},
      {Variant(bytes), ptValue, "blob|256"},  // a NUL byte is never text
      {Variant(std::string("\0z", 2)), ptValue, "blob|2"},
      {Variant("text"), ptValue, "text|4"},
  };
  for (int n = 0; n < static_cast<int>(std::size(cases)); ++n) {
    InsertRow(n, cases[n].value, cases[n].kind);
    EXPECT_EQ(Source.Sqlite("SELECT typeof(B), length(B) FROM T WHERE N = " + std::to_string(n)), cases[n].stored + "\n")
        << n;
  }
  // SQLite never finds a blob equal to a text, so a count of 2 shows that rows 0 and 1 hold the
  // same blob, whichever kind they were bound with.
  EXPECT_EQ(Source.Sqlite("SELECT count(*) FROM T WHERE B = (SELECT B FROM T WHERE N = 0)"), "2\n");

  TODBCQuery select;
  OpenSelect(select, "SELECT B FROM T ORDER BY N");
  EXPECT_EQ(select.Fields()[0].DataType(), ftBlob);
  EXPECT_EQ(select.Fields()[0].Value().AsString(), bytes);
}

// The time structure has no fraction: a time with one goes and comes as text.
TEST_F(ODBCQueryTest, TimesKeepTheirMilliseconds) {
  Connect();
  Run("CREATE TABLE T (N INTEGER, TM TIME)");
  const TDateTime times[] = {EncodeTime(23, 59, 59, 999), EncodeTime(0, 0, 0, 1), EncodeTime(12, 34, 56, 0)};
  for (int n = 0; n < 3; ++n) InsertRow(n, Variant::FromDateTime(times[n]), ptTime);
  // Row 3 has a date in front and six fraction digits: it is read as 07:08:09.123, without the
  // date. Row 4 has an hour that no time of day has.
  Run("INSERT INTO T VALUES (3, '1899-12-30 07:08:09.123456'), (4, '25:00:00')");
  EXPECT_EQ(Source.Sqlite("SELECT TM FROM T WHERE N < 3 ORDER BY N"), "23:59:59.999\n00:00:00.001\n12:34:56\n");

  TODBCQuery select;
  OpenSelect(select, "SELECT TM FROM T ORDER BY N");
  EXPECT_EQ(select.Fields()[0].DataType(), ftTime);
  const TDateTime read[] = {times[0], times[1], times[2], EncodeTime(7, 8, 9, 123)};
  for (int n = 0; n < 4; ++n) {
    if (n > 0) select.Next();
    // Times are doubles, fractions of a day, so they are compared as text to the millisecond and
    // not bit by bit.
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", select.Fields()[0].AsDateTime()), FormatDateTime("hh:nn:ss.zzz", read[n]));
  }
  // The row is converted as it is fetched, so the error comes from Next and not from a later look
  // at the field.
  EXPECT_THROW(select.Next(), EODBCError);  // 25:00:00
}

// The SQLite driver writes the timestamp structure in milliseconds: a
// fourth digit goes as text, as a time's fraction does.
TEST_F(ODBCQueryTest, TimestampsKeepTheirFourFractionDigits) {
  Connect();
  Run("CREATE TABLE T (N INTEGER, TS TIMESTAMP)");
  const TDateTime day = EncodeDate(2024, 1, 5);
  // 37231234 ten-thousandths of a second are 3723.1234 seconds, which is 01:02:03.1234.
  InsertRow(0, Variant::FromDateTime(day + 37231234 / static_cast<double>(TimeUnitsPerDay)), ptDateTime);
  InsertRow(1, Variant::FromDateTime(day + EncodeTime(10, 0, 0, 123)), ptDateTime);
  // Before day 0 the time is subtracted.
  InsertRow(2, Variant::FromDateTime(EncodeDate(1890, 3, 4) - 9999 / static_cast<double>(TimeUnitsPerDay)),
            ptDateTime);
  EXPECT_EQ(Source.Sqlite("SELECT TS FROM T ORDER BY N"),
            "2024-01-05 01:02:03.1234\n2024-01-05 10:00:00.123\n1890-03-04 00:00:00.9999\n");
}

// Decimals past 18 digits are text fields of their exact digits; the
// SQLite driver gives no such column, so the typing is checked alone.
TEST(ODBCFieldDefTest, IntegersAreSixtyFourBitAndWideDecimalsText) {
  // For ftBCD the field size is the scale. For decimals kept as text it is the precision plus two,
  // enough for a sign and a point: 30 digits give 32. A negative scale also leads to text. The
  // type name must match as a whole but in any case, so "DECIMALS" stays a plain string of 10.
  const struct {
    int16_t sqlType;
    uint64_t size;
    int16_t digits;
    TFieldType type;
    int fieldSize;
    const char* typeName = "";
  } cases[] = {
      {SQL_INTEGER, 10, 0, ftLargeint, 0},  {SQL_BIGINT, 19, 0, ftLargeint, 0},
      {SQL_SMALLINT, 5, 0, ftSmallint, 0},  {SQL_NUMERIC, 18, 4, ftBCD, 4},
      {SQL_DECIMAL, 9, 2, ftBCD, 2},        {SQL_NUMERIC, 30, 10, ftString, 32},
      {SQL_DECIMAL, 38, 0, ftString, 40},   {SQL_NUMERIC, 10, -2, ftString, 12},
      {SQL_TYPE_TIME, 8, 0, ftTime, 0},     {SQL_VARCHAR, 40, 0, ftString, 40},
      // Decimals given as text of their digits (SQLite's driver).
      {SQL_VARCHAR, 10, 0, ftString, 12, "DECIMAL"}, {SQL_VARCHAR, 18, 0, ftString, 20, "decimal"},
      {SQL_VARCHAR, 5, 0, ftString, 7, "Numeric"},   {SQL_VARCHAR, 10, 0, ftString, 10, "DECIMALS"},
  };
  for (const auto& c : cases) {
    const TFieldDef def = ODBCFieldDef("F", c.sqlType, c.size, c.digits, c.typeName);
    EXPECT_EQ(def.DataType, c.type) << c.sqlType << " " << c.size;
    EXPECT_EQ(def.Size, c.fieldSize) << c.sqlType << " " << c.size;
  }
}

TEST_F(ODBCQueryTest, ARepeatedNameIsBoundAtEachMarkAndUncheckedTextGoesAsWritten) {
  Connect();
  Run("CREATE TABLE T (A INTEGER, B INTEGER, C VARCHAR(10))");
  TODBCQuery query;
  query.SetDatabase(&Database);
  // :N and :n are one parameter, since names ignore case, and its value 7 goes to both A and B.
  // The names in the comments and in the quoted literal are not counted.
  query.SetSQL("INSERT INTO T VALUES (:N, :n /* :comment */, ':N') -- :line");
  ASSERT_EQ(query.ParamCount(), 1);
  query.SetParamValue(0, Variant(7));
  query.Open();
  // Checking is switched off before the new text is set, so :kept never becomes a parameter.
  query.SetParamCheck(false);
  query.SetSQL("UPDATE T SET C = ':kept' WHERE A = 7");
  EXPECT_EQ(query.ParamCount(), 0);
  query.Open();
  EXPECT_EQ(query.RowsAffected(), 1);
  EXPECT_EQ(Source.Sqlite("SELECT * FROM T"), "7|7|:kept\n");
}

TEST_F(ODBCQueryTest, ABidirectionalQueryScrollsAndCountsEveryRow) {
  Connect();
  Run("CREATE TABLE T (N INTEGER)");
  Run("INSERT INTO T VALUES (1), (2), (3), (4)");
  TODBCQuery query;
  query.SetDatabase(&Database);
  query.SetSQL("SELECT N FROM T ORDER BY N");
  query.UniDirectional = false;
  query.CursorType = ctStatic;
  query.Open();
  // All four rows are counted before any scrolling, unlike in the forward query below.
  EXPECT_EQ(query.RecordCount(), 4);
  query.Last();
  EXPECT_EQ(query.Fields()[0].AsInteger(), 4);
  query.Prior();
  query.Prior();
  EXPECT_EQ(query.Fields()[0].AsInteger(), 2);
  EXPECT_EQ(query.RecNo(), 2);
  query.First();
  EXPECT_EQ(query.Fields()[0].AsInteger(), 1);

  TODBCQuery forward;
  forward.SetDatabase(&Database);
  forward.SetSQL("SELECT N FROM T ORDER BY N");
  forward.Open();
  forward.Next();
  // A forward query counts the rows fetched so far: one by Open and one by Next.
  EXPECT_EQ(forward.RecordCount(), 2);
  EXPECT_THROW(forward.Prior(), EDatabaseError);
  forward.First();  // starts over
  EXPECT_EQ(forward.Fields()[0].AsInteger(), 1);
}

TEST_F(ODBCQueryTest, RefusedStatementsAndClosedDatabasesRaise) {
  Connect();
  TODBCQuery query;
  query.SetDatabase(&Database);
  query.SetSQL("SELEC nonsense");
  try {
    query.Open();
    FAIL();
  } catch (const EODBCError& e) {
    EXPECT_FALSE(e.SQLState().empty());
    // The driver's own text must be part of the message, not just the state.
    EXPECT_NE(std::string(e.Message()).find("syntax error"), std::string::npos) << e.Message();
  }
  query.SetSQL("SELECT 1");
  query.Open();
  // Closing the database also closes its open queries. The query stays attached, and opening it
  // again raises an error and does not reconnect.
  Database.Close();
  EXPECT_FALSE(query.Active());
  EXPECT_THROW(query.Open(), EODBCError);
}

}  // namespace
}  // namespace quaver::test
