// SQL statements sent to the server: automatic commits after DDL, data
// statements, parameters, procedures, selects and EXECUTE BLOCK.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class SqlStatementsTest : public LibraryTest {
 protected:
  SqlStatementsTest() : Path(Dir.File("sql.fdb")) {
    CreateTestDatabase(Path);
    Run("CREATE TABLE T (A INTEGER, B VARCHAR(10));\n"
        "CREATE TABLE LOG (N INTEGER);\n");
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  std::string Path;
};

TEST_F(SqlStatementsTest, ScriptsAndTheRowsTheyLeave) {
  const struct {
    const char* Script;
    const char* Rows;  // of T, ordered
    size_t Errors;
  } cases[] = {
      // The commit after DDL takes the data statements before it along.
      {"INSERT INTO T VALUES (1, 'a');\nCREATE INDEX IX_T ON T (A);\n", "1|a", 0},
      // Data statements alone are not committed when the script ends.
      {"INSERT INTO T VALUES (2, 'b');\n", "1|a", 0},
      // A failing DDL statement rolls back what was not committed.
      {"INSERT INTO T VALUES (3, 'c');\nCREATE TABLE T (X INTEGER);\nCOMMIT;\n", "1|a", 1},
      // A failing data statement rolls back nothing.
      {"INSERT INTO T VALUES (4, 'd');\nINSERT INTO T VALUES ('x', 'e');\nCOMMIT;\n", "1|a\n4|d", 1},
      // Without a parameter file every parameter is NULL.
      {"DELETE FROM T;\nINSERT INTO T (A, B) VALUES (5, :P);\nCOMMIT;\n", "5|", 0},
      {"INSERT INTO T (A, B) VALUES (6, 'f');\nREINSERT (7, 'g');\nUPDATE T SET B = 'u' WHERE A = 7;\n"
       "DELETE FROM T WHERE A = 5;\nCOMMIT;\n",
       "6|f\n7|u", 0},
      {"SET AUTODDL OFF;\nINSERT INTO T VALUES (8, 'h');\nCREATE TABLE OTHER (X INTEGER);\nROLLBACK;\n", "6|f\n7|u", 0},
      {"UPDATE OR INSERT INTO T (A, B) VALUES (6, 'z') MATCHING (A);\n"
       "MERGE INTO T USING RDB$DATABASE ON T.A = 7 WHEN MATCHED THEN UPDATE SET B = 'm';\nCOMMIT;\n",
       "6|z\n7|m", 0},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run(c.Script);
    EXPECT_EQ(Log().Of("ERROR").size(), c.Errors) << c.Script;
    EXPECT_EQ(QueryRows(Path, "SELECT A, B FROM T ORDER BY A"), c.Rows) << c.Script;
  }
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OTHER'"), "0");
}

TEST_F(SqlStatementsTest, ReinsertRepeatsOnlyTheLastInsert) {
  const struct {
    const char* Script;
    const char* Rows;     // of T
    const char* LogRows;  // of LOG
    size_t Errors;
  } cases[] = {
      // VALUES may touch its parentheses.
      {"INSERT INTO LOG (N) VALUES (1);\nINSERT INTO T(A,B) VALUES(20,'v');\nREINSERT(21,'w');\nCOMMIT;\n",
       "20|v\n21|w", "1", 0},
      {"insert into T (A, B)\r\nvalues (22, 'x');\nREINSERT (23, 'y');\nCOMMIT;\n", "20|v\n21|w\n22|x\n23|y", "1",
       0},
      // After an INSERT without VALUES there is nothing to repeat: the row
      // must not go into the table of an older INSERT.
      {"INSERT INTO LOG (N) VALUES (2);\nINSERT INTO T SELECT 24, 'VALUES' FROM RDB$DATABASE;\nREINSERT (3);\n"
       "UPDATE T SET B = 'z' WHERE A = 24;\nCOMMIT;\n",
       "20|v\n21|w\n22|x\n23|y\n24|z", "1\n2", 1},
      // Nor after a MERGE, whose table the REINSERT would claim to fill.
      {"INSERT INTO LOG (N) VALUES (5);\nMERGE INTO T USING RDB$DATABASE ON T.A = 24 WHEN MATCHED THEN UPDATE SET B = 'm';\n"
       "REINSERT (6);\nCOMMIT;\n",
       "20|v\n21|w\n22|x\n23|y\n24|m", "1\n2\n5", 1},
      {"REINSERT (4);\n", "20|v\n21|w\n22|x\n23|y\n24|m", "1\n2\n5", 1},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run(c.Script);
    EXPECT_EQ(Log().Of("ERROR").size(), c.Errors) << c.Script;
    EXPECT_EQ(QueryRows(Path, "SELECT A, B FROM T ORDER BY A"), c.Rows) << c.Script;
    EXPECT_EQ(QueryRows(Path, "SELECT N FROM LOG ORDER BY N"), c.LogRows) << c.Script;
  }
  EXPECT_EQ(Log().Lines.back(), "AFTER\t0\tREINSERT (4)");
}

TEST_F(SqlStatementsTest, FailuresReachTheHostWithTheirTexts) {
  Run("CREATE TABLE T (X INTEGER);\nINSERT INTO NOWHERE VALUES (1);\n");
  ASSERT_EQ(Log().Of("ERROR").size(), 2u);
  EXPECT_EQ(Log().Of("ERROR")[0].rfind("ERROR\tCREATE TABLE T (X INTEGER)\t", 0), 0u);
  EXPECT_EQ(Log().Of("AFTER"), (std::vector<std::string>{"AFTER\t0\tCREATE TABLE T (X INTEGER)",
                                                         "AFTER\t0\tINSERT INTO NOWHERE VALUES (1)"}));
}

TEST_F(SqlStatementsTest, ProceduresSelectsAndBlocks) {
  Run("CREATE PROCEDURE ADD_LOG (N INTEGER) RETURNS (TOTAL INTEGER) AS\n"
      "BEGIN INSERT INTO LOG VALUES (:N); SELECT COUNT(*) FROM LOG INTO :TOTAL; END;\n"
      "EXECUTE PROCEDURE ADD_LOG(1);\n"
      "EXECUTE PROCEDURE ADD_LOG(:N);\n"
      "SELECT * FROM LOG;\n"
      "WITH X AS (SELECT N FROM LOG) SELECT N FROM X;\n"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3) DO BEGIN I = I + 1; INSERT INTO LOG VALUES (10 + :I); END END;\n"
      "EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN FOR SELECT N FROM LOG INTO :N DO SUSPEND; END;\n"
      "EXECUTE BLOCK AS BEGIN nonsense; END;\n"
      "COMMIT;\n");
  ASSERT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_NE(Log().Of("ERROR")[0].find("nonsense"), std::string::npos);
  EXPECT_EQ(Log().Of("AFTER").size(), 9u);
  EXPECT_EQ(QueryRows(Path, "SELECT N FROM LOG ORDER BY N"), "\n1\n11\n12\n13");  // :N without a value is NULL
}

}  // namespace
}  // namespace quaver::test
