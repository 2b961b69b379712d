// vlmc_CopyData from MariaDB and PostgreSQL servers started for the suite,
// through their Debian ODBC drivers, into Firebird, run like a host runs it:
// values at the edges of the drivers arrive as the server holds them or stop
// the copy with an error. The sources are written with the servers' own
// clients; the Firebird tables are read with isql-fb.
#include <gtest/gtest.h>

#include <random>

#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/decimal_text.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/sql_servers.h"

namespace quaver::test {
namespace {

template <class TServer>
class ODBCServerCopyTest : public SQLServerSuite<TServer, LibraryTest> {
 protected:
  using Suite = SQLServerSuite<TServer, LibraryTest>;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
    CreateTestDatabase(Path);
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }
  // Copies the rows of the select on the server into the Firebird table.
  void Copy(const std::string& table, const std::string& select, const std::string& options = "") {
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE X VARIANT; BEGIN\n"
        "  X = vlmc_CopyData(vlmc_CreateConnection(__ctODBC, '" + Suite::Server().ConnectionString() +
        "'), vlmc_GetDefaultConnection(), '" + table + "', '" + select + "', '" + options + "', NULL);\n"
        "END;\nCOMMIT;\n");
  }
  static std::string Client(const std::string& sql) { return Suite::Server().Client(sql); }
  std::string Isql(const std::string& select) { return IsqlRows(this->Dir, Path, select); }

  // Times and time stamps (of the server's type) with four digits of
  // fraction, copied into Firebird's TIME and TIMESTAMP.
  void CopyFractions(const std::string& stampType) {
    Client("CREATE TABLE F (N INT, TM TIME(6), TS " + stampType + ");"
           "INSERT INTO F VALUES (1, '01:02:03.1234', '2020-01-02 01:02:03.9999'), (2, '23:59:59.9999', "
           "'1899-12-29 00:00:00.0001');");
    Run("CREATE TABLE FF (N INTEGER, TM TIME, TS TIMESTAMP);\nCOMMIT;\n");
    Copy("FF", "SELECT N, TM, TS FROM F ORDER BY N");
    EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
    EXPECT_EQ(Isql("SELECT N || '|' || TM || '|' || TS FROM FF ORDER BY N"),
              "1|01:02:03.1234|2020-01-02 01:02:03.9999\n2|23:59:59.9999|1899-12-29 00:00:00.0001");
  }

