// vlmc_CopyData run like a host runs it: rows of a SQLite source (through
// the SQLite ODBC driver) and of a Firebird source copied into Firebird
// tables, which are read afterwards.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

constexpr int kRows = 1234;

// The callback block notes every row number it is given.
const char* const kCallback = "EXECUTE VLMBLOCK (N INTEGER) AS BEGIN INSERT INTO SEEN VALUES (:N); END";

class CopyDataTest : public LibraryTest {
 protected:
  CopyDataTest() : Path(Dir.File("copy.fdb")) {
    CreateTestDatabase(Path);
    Run("CREATE TABLE SRC (ID INTEGER, NAME VARCHAR(20), AMOUNT NUMERIC(18,4), FLAG BOOLEAN);\n"
        "CREATE TABLE DST (ID INTEGER NOT NULL, NAME VARCHAR(20), AMOUNT NUMERIC(18,4), FLAG BOOLEAN,\n"
        "  EXTRA VARCHAR(10) DEFAULT 'dflt');\n"
        "CREATE TABLE \"Orders\" (ID INTEGER, NAME VARCHAR(20));\n"
        "CREATE TABLE ORDERS (ID INTEGER, NAME VARCHAR(20));\n"
        "CREATE TABLE SEEN (N INTEGER);\n"
        "CREATE TABLE LOG (N INTEGER, S VARCHAR(300));\n"
        "SET TERM ^;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
        "  WHILE (I <= " + std::to_string(kRows) + ") DO BEGIN\n"
        "    INSERT INTO SRC VALUES (:I, 'n' || :I, :I * 1.5, MOD(:I, 2) = 0); I = I + 1; END\n"
        "END^\n"
        "SET TERM ;^\n"
        "INSERT INTO ORDERS VALUES (1, 'upper');\n"
        "COMMIT;\n");
    Source.Sqlite("CREATE TABLE SRC (ID INTEGER, NAME VARCHAR(20), AMOUNT DOUBLE, FLAG BIT);"
                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(kRows) +
                  ") INSERT INTO SRC SELECT x, 'n' || x, x * 1.5, x % 2 = 0 FROM c;");
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // Runs the statements in a block where S is the SQLite connection, F the
  // Firebird one (DEFAULT) and CB the callback text; X is noted as 1.
  void RunBlock(const std::string& statements) {
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; DECLARE VARIABLE F VARIANT; DECLARE VARIABLE X VARIANT;\n"
        "DECLARE VARIABLE CB VARCHAR(200) = '" + std::string(kCallback) + "';\n"
        "DECLARE VARIABLE LOW INTEGER = 2;\n"
        "BEGIN\n"
        "  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
        "  F = vlmc_GetDefaultConnection();\n" + statements + "\n" + NoteX(1) + "END;\nCOMMIT;\n");
  }

  std::string Rows(const std::string& sql) { return QueryRows(Path, sql); }
  std::string Notes() { return Rows("SELECT N, S FROM LOG ORDER BY N"); }
  Lines Errors() const { return Log().Of("ERROR"); }

  TSQLiteODBCSource Source;
  std::string Path;
};

// Commits after rows 500 and 1000 and at the end; the callback hears each
// row; a source Boolean goes into the BOOLEAN column as a Boolean.
TEST_F(CopyDataTest, EveryRowIsCopiedFromSQLiteAndFromFirebird) {
  for (const std::string source : {"S", "F"}) {
    Log() = TCallbackLog();
    Run("DELETE FROM DST; DELETE FROM SEEN; DELETE FROM LOG; COMMIT;");
    RunBlock("  X = vlmc_CopyData(" + source + ", F, 'dst', 'SELECT ID, NAME, AMOUNT, FLAG FROM SRC ORDER BY ID',"
             " 'CommitAfter=500', CB);");
    EXPECT_TRUE(Errors().empty()) << source << ::testing::PrintToString(Errors());
    EXPECT_EQ(Notes(), "1|1234") << source;
    EXPECT_EQ(Rows("SELECT COUNT(*), MIN(N), MAX(N), SUM(N) FROM SEEN"), "1234|1|1234|761995") << source;
    EXPECT_EQ(Rows("SELECT COUNT(*), SUM(AMOUNT), SUM(IIF(FLAG, 1, 0)), MIN(EXTRA) FROM DST"),
              "1234|1142992.5000|617|dflt")
        << source;
    EXPECT_EQ(Rows("SELECT ID, NAME, AMOUNT, FLAG FROM DST WHERE ID IN (1, 1234) ORDER BY ID"),
              "1|n1|1.5000|False\n1234|n1234|1851.0000|True")
        << source;
  }
}

