// The ODBC layer against MariaDB and PostgreSQL servers started for the
// suite, through their Debian drivers: values at the edges of what the
// drivers convert keep the server's value or fail. Fixtures are written and
// values checked with the servers' own clients.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/odbc/odbc_database.h"
#include "platform/odbc/odbc_error.h"
#include "platform/odbc/odbc_query.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "tests/support/sql_servers.h"

namespace quaver::test {
namespace {

template <class TServer>
class ODBCServerTest : public SQLServerSuite<TServer> {
 protected:
  using Suite = SQLServerSuite<TServer>;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
    Database.Params.SetText(StringReplace(Suite::Server().ConnectionString(), ";", "\n", {.ReplaceAll = true}));
    Database.Open();
  }

  static std::string Client(const std::string& sql) { return Suite::Server().Client(sql); }

  void OpenSelect(TODBCQuery& select, const std::string& sql) {
    select.SetDatabase(&Database);
    select.SetSQL(sql);
    select.Open();
  }
  // Writes times with milliseconds into T (N, TM), as ODBC times, and
  // finds one of them by a time parameter.
  void InsertTimes() {
    const TDateTime times[] = {EncodeTime(23, 59, 59, 999), EncodeTime(0, 0, 0, 1), EncodeTime(12, 34, 56, 0)};
    for (int n = 0; n < 3; ++n) {
      TODBCQuery insert;
      insert.SetDatabase(&Database);
      insert.SetSQL("INSERT INTO T VALUES (:N, :TM)");
      insert.SetParamValue(0, Variant(n));
      insert.SetParamValue(1, Variant::FromDateTime(times[n]), ptTime);
      insert.Open();
    }
    TODBCQuery select;
    select.SetDatabase(&Database);
    select.SetSQL("SELECT N FROM T WHERE TM = :TM");
    select.SetParamValue(0, Variant::FromDateTime(times[0]), ptTime);
    select.Open();
    EXPECT_EQ(select.Fields()[0].AsInteger(), 0);
    select.Next();
    EXPECT_TRUE(select.Eof());
  }

  // Times and time stamps with four digits of fraction, fixed ones and a
  // seeded random round, read from the server's table F (N, TM, TS) and
  // written into its table FB of the same shape: both as the server's own
  // client shows them (select: "N|yyyy-mm-dd hh:mm:ss.ffffff|hh:mm:ss.ffffff"
  // of a table, %s its name).
  void CheckFractionsBothWays(const std::string& timeType, const std::string& stampType, const char* select) {
    struct TRow {
      int Year, Month, Day;
      int64_t Stamp, Time;  // ten-thousandths of a second since midnight
    };
    std::vector<TRow> rows = {{2020, 1, 2, 37231234, 37239999},  {1899, 12, 29, 1, 864000000 - 1},
                              {1899, 12, 30, 9999, 5000},          {2001, 2, 3, 123450000, 0}};
    std::mt19937 random(4130);
    for (int i = 0; i < 8; ++i)
      rows.push_back({std::uniform_int_distribution<int>(1890, 2100)(random),
                      std::uniform_int_distribution<int>(1, 12)(random), std::uniform_int_distribution<int>(1, 28)(random),
                      std::uniform_int_distribution<int64_t>(0, 864000000 - 1)(random),
                      std::uniform_int_distribution<int64_t>(0, 864000000 - 1)(random)});
    auto clock = [](int64_t units) {
      return Format("%.2d:%.2d:%.2d.%.4d", {static_cast<int>(units / 36000000), static_cast<int>(units / 600000 % 60),
                                              static_cast<int>(units / 10000 % 60), static_cast<int>(units % 10000)});
    };
    auto date = [](int year, int month, int day) { return Format("%.4d-%.2d-%.2d", {year, month, day}); };
    auto shown = [](int n, const std::string& stamp, const std::string& time) {
      return std::to_string(n) + "|" + stamp + "00|" + time + "00\n";
    };
    std::string inserts, expected;
    for (size_t n = 0; n < rows.size(); ++n) {
      const TRow& row = rows[n];
      const std::string stamp = date(row.Year, row.Month, row.Day) + " " + clock(row.Stamp);
      inserts += (n ? ", (" : "(") + std::to_string(n) + ", '" + clock(row.Time) + "', '" + stamp + "')";
      expected += shown(static_cast<int>(n), stamp, clock(row.Time));
    }
    Client("CREATE TABLE F (N INT, TM " + timeType + ", TS " + stampType + "); CREATE TABLE FB (N INT, TM " +
           timeType + ", TS " + stampType + "); INSERT INTO F VALUES " + inserts + ";");
    ASSERT_EQ(Client(Format(select, {"F"})), expected);

    TODBCQuery read;
    OpenSelect(read, "SELECT N, TM, TS FROM F ORDER BY N");
    std::string fetched;
    for (; !read.Eof(); read.Next()) {
      const TDateTimeUnits time = DateTimeToUnits(read.Fields()[1].AsDateTime());
      const TDateTimeUnits stamp = DateTimeToUnits(read.Fields()[2].AsDateTime());
      int year = 0, month = 0, day = 0;
      DecodeDate(stamp.Days, year, month, day);
      fetched += shown(read.Fields()[0].AsInteger(), date(year, month, day) + " " + clock(stamp.Units),
                       clock(time.Units));
      TODBCQuery insert;
      insert.SetDatabase(&Database);
      insert.SetSQL("INSERT INTO FB VALUES (:N, :TM, :TS)");
      insert.SetParamValue(0, Variant(read.Fields()[0].AsInteger()));
      insert.SetParamValue(1, read.Fields()[1].Value(), ptTime);
      insert.SetParamValue(2, read.Fields()[2].Value(), ptDateTime);
      insert.Open();
    }
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(Client(Format(select, {"FB"})), expected);
  }

