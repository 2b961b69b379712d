// Blocks on ODBC connections, run like a host runs them: a SQLite file
// served by the SQLite ODBC driver is written and read through the block,
// its rows carried into the Firebird database, exported and filled into
// datasets. The SQLite file (sqlite3) and the Firebird tables are read
// afterwards.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class ODBCBlocksTest : public LibraryTest {
 protected:
  ODBCBlocksTest() : Path(Dir.File("odbc.fdb")) {
    CreateTestDatabase(Path);
    Run("CREATE TABLE T (ID INTEGER, NAME VARCHAR(30), AMOUNT DOUBLE PRECISION, PRICE NUMERIC(18,4), D DATE,\n"
        "  TS TIMESTAMP, NOTE VARCHAR(10), K INTEGER);\n"
        "CREATE TABLE LOG (N INTEGER, S VARCHAR(300));\nCOMMIT;\n");
    Source.Sqlite("CREATE TABLE S (ID INTEGER, NAME VARCHAR(30), AMOUNT DOUBLE);"
                  "INSERT INTO S VALUES (1, 'one', 1.5), (2, 'two', NULL), (3, 'three', -3);");
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  std::string Notes() { return QueryRows(Path, "SELECT N, S FROM LOG ORDER BY N"); }

  TSQLiteODBCSource Source;
  std::string Path;
};

TEST_F(ODBCBlocksTest, RowsGoIntoSQLiteAndComeBackIntoFirebird) {
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT;\n"
      "DECLARE VARIABLE ID INTEGER;\n"
      "DECLARE VARIABLE NAME VARCHAR(30) = 'O''Brien';\n"
      "DECLARE VARIABLE NOTHING VARCHAR(30);\n"
      "DECLARE VARIABLE AMOUNT DOUBLE PRECISION = 2.5;\n"
      "DECLARE VARIABLE PRICE NUMERIC(18,4);\n"
      "DECLARE VARIABLE D DATE;\n"
      "DECLARE VARIABLE TS TIMESTAMP;\n"
      "DECLARE VARIABLE NOTE VARCHAR(10);\n"
      "DECLARE VARIABLE K INTEGER;\n"
      "BEGIN\n"
      "  PRICE = '12345.6789';\n"
      "  D = CAST('2026-02-28' AS DATE);\n"
      "  TS = CAST('2026-12-13 04:05:06.789' AS TIMESTAMP);\n"
      "  C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;CURSORTYPE=Static;UNIDIRECTIONAL=FALSE');\n"
      "  USE C;\n"
      "  EXECUTE STATEMENT 'CREATE TABLE R (ID INTEGER, NAME VARCHAR(30), AMOUNT DOUBLE, PRICE NUMERIC(18,4),"
      " D DATE, TS TIMESTAMP, NOTE VARCHAR(10))';\n"
      "  INSERT INTO R VALUES (1, :NAME, :AMOUNT, :PRICE, :D, :TS, ':x');\n"
      "  INSERT INTO R VALUES (2, :NOTHING, :NOTHING, NULL, NULL, NULL, ':x');\n"
      "  INSERT INTO R VALUES (3, 'c', 1, 1, NULL, NULL, ':x');\n"
      "  INSERT INTO R VALUES (4, 'untouched', 0, 0, NULL, NULL, ':x');\n"
      "  UPDATE R SET NOTE = NOTE || '!' WHERE ID <= 3;\n"
      "  K = ROW_COUNT;\n"
      "  FOR SELECT ID, NAME, AMOUNT, PRICE, D, TS, NOTE FROM R WHERE ID <= 3 ORDER BY ID\n"
      "      INTO :ID, :NAME, :AMOUNT, :PRICE, :D, :TS, :NOTE DO\n"
      "  BEGIN\n"
      "    USE DEFAULT;\n"
      "    INSERT INTO T VALUES (:ID, :NAME, :AMOUNT, :PRICE, :D, :TS, :NOTE, :K);\n"
      "    USE C;\n"
      "  END\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(Source.Sqlite("SELECT ID, NAME, AMOUNT, PRICE, D, TS, NOTE FROM R ORDER BY ID"),
            "1|O'Brien|2.5|12345.6789|2026-02-28|2026-12-13 04:05:06.789|:x!\n"
            "2||||||:x!\n"
            "3|c|1.0|1|||:x!\n"
            "4|untouched|0.0|0|||:x\n");
  EXPECT_EQ(QueryRows(Path, "SELECT ID, NAME, AMOUNT, PRICE, D, TS, EXTRACT(MILLISECOND FROM TS), NOTE, K"
                           " FROM T ORDER BY ID"),
            "1|O'Brien|2.5|12345.6789|2026-02-28|2026-12-13 04:05:06|789.0|:x!|3\n"
            "2|||||||:x!|3\n"
            "3|c|1|1.0000||||:x!|3");
}