  // Decimals of several scales (their widest values, one unit, zero and
  // others) copied into a table the copy creates: each column takes the
  // source's precision and scale and every value arrives whole; a decimal
  // wider than 18 digits arrives as its text.
  void CopyDecimalsIntoANewTable() {
    const std::vector<std::string> rows = {
        "1|99.99|999999999|9999999999.99999|999999999.999999999|0.999999999999999999|999999999999999999|"
        "12345678901234567890.0123456789",
        "2|-99.99|-999999999|-9999999999.99999|-999999999.999999999|-0.999999999999999999|-999999999999999999|"
        "-12345678901234567890.0123456789",
        "3|0.01|1|0.00001|0.000000001|0.000000000000000001|1|0.0000000001",
        "4|-12.34|0|12345.67891|123456789.123456789|-0.123456789012345678|-123456789012345678|0.0000000000"};
    std::string values, expected;
    for (const std::string& row : rows) {
      values += (values.empty() ? "(" : ", (") + StringReplace(row, "|", ", ", {.ReplaceAll = true}) + ")";
      expected += row + "\n";
    }
    Client("CREATE TABLE D (N INT, A NUMERIC(4,2), B NUMERIC(9,0), C NUMERIC(15,5), E NUMERIC(18,9),"
           " F NUMERIC(18,18), G NUMERIC(18,0), H NUMERIC(30,10)); INSERT INTO D VALUES " + values + ";");
    Copy("DN", "SELECT * FROM D ORDER BY N", "CreateTable;DontQuoteIdents");
    EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
    EXPECT_EQ(Isql("SELECT CAST(LIST(TRIM(RF.RDB$FIELD_NAME) || ':' || COALESCE(F.RDB$FIELD_PRECISION || ','"
                   " || -F.RDB$FIELD_SCALE, 'text ' || F.RDB$CHARACTER_LENGTH), ' ') AS VARCHAR(200))"
                   " FROM (SELECT * FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'DN'"
                   " ORDER BY RDB$FIELD_POSITION) RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
              "N:0,0 A:4,2 B:9,0 C:15,5 E:18,9 F:18,18 G:18,0 H:text 32");
    const std::string columns = "N || '|' || A || '|' || B || '|' || C || '|' || E || '|' || F || '|' || G || '|' || H";
    EXPECT_EQ(Isql("SELECT " + columns + " FROM DN ORDER BY N") + "\n", expected);
  }

  // NUMERIC(18,s) of every scale with the random values of a seeded round,
  // copied into a table the copy creates: the server and Firebird show them
  // alike.
  void CopyEveryScaleIntoANewTable() {
    std::mt19937 random(20261217);
    std::string create = "CREATE TABLE SC (N INT", columns = "N", concatenated = "N", values, expected;
    for (int scale = 0; scale <= 18; ++scale) {
      const std::string name = "S" + std::to_string(scale);
      create += ", " + name + " NUMERIC(18," + std::to_string(scale) + ")";
      columns += ", " + name;
      concatenated += " || '|' || " + name;
    }
    for (int row = 1; row <= 8; ++row) {
      std::string line = std::to_string(row);
      for (int scale = 0; scale <= 18; ++scale) line += "|" + RandomDecimal(random, 18, scale);
      values += (values.empty() ? "(" : ", (") + StringReplace(line, "|", ", ", {.ReplaceAll = true}) + ")";
      expected += line + "\n";
    }
    Client(create + "); INSERT INTO SC VALUES " + values + ";");
    ASSERT_EQ(Client("SELECT CONCAT_WS('|', " + columns + ") FROM SC ORDER BY N"), expected);
    Copy("SCN", "SELECT * FROM SC ORDER BY N", "CreateTable;DontQuoteIdents");
    EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
    EXPECT_EQ(Isql("SELECT " + concatenated + " FROM SCN ORDER BY N") + "\n", expected);
  }

  std::string Path = this->Dir.File("copy.fdb");
};

using MariaDBCopyTest = ODBCServerCopyTest<TMariaDBServer>;
using PostgreSQLCopyTest = ODBCServerCopyTest<TPostgreSQLServer>;

// BIGINT UNSIGNED past the signed range: its digits into text, an error
// into BIGINT, never a negative number.
TEST_F(MariaDBCopyTest, UnsignedValuesPastTheSignedRangeGoAsDigitsOrFail) {
  Client("CREATE TABLE U (N INT, V BIGINT UNSIGNED);"
         "INSERT INTO U VALUES (1, 5), (2, 9223372036854775808), (3, 18446744073709551615);");
  Run("CREATE TABLE UT (N INTEGER, V VARCHAR(30));\nCREATE TABLE UB (N INTEGER, V BIGINT);\nCOMMIT;\n");
  Copy("UT", "SELECT N, V FROM U ORDER BY N");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
  EXPECT_EQ(Isql("SELECT V FROM UT ORDER BY N") + "\n", Client("SELECT V FROM U ORDER BY N"));

  Copy("UB", "SELECT N, V FROM U ORDER BY N");
  const std::vector<std::string> errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Log().Lines);
  EXPECT_NE(errors[0].find("out of range"), std::string::npos) << errors[0];
  EXPECT_EQ(Isql("SELECT N || '|' || V FROM UB"), "1|5");
}