  TODBCDatabase Database;
};

using ODBCMariaDBTest = ODBCServerTest<TMariaDBServer>;
using ODBCPostgreSQLTest = ODBCServerTest<TPostgreSQLServer>;

// Every BIGINT UNSIGNED value keeps its digits; past the signed range it is
// text, which no integer takes.
TEST_F(ODBCMariaDBTest, UnsignedValuesPastTheSignedRangeKeepTheirDigits) {
  Client("CREATE TABLE U (N INT, V BIGINT UNSIGNED, S BIGINT);"
         "INSERT INTO U VALUES (1, 0, -9223372036854775808), (2, 9223372036854775807, -1),"
         " (3, 9223372036854775808, 0), (4, 18446744073709551615, 9223372036854775807);");
  TODBCQuery select;
  OpenSelect(select, "SELECT V, S FROM U ORDER BY N");
  EXPECT_EQ(select.Fields()[0].DataType(), ftLargeint);
  std::string read;
  for (; !select.Eof(); select.Next())
    read += select.Fields()[0].AsString() + "\t" + select.Fields()[1].AsString() + "\n";
  EXPECT_EQ(read, Client("SELECT V, S FROM U ORDER BY N"));

  OpenSelect(select, "SELECT V FROM U WHERE N = 2");
  EXPECT_EQ(select.Fields()[0].AsLargeInt(), INT64_MAX);
  OpenSelect(select, "SELECT V FROM U WHERE N = 4");
  EXPECT_TRUE(select.Fields()[0].Value().IsString());
  EXPECT_ANY_THROW(select.Fields()[0].AsLargeInt());
}

// Sent as an ODBC time, a fraction overflows MariaDB's time.
TEST_F(ODBCMariaDBTest, ATimeParameterKeepsItsMilliseconds) {
  Client("CREATE TABLE T (N INT, TM TIME(3));");
  InsertTimes();
  EXPECT_EQ(Client("SELECT TM FROM T ORDER BY N"), "23:59:59.999\n00:00:00.001\n12:34:56.000\n");
}

TEST_F(ODBCPostgreSQLTest, ATimeParameterKeepsItsMilliseconds) {
  Client("CREATE TABLE T (N INT, TM TIME(3));");
  InsertTimes();
  EXPECT_EQ(Client("SELECT TM FROM T ORDER BY N"), "23:59:59.999\n00:00:00.001\n12:34:56\n");
}

// Every digit of a fraction the system keeps (ten-thousandths of a second)
// comes from the server and goes back to it.
TEST_F(ODBCMariaDBTest, FractionsOfASecondKeepTheirFourDigits) {
  CheckFractionsBothWays("TIME(6)", "DATETIME(6)",
                         "SELECT CONCAT(N, '|', DATE_FORMAT(TS, '%%Y-%%m-%%d %%H:%%i:%%s.%%f'), '|', "
                         "TIME_FORMAT(TM, '%%H:%%i:%%s.%%f')) FROM %s ORDER BY N");
}

TEST_F(ODBCPostgreSQLTest, FractionsOfASecondKeepTheirFourDigits) {
  CheckFractionsBothWays("TIME(6)", "TIMESTAMP(6)",
                         "SELECT N || '|' || to_char(TS, 'YYYY-MM-DD HH24:MI:SS.US') || '|' || "
                         "to_char(TM, 'HH24:MI:SS.US') FROM %s ORDER BY N");
}

// psqlodbc calls OID unsigned and the integer types signed.
TEST_F(ODBCPostgreSQLTest, IntegersKeepTheirSign) {
  const std::string sql =
      "SELECT CAST(-9223372036854775808 AS int8), CAST(-2147483648 AS int4), CAST(4294967295 AS oid)";
  TODBCQuery select;
  OpenSelect(select, sql);
  std::string read;
  for (int i = 0; i < 3; ++i) read += (i ? "|" : "") + select.Fields()[i].AsString();
  EXPECT_EQ(read + "\n", Client(sql));
}

// A REAL is read as the single-precision value it is, which psql shows as
// the double it widens to.
TEST_F(ODBCPostgreSQLTest, SinglePrecisionValuesAreReadAsSinglePrecision) {
  Client("CREATE TABLE R (N INT, V REAL);"
         "INSERT INTO R VALUES (1, 3.4028235e38), (2, 1.4e-45), (3, -0.1), (4, 16777217), (5, 1.17549435e-38);");
  TODBCQuery select;
  OpenSelect(select, "SELECT V FROM R ORDER BY N");
  EXPECT_EQ(select.Fields()[0].DataType(), ftFloat);
  std::string read, widened = Client("SELECT V::float8 FROM R ORDER BY N");
  for (const char* at = widened.c_str(); !select.Eof(); select.Next()) {
    char* end = nullptr;
    EXPECT_EQ(select.Fields()[0].AsFloat(), std::strtod(at, &end)) << at;
    at = end;
  }
  EXPECT_EQ(widened.substr(0, widened.find('\n')), "3.4028234663852886e+38");
}

// Years past 9999 and before 1 fit no TDateTime: an error, never another
// date. The server's text of the values that fit is what is read.
TEST_F(ODBCPostgreSQLTest, DatesTheSystemCannotHoldAreAnError) {
  Client("CREATE TABLE D (N INT, TS TIMESTAMP(3), D DATE);"
         "INSERT INTO D VALUES (1, '9999-12-31 23:59:59.999', '9999-12-31'), (2, '0001-01-01 00:00:00', '0001-01-01'),"
         " (3, '1899-12-29 12:00:00.5', '1899-12-29'), (4, '12345-06-07 08:09:10', '12345-06-07'),"
         " (5, '0001-01-01 10:00 BC', '0001-01-01 BC'), (6, '10000-01-01 00:00:00', '10000-01-01');");
  for (int n = 1; n <= 3; ++n) {
    TODBCQuery select;
    OpenSelect(select, "SELECT TS, D FROM D WHERE N = " + std::to_string(n));
    EXPECT_EQ(select.Fields()[0].DataType(), ftDateTime);
    EXPECT_EQ(select.Fields()[1].DataType(), ftDate);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", select.Fields()[0].AsDateTime()) + "|" +
                  FormatDateTime("yyyy-mm-dd", select.Fields()[1].AsDateTime()) + "\n",
              Client("SELECT to_char(TS, 'YYYY-MM-DD HH24:MI:SS.MS'), D FROM D WHERE N = " + std::to_string(n)));
  }
  // psqlodbc writes a date BC without its era: only the timestamp shows it.
  const struct {
    const char* column;
    int n;
  } unholdable[] = {{"TS", 4}, {"D", 4}, {"TS", 5}, {"TS", 6}, {"D", 6}};
  for (const auto& c : unholdable) {
    TODBCQuery select;
    select.SetDatabase(&Database);
    select.SetSQL(std::string("SELECT ") + c.column + " FROM D WHERE N = " + std::to_string(c.n));
    try {
      select.Open();
      ADD_FAILURE() << c.column << " " << c.n << " read as " << select.Fields()[0].AsString();
    } catch (const EODBCError& e) {
      EXPECT_EQ(std::string(e.Message()), "The driver returned an invalid date or time") << c.column << " " << c.n;
    }
  }
}

}  // namespace
}  // namespace quaver::test