// Parameters come from block variables of their names; an empty result
// with EmptyTable empties the table; EmptyTable=0 keeps its rows.
TEST_F(CopyDataTest, EmptyTableAndParametersFromVariables) {
  const struct {
    std::string call;
    std::string note;
    std::string rows;
  } cases[] = {
      {"vlmc_CopyData(F, F, 'DST', 'SELECT ID, NAME FROM SRC WHERE ID <= :LOW', 'EmptyTable', NULL)", "1|2",
       "1|n1\n2|n2"},
      {"vlmc_CopyData(S, F, 'DST', 'SELECT ID, NAME FROM SRC WHERE ID < 0', 'EmptyTable', '')", "1|0", ""},
      {"vlmc_CopyData(S, F, 'DST', 'SELECT ID, NAME FROM SRC WHERE ID = :LOW', 'EmptyTable=0', NULL)", "1|1",
       "2|n2\n7|seven"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run("DELETE FROM DST; DELETE FROM LOG; INSERT INTO DST (ID, NAME) VALUES (7, 'seven'); COMMIT;");
    RunBlock("  X = " + c.call + ";");
    EXPECT_TRUE(Errors().empty()) << c.call << ::testing::PrintToString(Errors());
    EXPECT_EQ(Notes(), c.note) << c.call;
    EXPECT_EQ(Rows("SELECT ID, NAME FROM DST ORDER BY ID"), c.rows) << c.call;
  }
}

TEST_F(CopyDataTest, CreateTableTypesFollowTheSourceColumns) {
  RunBlock("  X = vlmc_CopyData(S, F, 'MADE', 'SELECT ID, NAME, AMOUNT, FLAG FROM SRC WHERE ID <= 3',"
           " 'CreateTable', NULL);\n"
           "  X = vlmc_CopyData(F, F, '\"Made here\"', 'SELECT ID, NAME, AMOUNT FROM SRC WHERE ID <= 2',"
           " 'CreateTable;DontQuoteIdents', NULL);");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(), "1|2");
  const std::string types =
      "SELECT LIST(C, ' ') FROM (SELECT TRIM(RF.RDB$FIELD_NAME) || ':' || F.RDB$FIELD_TYPE || ':' || "
      "F.RDB$FIELD_SCALE AS C FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME = '";
  EXPECT_EQ(Rows(types + "MADE' ORDER BY RF.RDB$FIELD_POSITION)"), "ID:16:0 NAME:37:0 AMOUNT:27:0 FLAG:7:0");
  EXPECT_EQ(Rows(types + "Made here' ORDER BY RF.RDB$FIELD_POSITION)"), "ID:8:0 NAME:37:0 AMOUNT:16:-4");
  EXPECT_EQ(Rows("SELECT ID, NAME, AMOUNT, FLAG FROM MADE ORDER BY ID"), "1|n1|1.5|0\n2|n2|3|1\n3|n3|4.5|0");
  EXPECT_EQ(Rows("SELECT ID, NAME, AMOUNT FROM \"Made here\" ORDER BY ID"), "1|n1|1.5000\n2|n2|3.0000");
}

// Columns match by position: a shorter select leaves the rest to their
// defaults, a longer one loses its extra columns.
TEST_F(CopyDataTest, MoreAndFewerColumnsThanTheTable) {
  RunBlock("  X = vlmc_CopyData(S, F, 'DST', 'SELECT ID FROM SRC WHERE ID <= 2', '', NULL);\n"
           "  X = vlmc_CopyData(F, F, 'ORDERS', 'SELECT ID + 100, NAME, AMOUNT FROM SRC WHERE ID = 1', '', NULL);");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Rows("SELECT ID, NAME, AMOUNT, FLAG, EXTRA FROM DST ORDER BY ID"), "1||||dflt\n2||||dflt");
  EXPECT_EQ(Rows("SELECT ID, NAME FROM ORDERS ORDER BY ID"), "1|upper\n101|n1");
}

// A column named with a double quote is created and filled.
TEST_F(CopyDataTest, ColumnsNamedWithQuotes) {
  RunBlock("  X = vlmc_CopyData(F, F, 'QT', 'SELECT ID, NAME AS \"col\"\"q\" FROM SRC WHERE ID <= 2', 'CreateTable', NULL);");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Rows("SELECT ID, \"col\"\"q\" FROM QT ORDER BY ID"), "1|n1\n2|n2");
}

