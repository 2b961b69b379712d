// The ODBC layer against the SQLite ODBC driver: connection strings, values
// bound by type and read back by type, cursors, statements without a
// result set and the driver's errors. The SQLite file is read afterwards
// with the sqlite3 tool.
#include <gtest/gtest.h>

#include "platform/odbc/odbc_database.h"
#include "platform/odbc/odbc_error.h"
#include "platform/odbc/odbc_query.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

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
  TStringList bad;
  bad.Add("D;SN=x");
  EXPECT_THROW(ODBCConnectionString(bad), EODBCError);
}

class ODBCQueryTest : public ::testing::Test {
 protected:
  void Connect(const std::string& line = {}) {
    Database.Params.Add(line.empty() ? Source.DSNString() : line);
    Database.Open();
  }
  void Run(const std::string& sql) {
    TODBCQuery query;
    query.SetDatabase(&Database);
    query.SetParamCheck(false);
    query.SetSQL(sql);
    query.Open();
  }

  TSQLiteODBCSource Source;
  TODBCDatabase Database;
};

TEST_F(ODBCQueryTest, ConnectsByDataSourceNameAndByDriver) {
  for (const std::string& line : {Source.DSNString(), Source.DriverString()}) {
    TODBCDatabase database;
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
      EXPECT_EQ(std::string(e.Message()).find("s3cret"), std::string::npos) << e.Message();
    }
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
  ASSERT_EQ(insert.ParamCount(), 9);
  const TDateTime ts = EncodeDateTime(2026, 12, 13, 4, 5, 6, 789);
  const Variant values[] = {Variant(1), Variant("O'Brien"), Variant(2.5), Variant(Currency{123456789}),
                            Variant::FromDateTime(EncodeDate(2026, 2, 28)), Variant::FromDateTime(ts),
                            Variant(int64_t{9007199254740993}), Variant(true)};
  for (int i = 0; i < 8; ++i) insert.SetParamValue(i, values[i], i == 4 ? ptDate : i == 5 ? ptDateTime : ptValue);
  insert.SetParamValue(8, Variant(std::string("\x01\x00\xff", 3)), ptBlob);
  insert.Open();
  EXPECT_EQ(insert.RowsAffected(), 1);
  for (int i = 0; i < 9; ++i) insert.SetParamValue(i, Variant::Null());
  insert.SetParamValue(0, Variant(2));
  insert.Close();
  insert.Open();

  EXPECT_EQ(Source.Sqlite("SELECT ID, NAME, AMOUNT, PRICE, D, TS, BIG, FLAG, NOTE, hex(PIC) FROM T ORDER BY ID"),
            "1|O'Brien|2.5|12345.6789|2026-02-28|2026-12-13 04:05:06.789|9007199254740993|1|:x|0100FF\n"
            "2||||||||:x|\n");

  TODBCQuery select;
  select.SetDatabase(&Database);
  select.SetSQL("SELECT ID, NAME, AMOUNT, PRICE, D, TS, BIG, FLAG, NOTE, PIC FROM T ORDER BY ID");
  select.Open();
  // The SQLite driver describes NUMERIC columns as DOUBLE.
  const TFieldType types[] = {ftInteger, ftString, ftFloat, ftFloat, ftDate, ftDateTime, ftLargeint, ftBoolean,
                              ftMemo, ftBlob};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(select.Fields()[i].DataType(), types[i]) << i;
  EXPECT_EQ(select.Fields()[1].Size(), 40);
  EXPECT_EQ(select.FieldByName("NAME").AsString(), "O'Brien");
  EXPECT_EQ(select.FieldByName("AMOUNT").AsFloat(), 2.5);
  EXPECT_EQ(select.FieldByName("PRICE").AsFloat(), 12345.6789);
  EXPECT_EQ(select.FieldByName("D").AsDateTime(), EncodeDate(2026, 2, 28));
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

TEST_F(ODBCQueryTest, ARepeatedNameIsBoundAtEachMarkAndUncheckedTextGoesAsWritten) {
  Connect();
  Run("CREATE TABLE T (A INTEGER, B INTEGER, C VARCHAR(10))");
  TODBCQuery query;
  query.SetDatabase(&Database);
  query.SetSQL("INSERT INTO T VALUES (:N, :n /* :comment */, ':N') -- :line");
  ASSERT_EQ(query.ParamCount(), 1);
  query.SetParamValue(0, Variant(7));
  query.Open();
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
    EXPECT_NE(std::string(e.Message()).find("syntax error"), std::string::npos) << e.Message();
  }
  query.SetSQL("SELECT 1");
  query.Open();
  Database.Close();
  EXPECT_FALSE(query.Active());
  EXPECT_THROW(query.Open(), EODBCError);
}

}  // namespace
}  // namespace quaver::test
