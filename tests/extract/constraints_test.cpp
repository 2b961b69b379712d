// Keys, checks and indices: written after the tables, named as the user
// named them, with the index clause only where it says something.
#include <gtest/gtest.h>

#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

// Extracts tables with keys, checks and indices and looks for the separate ALTER TABLE and CREATE
// INDEX statements that follow the tables. The fixture's constructor limits output to DDL without
// comments. The first test covers the statement forms and their order, the next two list fifty
// tables and make sure that unlisted ones stay out, and the last writes one file per table. Apart
// from that last test, the checks search the script for fragments instead of comparing it whole.
class ConstraintsTest : public ExtractTest {
 protected:
  ConstraintsTest() {
    Extractor.DDLOnly = true;
    Extractor.Options &= ~ExtractOptionBit(eopIncludeComments);
  }
};

TEST_F(ConstraintsTest, KeyChecksAndIndexStatements) {
  // T leaves its key and check unnamed, so the server names them itself. V names its index
  // differently from its constraint, and W uses the same name for both but a descending index.
  Build(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER NOT NULL, B INTEGER NOT NULL, C INTEGER,"
      " CHECK (C > 0));\n"
      "CREATE TABLE U (ID INTEGER NOT NULL, CONSTRAINT PK_U PRIMARY KEY (ID));\n"
      "CREATE TABLE V (ID INTEGER NOT NULL, CONSTRAINT PK_V PRIMARY KEY (ID) USING INDEX IX_V);\n"
      "CREATE TABLE W (ID INTEGER NOT NULL, CONSTRAINT PK_W PRIMARY KEY (ID) USING DESCENDING INDEX PK_W);\n"
      "CREATE TABLE P (X INTEGER NOT NULL, Y INTEGER NOT NULL, CONSTRAINT UQ_P UNIQUE (X, Y));\n"
      "CREATE TABLE C (A INTEGER, B INTEGER, CONSTRAINT FK_C FOREIGN KEY (A, B) REFERENCES P (X, Y)"
      " ON DELETE CASCADE, CONSTRAINT CK_C CHECK (A <> B));\n"
      "CREATE UNIQUE DESCENDING INDEX IX_T_AB ON T (A, B);\n"
      "ALTER INDEX IX_T_AB INACTIVE;\n"
      "CREATE INDEX IX_T_EXPR ON T COMPUTED BY (A + B);\n");
  for (const char* name : {"T", "U", "V", "W", "P", "C"}) Extractor.AddObjectName(eoTables, name);
  const std::string script = Run();
  // A USING clause appears only where the index differs from the default: another name for V,
  // descending order for W. PK_U has neither and gets none. An inactive index is created first and
  // then switched off by a second statement.
  const char* statements[] = {
      "ALTER TABLE T ADD PRIMARY KEY (ID);\r\n",
      "ALTER TABLE U ADD CONSTRAINT PK_U PRIMARY KEY (ID);\r\n",
      "ALTER TABLE V ADD CONSTRAINT PK_V PRIMARY KEY (ID)\r\nUSING INDEX IX_V;\r\n",
      "ALTER TABLE W ADD CONSTRAINT PK_W PRIMARY KEY (ID)\r\nUSING DESCENDING INDEX PK_W;\r\n",
      "ALTER TABLE P ADD CONSTRAINT UQ_P UNIQUE (X, Y);\r\n",
      "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (A, B) REFERENCES P (X, Y) ON DELETE CASCADE;\r\n",
      "ALTER TABLE T ADD CHECK (C > 0);\r\n",
      "ALTER TABLE C ADD CONSTRAINT CK_C CHECK (A <> B);\r\n",
      "CREATE UNIQUE DESCENDING INDEX IX_T_AB ON T (A, B);\r\nALTER INDEX IX_T_AB INACTIVE;\r\n",
      "CREATE INDEX IX_T_EXPR ON T COMPUTED BY (A + B);\r\n",
  };
  for (const char* statement : statements) EXPECT_NE(script.find(statement), std::string::npos) << statement << script;
  // Checks, uniques, primary keys, foreign keys, then indices.
  EXPECT_LT(script.find("CHECK (C > 0)"), script.find("UNIQUE (X, Y)"));
  // Each find gives the first match, so these lines compare where each kind of statement begins. A
  // missing text would give npos, the largest value, and could pass on the right-hand side, so the
  // presence checks above have to come first.
  EXPECT_LT(script.find("UNIQUE (X, Y)"), script.find("PRIMARY KEY"));
  EXPECT_LT(script.find("PRIMARY KEY"), script.find("FOREIGN KEY"));
  EXPECT_LT(script.find("FOREIGN KEY"), script.find("CREATE UNIQUE DESCENDING INDEX"));
  // Server-made names start with RDB$ for indices and INTEG_ for constraints. In a script they
  // could clash with the names another database hands out.
  EXPECT_EQ(script.find("RDB$"), std::string::npos);
  EXPECT_EQ(script.find("INTEG_"), std::string::npos);
}