// A quoted name is the table of that exact name, emptied and filled as
// such; ORDERS beside it keeps its row.
TEST_F(CopyDataTest, AQuotedTableNameIsWrittenQuoted) {
  Run("INSERT INTO \"Orders\" VALUES (9, 'old'); COMMIT;");
  RunBlock("  X = vlmc_CopyData(S, F, '\"Orders\"', 'SELECT ID, NAME FROM SRC WHERE ID <= 2', 'EmptyTable', NULL);");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Rows("SELECT ID, NAME FROM \"Orders\" ORDER BY ID"), "1|n1\n2|n2");
  EXPECT_EQ(Rows("SELECT ID, NAME FROM ORDERS ORDER BY ID"), "1|upper");
}

TEST_F(CopyDataTest, ADialectOneDestinationGetsUnquotedNames) {
  const std::string old = Dir.File("dialect1.fdb");
  CreateTestDatabase(old, 1);
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; DECLARE VARIABLE D VARIANT; DECLARE VARIABLE X VARIANT; BEGIN\n"
      "  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
      "  D = vlmc_CreateConnection(__ctFirebird, 'DBName=" + old + ";user=SYSDBA;password=masterkey');\n"
      "  X = vlmc_CopyData(S, D, 'old_t', 'SELECT ID, NAME FROM SRC WHERE ID <= 2', 'CreateTable', NULL);\n"
      "  INSERT INTO LOG VALUES (1, :X);\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(), "1|2");
  EXPECT_EQ(QueryRows(old, "SELECT ID, NAME FROM OLD_T ORDER BY ID"), "1|n1\n2|n2");
}

// Each check fails with its message before a row is written.
TEST_F(CopyDataTest, ChecksFailWithTheirMessages) {
  const struct {
    std::string call;
    std::string message;
  } cases[] = {
      {"vlmc_CopyData(NULL, F, 'DST', 'SELECT ID FROM SRC', '', NULL)", "Invalid source connection."},
      {"vlmc_CopyData(0, F, 'DST', 'SELECT ID FROM SRC', '', NULL)", "Invalid source connection."},
      {"vlmc_CopyData('abc', F, 'DST', 'SELECT ID FROM SRC', '', NULL)", "Invalid source connection."},
      {"vlmc_CopyData(S, 12345, 'DST', 'SELECT ID FROM SRC', '', NULL)", "Invalid destination connection."},
      {"vlmc_CopyData(F, S, 'DST', 'SELECT ID FROM SRC', '', NULL)",
       "Destination connection must be InterBase/Firebird connection."},
      {"vlmc_CopyData(S, F, 'DST', 'WITH A AS (SELECT ID FROM SRC) SELECT * FROM A', '', NULL)",
       "Invalid SELECT statement."},
      {"vlmc_CopyData(S, F, 'DST', 'SELECT', '', NULL)", "Invalid SELECT statement."},
      {"vlmc_CopyData(S, F, 'NOWHERE', '/* first */ SELECT ID FROM SRC', 'CommitAfter=x;;=;garbage', NULL)",
       "There is no NOWHERE table in the destination database."},
      {"vlmc_CopyData(S, F, 'DST', 'SELECT ID FROM NO_SUCH_TABLE', '', NULL)", "no such table"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunBlock("  X = " + c.call + ";");
    const Lines errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << c.call;
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM DST"), "0") << c.call;
  }
}

// A row the table refuses ends the copy: the rows before it stay, and the
// host hears the server's error.
TEST_F(CopyDataTest, AFailingRowKeepsTheRowsBeforeIt) {
  Source.Sqlite("UPDATE SRC SET ID = NULL WHERE ID = 700;");
  RunBlock("  X = vlmc_CopyData(S, F, 'DST', 'SELECT ID, NAME FROM SRC ORDER BY rowid', 'CommitAfter=500', CB);");
  const Lines errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ID"), std::string::npos) << errors[0];
  EXPECT_EQ(Rows("SELECT COUNT(*), MIN(ID), MAX(ID) FROM DST"), "699|1|699");
  EXPECT_EQ(Rows("SELECT COUNT(*), MAX(N) FROM SEEN"), "699|699");
}

}  // namespace
}  // namespace quaver::test