TEST_F(ODBCBlocksTest, SelectsFillDatasetsAndExportFromTheDataSource) {
  const std::string csv = Dir.File("s.csv");
  const std::string xml = Dir.File("s.xml");
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT;\n"
      "DECLARE VARIABLE K INTEGER = 2;\n"
      "DECLARE VARIABLE D VARIANT;\n"
      "DECLARE VARIABLE W VARCHAR(300) = '';\n"
      "BEGIN\n"
      "  C = vlmc_CreateConnection(__ctODBC, 'Driver=QUAVER_SQLITE3;Database=" + Source.DatabasePath() + "');\n"
      "  USE C;\n"
      "  SELECT ID, NAME FROM S WHERE ID >= :K ORDER BY ID AS DATASET D;\n"
      "  WHILE (NOT vlmc_ds_Eof(D)) DO BEGIN\n"
      "    W = W || vlmc_ds_GetField(D, 0) || '=' || vlmc_ds_GetField(D, 'NAME') || ';';\n"
      "    K = vlmc_ds_Next(D);\n"
      "  END\n"
      "  W = W || vlmc_ds_FieldType(D, 1) || ';';\n"
      "  TRY\n"
      "    W = W || vlmc_ds_FieldTypeN(D, 0);\n"
      "  EXCEPT\n"
      "    W = W || vlmc_GetLastError();\n"
      "  END\n"
      "  K = 2;\n"
      "  SELECT ID, NAME, AMOUNT FROM S WHERE ID <> :K ORDER BY ID EXPORT AS CSV INTO '" + csv +
      "' OPTIONS 'Delimiter=;';\n"
      "  SELECT ID, NAME, AMOUNT FROM S ORDER BY ID EXPORT AS XML INTO '" + xml + "' OPTIONS '';\n"
      "  USE DEFAULT;\n"
      "  INSERT INTO LOG VALUES (1, :W);\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(Notes(), "1|2=two;3=three;1;List index out of bounds (0)");
  EXPECT_EQ(RunReader("read_csv.py", {csv, ";"}), "ID|NAME|AMOUNT\n1|one|1.50\n3|three|-3.00\n");
  const std::string rows = RunReader("read_xml.py", {xml});
  for (const char* row : {"ID=1|NAME=one|AMOUNT=1.5", "ID=2|NAME=two", "ID=3|NAME=three|AMOUNT=-3"})
    EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
}

// Every property of an ODBC connection is NULL; cursors read SQLite rows
// into named items as they read Firebird ones.
TEST_F(ODBCBlocksTest, PropertiesAreNullAndCursorsReadTheDataSource) {
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT; DECLARE VARIABLE K VARIANT; DECLARE VARIABLE V VARIANT;\n"
      "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE S VARCHAR(300);\n"
      "BEGIN\n"
      "  C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
      "  X = vlmc_GetConnectionProp(C, 'DBNAME');\n" + NoteX(1) +
      "  X = vlmc_GetConnectionProp(C, 'Foo');\n" + NoteX(2) +
      "  K = vlmc_cr_OpenCursor(C, 'SELECT ID, NAME, AMOUNT, ID * 10 AS TEN, ''z'' AS Z FROM S ORDER BY ID');\n"
      "  X = vlmc_cr_Fetch(K, V, NULL, NULL) || ':' || V[0] || ',' || V[1] || ',' || V['amount'] || ',' || V[4];\n" +
      NoteX(3) +
      "  X = vlmc_cr_Next(K);\n"
      "  X = X || ':' || vlmc_cr_Fetch(K, V, 2, 100) || ':' || V['TEN'] || ',' || V['Z'] || ',' || vlmc_High(V);\n" +
      NoteX(4) +
      "  X = vlmc_cr_FieldName(K, 7);\n" + NoteX(5) +
      "  X = vlmc_cr_CloseCursor(K); IF (X IS NULL AND K IS NULL) THEN X = 'closed';\n" + NoteX(6) +
      "  TRY vlmc_cr_CloseCursor(K); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(7) +
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(Notes(),
            "1|\n2|\n3|5:1,one,1.5,z\n4|2:3:20,z,2\n5|\n6|closed\n7|Wrong value specified as SQL cursor");
}

// Each failure is one ERROR with the driver's message and no password;
// the statement after it does not run.
TEST_F(ODBCBlocksTest, BadSourcesStatementsAndHandlesFailCleanly) {
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=NO_SUCH_SOURCE;UID=me;PWD=s3cret');", "Data source name not found"},
      {"C = vlmc_CreateConnection(__ctODBC, 'Driver=NO_SUCH_DRIVER;PWD={s3cret;x}');", "NO_SUCH_DRIVER"},
      // A value in braces reaches the driver whole; a bare one cut at ";"
      // leaves a name that is not shown.
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD= {s3cret;x}}y}'); USE C; DELETE FROM NO_SUCH_TABLE;",
       "no such table"},
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD=s3cret;x}');",
       "Invalid ODBC connection parameter name: ***"},
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD=s3cret'); USE C; DELETE FROM NO_SUCH_TABLE;",
       "no such table"},
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD=s3cret'); K = vlmc_CloseConnection(C); USE C;",
       "Wrong value specified as connection"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE K INTEGER; BEGIN\n  " + c.body +
        "\n  USE DEFAULT;\n  INSERT INTO LOG VALUES (1, 'never');\nEND;\nCOMMIT;\n");
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << c.body;
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    for (const std::string& line : Log().Lines) {
      EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
      EXPECT_EQ(line.find("y}"), std::string::npos) << line;
    }
    ASSERT_FALSE(Log().Of("AFTER").empty());
    EXPECT_TRUE(StartsStr("AFTER\t0\t", Log().Of("AFTER")[0])) << Log().Of("AFTER")[0];
    EXPECT_EQ(Notes(), "");
  }
}

}  // namespace
}  // namespace quaver::test