TEST_F(ConstraintsTest, FiftyTablesReadEveryIndexAndKeepTheListedOnes) {
  std::string sql;
  // Creates T0 to T50, one table more than the test lists, so T50 shows whether the result is
  // filtered.
  for (int i = 0; i < 51; ++i) {
    const std::string table = "T" + std::to_string(i);
    sql += "CREATE TABLE " + table + " (A INTEGER);\nCREATE INDEX IX_" + table + " ON " + table + " (A);\n";
  }
  Build(sql);
  for (int i = 0; i < 50; ++i) Extractor.AddObjectName(eoTables, "T" + std::to_string(i));
  const std::string script = Run();
  EXPECT_NE(script.find("CREATE INDEX IX_T49 ON T49 (A);"), std::string::npos);
  EXPECT_EQ(script.find("IX_T50"), std::string::npos);
}

TEST_F(ConstraintsTest, FiftyTablesReadEveryTableAndKeepTheListedOnes) {
  std::string sql;
  for (int i = 0; i < 52; ++i) {
    const std::string table = "T" + std::to_string(i);
    // Each table after T0 refers to the key of the one before it, so they must be created in
    // ascending order. T50 points at T49, which ties an unlisted table to a listed one.
    sql += "CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10) UNIQUE, A INTEGER CHECK (A > 0)" +
           (i > 0 ? ", P INTEGER REFERENCES T" + std::to_string(i - 1) : std::string()) + ");\n" +
           "COMMENT ON COLUMN " + table + ".A IS 'A of " + table + "';\n";
  }
  // Moves A ahead of ID, so the expected CREATE TABLE T0 holds only if columns are written by
  // position and not in the order they were created.
  sql += "ALTER TABLE T0 ALTER COLUMN A POSITION 1;\n";
  Build(sql);
  // Needed for the DESCRIBE FIELD statement expected below.
  Extractor.Options |= ExtractOptionBit(eopExtractDescriptions);
  for (int i = 0; i < 50; ++i) Extractor.AddObjectName(eoTables, "T" + std::to_string(i));
  const std::string script = Run();
  const char* texts[] = {
      "CREATE TABLE T0 (\r\n    A   INTEGER,\r\n    ID  INTEGER NOT NULL,\r\n    B   VARCHAR(10)",
      "ALTER TABLE T49 ADD PRIMARY KEY (ID);\r\n",
      "ALTER TABLE T49 ADD UNIQUE (B);\r\n",
      "ALTER TABLE T49 ADD CHECK (A > 0);\r\n",
      "ALTER TABLE T49 ADD FOREIGN KEY (P) REFERENCES T48 (ID);\r\n",
      "DESCRIBE FIELD A TABLE T49\r\n'A of T49';\r\n",
  };
  for (const char* text : texts) EXPECT_NE(script.find(text), std::string::npos) << text << script;
  // No listed name contains T50 or T51, so a match could only come from an unlisted table.
  EXPECT_EQ(script.find("T50"), std::string::npos);
  EXPECT_EQ(script.find("T51"), std::string::npos);
}

TEST_F(ConstraintsTest, PerObjectModeAppendsToTheTableFile) {
  Build("CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, CONSTRAINT PK_T PRIMARY KEY (ID));\n"
        "CREATE INDEX IX_T ON T (A);\n");
  Extractor.SetFileName("");
  Extractor.VCSFiles = true;
  Extractor.SetOutputDirectory(Dir.Path().string());
  Extractor.AddObjectName(eoTables, "T");
  // Turns the option cleared by the constructor back on: the table's file must hold no comment
  // boxes even so.
  Extractor.Options |= ExtractOptionBit(eopIncludeComments);
  Extractor.Extract();
  // The key and the index are added to the file that already holds the table. Each addition starts
  // with a line break, and the file ends without one.
  EXPECT_EQ(ReadFile(Dir.Path() / "tbl.T"),
            "CREATE TABLE T (\r\n    ID  INTEGER NOT NULL,\r\n    A   INTEGER\r\n);"
            "\r\nALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);"
            "\r\nCREATE INDEX IX_T ON T (A);");
}

}  // namespace
}  // namespace quaver::test