// A REAL is copied as the single-precision value it is: the largest one
// fits a FLOAT column, the smallest reaches a DOUBLE PRECISION column as the
// double psql widens it to.
TEST_F(PostgreSQLCopyTest, SinglePrecisionValuesKeepTheirValue) {
  Client("CREATE TABLE R (N INT, V REAL); INSERT INTO R VALUES (1, 3.4028235e38), (2, 1.4e-45);");
  Run("CREATE TABLE RF (N INTEGER, F FLOAT, D DOUBLE PRECISION);\nCOMMIT;\n");
  Copy("RF", "SELECT N, V, V FROM R ORDER BY N");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
  EXPECT_EQ(Client("SELECT V::float8 FROM R ORDER BY N"), "3.4028234663852886e+38\n1.401298464324817e-45\n");
  EXPECT_EQ(Isql("SELECT F FROM RF ORDER BY N"), "3.4028235e+38\n1.4012985e-45");
  EXPECT_EQ(Isql("SELECT D FROM RF ORDER BY N"), "3.402823466385289e+38\n1.401298464324817e-45");
}

TEST_F(MariaDBCopyTest, DecimalsKeepTheirScaleInANewTable) { CopyDecimalsIntoANewTable(); }
TEST_F(PostgreSQLCopyTest, DecimalsKeepTheirScaleInANewTable) { CopyDecimalsIntoANewTable(); }
TEST_F(MariaDBCopyTest, EveryScaleKeepsItsValuesInANewTable) { CopyEveryScaleIntoANewTable(); }
TEST_F(PostgreSQLCopyTest, EveryScaleKeepsItsValuesInANewTable) { CopyEveryScaleIntoANewTable(); }

// A scale past the precision: within 18 digits a NUMERIC wide enough for
// the scale, past them the text with room for its zero before the point.
TEST_F(PostgreSQLCopyTest, ScalesPastThePrecisionKeepTheirValues) {
  Client("CREATE TABLE W (N INT, S NUMERIC(3,5), T NUMERIC(10,20));"
         "INSERT INTO W VALUES (1, 0.00123, -0.00000000001234567890), (2, -0.00999, 0.00000000009999999999);");
  Copy("WN", "SELECT * FROM W ORDER BY N", "CreateTable;DontQuoteIdents");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
  EXPECT_EQ(Isql("SELECT N || '|' || S || '|' || T FROM WN ORDER BY N"),
            "1|0.00123|-0.00000000001234567890\n2|-0.00999|0.00000000009999999999");
  EXPECT_EQ(Isql("SELECT F.RDB$FIELD_PRECISION || ',' || -F.RDB$FIELD_SCALE FROM RDB$RELATION_FIELDS RF JOIN"
                 " RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'WN'"
                 " AND RF.RDB$FIELD_NAME = 'S'"),
            "5,5");
}

// Fractions of a second arrive with the four digits Firebird keeps.
TEST_F(MariaDBCopyTest, FractionsOfASecondKeepFourDigits) { CopyFractions("DATETIME(6)"); }
TEST_F(PostgreSQLCopyTest, FractionsOfASecondKeepFourDigits) { CopyFractions("TIMESTAMP(6)"); }

// Past year 9999 the driver would give today's date: the copy stops with
// the error every unholdable date gets, the row never stored.
TEST_F(PostgreSQLCopyTest, ATimestampPastYear9999StopsTheCopy) {
  Client("CREATE TABLE TS (N INT, TS TIMESTAMP);"
         "INSERT INTO TS VALUES (1, '2026-01-02 03:04:05'), (2, '12345-06-07 08:09:10');");
  Run("CREATE TABLE TSF (N INTEGER, TS TIMESTAMP);\nCOMMIT;\n");
  Copy("TSF", "SELECT N, TS FROM TS ORDER BY N");
  const std::vector<std::string> errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Log().Lines);
  EXPECT_NE(errors[0].find("The driver returned an invalid date or time"), std::string::npos) << errors[0];
  EXPECT_EQ(Isql("SELECT N || '|' || TS FROM TSF"), "1|2026-01-02 03:04:05.0000");
}

}  // namespace
}  // namespace quaver::test
