// vlmc_CompareTables run by a block as a host runs it: the master's and
// the subscriber's ITEMS compared, the result bits, the options, the
// callback's running count, and the written script applied.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/library/db_tools_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// The callback reports every count it is given.
const char* const kCallback = "EXECUTE VLMBLOCK (N INTEGER) AS BEGIN vlmc_Progress(''seen '' || N); END";

// Prepares differences on the subscriber, has a block compare the tables, and checks the result,
// the errors and the script. OnTarget changes and commits the subscriber's rows, Compare runs the
// block and returns what it reported last, and Script reads the file that comparison wrote.
// Compare names the same diff.sql on each call, so a test has to read or apply one script before
// it compares again.
class CompareTablesTest : public DbToolsTest {
 protected:
  // Runs statements on the target and commits them.
  void OnTarget(const std::string& sql) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // subscriber's rows unchanged.
    ASSERT_EQ(Quaver().Connect(ConnectParams(Target).c_str(), OnConnectError), 0);
    // The COMMIT matters because a comparison over another connection cannot see uncommitted rows.
    RunText(sql + "\nCOMMIT;\n");
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << sql;
  }

  // The result of comparing the tables into diff.sql, as the block shows it.
  std::string Compare(const std::string& options, const std::string& table = "ITEMS",
                      const std::string& callback = "") {
    // Options and callback are pasted between single quotes, so quotes inside them must arrive
    // already doubled, as in kCallback. A NULL result is reported as the word NULL, which keeps it
    // apart from "0".
    RunBlock("  X = vlmc_CompareTables(D, T, '" + table + "', '" + table + "', " + Quoted("diff.sql") + ", '" +
             options + "', '" + callback + "');\n"
             "  IF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress(X);");
    // The block reports X after the call returns, so the result follows whatever the callback
    // reported. An empty string means nothing was reported at all.
    const Texts progress = Progress();
    return progress.empty() ? "" : progress.back();
  }

  std::string Script() { return ReadFile(Dir.File("diff.sql")); }
};

// The result adds 1 for inserts, 2 for updates and 4 for deletes. Row 3 missing from the
// subscriber gives 1, an extra row 9 gives 4, and all three kinds give 7. The bits follow what was
// written, not what differs: the same extra row under OmitDeletes gives 0.
TEST_F(CompareTablesTest, ResultBitsSayWhichStatementsWereWritten) {
  const struct {
    const char* change;
    const char* options;
    const char* result;
    Texts present;
    Texts absent;
  } cases[] = {
      {"", "", "0", {}, {"INSERT INTO", "UPDATE ", "DELETE FROM"}},
      {"DELETE FROM ITEMS WHERE ID = 3;", "", "1", {"INSERT INTO"}, {"UPDATE ", "DELETE FROM"}},
      {"UPDATE ITEMS SET AMOUNT = 1 WHERE ID = 2;", "", "2", {"UPDATE "}, {"INSERT INTO", "DELETE FROM"}},
      {"INSERT INTO ITEMS (ID, NAME) VALUES (9, 'extra');", "", "4", {"DELETE FROM"}, {"INSERT INTO", "UPDATE "}},
      {"DELETE FROM ITEMS WHERE ID = 3; UPDATE ITEMS SET NOTE = 'other' WHERE ID = 1;"
       "INSERT INTO ITEMS (ID) VALUES (9);",
       "", "7", {"INSERT INTO", "UPDATE ", "DELETE FROM"}, {}},
      {"INSERT INTO ITEMS (ID) VALUES (9);", "OmitDeletes", "0", {}, {"DELETE FROM"}},
      {"INSERT INTO ITEMS (ID) VALUES (9);", "ProcessDELETEs=0", "0", {}, {"DELETE FROM"}},
      {"DELETE FROM ITEMS WHERE ID = 3;", "ProcessINSERTs=1", "1", {"INSERT INTO"}, {}},
      {"DELETE FROM ITEMS WHERE ID = 3;", "ProcessINSERTs=0", "0", {}, {"INSERT INTO"}},
      {"UPDATE ITEMS SET AMOUNT = 1 WHERE ID = 2;", "OmitUpdates;OmitInserts", "0", {}, {"UPDATE "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " / " + c.options);
    // Each case starts again from the same three rows, so no change leaks into the next one. The
    // first case, with no change, expects 0 and so holds these rows to be equal to the master's.
    // The case's change comes last and is committed together with them.
    OnTarget("DELETE FROM LOG_LINES; DELETE FROM ITEMS;\n"
             "INSERT INTO ITEMS VALUES (1, 'first', 12.3456, TRUE, 'a note', x'00FF10', '2026-01-02 03:04:05.1234');\n"
             "INSERT INTO ITEMS VALUES (2, 'second', -5.5, FALSE, NULL, NULL, '1999-12-31 23:59:59.9999');\n"
             "INSERT INTO ITEMS VALUES (3, 'third', 0, NULL, 'third note', x'DEADBEEF', NULL);\n" +
             std::string(c.change));
    EXPECT_EQ(Compare(c.options), c.result);
    EXPECT_EQ(Errors(), Texts{});
    const std::string script = Script();
    // The script's text is checked apart from the bits, so a bit set without its statement, or a
    // statement without its bit, fails.
    for (const std::string& text : c.present) EXPECT_NE(script.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(script.find(text), std::string::npos) << text;
  }
}

// The script applied to the subscriber leaves nothing to compare; the
// callback hears 1, 2, 3 as the rows are examined.
TEST_F(CompareTablesTest, TheScriptMakesTheTablesEqual) {
  // One difference of each kind: row 1 has to be inserted, row 3 updated and row 7 deleted, hence
  // 1 + 2 + 4 = 7.
  OnTarget("DELETE FROM ITEMS WHERE ID = 1; UPDATE ITEMS SET NOTE = 'changed', PICTURE = x'01' WHERE ID = 3;"
           "INSERT INTO ITEMS (ID, NAME, AMOUNT) VALUES (7, 'seven', 7);");
  EXPECT_EQ(Compare("", "ITEMS", kCallback), "7");
  Texts progress = Progress();
  // Drops the result line that Compare added after the callback's lines. Four counts remain for
  // keys 1, 2, 3 and 7: row 2 is counted though it is equal, and so are rows found on one side
  // only.
  progress.pop_back();
  EXPECT_EQ(progress, (Texts{"seen 1", "seen 2", "seen 3", "seen 4"}));
  ASSERT_EQ(Quaver().Connect(ConnectParams(Target).c_str(), OnConnectError), 0);
  // Clears the log so that the errors checked below come from running the script, not from the
  // comparison.
  Log() = TCallbackLog();
  RunFile(Dir.File("diff.sql"));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(QueryRows(Target, "SELECT ID, NAME, AMOUNT, NOTE, CHANGED FROM ITEMS ORDER BY ID"),
            QueryRows(Master, "SELECT ID, NAME, AMOUNT, NOTE, CHANGED FROM ITEMS ORDER BY ID"));
  // PICTURE holds binary data, so its hash is compared instead of the value as text.
  EXPECT_EQ(QueryRows(Target, "SELECT ID, HASH(PICTURE) FROM ITEMS ORDER BY ID"),
            QueryRows(Master, "SELECT ID, HASH(PICTURE) FROM ITEMS ORDER BY ID"));
  EXPECT_EQ(Compare(""), "0");
}

// The comparer's refusals and bad sides reach the block as errors, the
// result stays NULL.
TEST_F(CompareTablesTest, BadTablesAndSidesAreErrors) {
  TSQLiteODBCSource source;
  // This table has the right name and a primary key, so the cases with S are refused for the kind
  // of connection and not for a missing table or key.
  source.Sqlite("CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY);");
  // Master and subscriber are pasted into the call as expressions, which is why 'not a number'
  // carries its own quotes. 0 converts to a number but is no connection, while the text already
  // fails at the conversion, hence the different errors.
  const struct {
    const char* master;
    const char* subscriber;
    const char* table;
    const char* error;
  } cases[] = {
      {"D", "T", "NO_SUCH_TABLE", "There is no NO_SUCH_TABLE table in Master database!"},
      {"D", "T", "ACTIVE_ITEMS", "There is no primary key in master table!"},
      {"0", "T", "ITEMS", "Invalid master or target database"},
      {"D", "S", "ITEMS", "Invalid master or target database"},
      {"S", "T", "ITEMS", "Invalid master or target database"},
      {"D", "'not a number'", "ITEMS", "Invalid variant type conversion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // No TRY surrounds the call, so the error leaves the block and reaches the host's error
    // callback.
    RunBlock("  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
             "  X = -1;\n"
             "  X = vlmc_CompareTables(" + std::string(c.master) + ", " + c.subscriber + ", '" + c.table + "', '" +
             c.table + "', " + Quoted("diff.sql") + ", '', '');");
    const Texts errors = Errors();
    // This has to be an ASSERT, since the next line indexes the first error.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
}

// A comparison that fails leaves no script: not an empty one when the
// subscriber's table may not be read, not a header and an UPDATE without a
// COMMIT when the subscriber's keys stop arriving in order.
TEST_F(CompareTablesTest, AFailedComparisonLeavesNoScript) {
  // The subscriber's DUP has no primary key, so it can hold ID 2 twice; a repeated key counts as
  // out of order. ID 1 already differs (V is 1 against 0), so there is an update to write before
  // the repeated key is met.
  const std::string table = "CREATE TABLE DUP (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n";
  const std::string rows[] = {table + "INSERT INTO DUP VALUES (1, 1);\nINSERT INTO DUP VALUES (2, 2);\nCOMMIT;\n",
                              "CREATE TABLE DUP (ID INTEGER, V INTEGER);\nINSERT INTO DUP VALUES (1, 0);\n"
                              "INSERT INTO DUP VALUES (2, 0);\nINSERT INTO DUP VALUES (2, 2);\nCOMMIT;\n"};
  const std::string paths[] = {Master, Target};
  for (int i = 0; i < 2; ++i) {
    WriteFile(Dir.File("dup.sql"), rows[i]);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("dup.sql") + " " + paths[i]), "");
  }
  const struct {
    const char* user;
    const char* table;
    const char* error;
  } cases[] = {
      {"NOBODY", "ITEMS", "no permission for SELECT access to TABLE ITEMS"},
      {"SYSDBA", "DUP", "The keys of the target table do not arrive in ascending order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Opens the subscriber's database anew as S, because the user changes by case: NOBODY may not
    // read ITEMS, while SYSDBA gets as far as the keys of DUP.
    RunBlock("  S = vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=" + c.user + ";names=UTF8');\n"
             "  X = vlmc_CompareTables(D, S, '" + c.table + "', '" + c.table + "', " + Quoted("diff.sql") + ", '', '');");
    const Texts errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    // Checks for the file itself, since an empty script would also be wrong here.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
  }
}

}  // namespace
}  // namespace quaver::test

namespace quaver::test {
namespace {

// A WIN1252 key read over UTF8 arrives as UTF-8: the comparer orders it so,
// whatever order the server gives the set's own bytes (€ is 0x80, é 0xE9).
TEST_F(CompareTablesTest, SingleByteKeysOverUtf8Compare) {
  const std::string table = "CREATE TABLE K1252 (K VARCHAR(4) CHARACTER SET WIN1252 NOT NULL PRIMARY KEY, V INTEGER);\n";
  // In UTF-8 é (C3 A9) sorts before € (E2 82 AC), while in WIN1252 bytes € comes first. Merged by
  // UTF-8 order, a is inserted, b deleted, z updated from 9 to 2, é inserted and € left alone,
  // which gives 7.
  const std::string rows[] = {
      table + "INSERT INTO K1252 VALUES ('a', 1);\nINSERT INTO K1252 VALUES ('z', 2);\n"
              "INSERT INTO K1252 VALUES ('\xC3\xA9', 3);\nINSERT INTO K1252 VALUES ('\xE2\x82\xAC', 4);\nCOMMIT;\n",
      table + "INSERT INTO K1252 VALUES ('z', 9);\nINSERT INTO K1252 VALUES ('\xE2\x82\xAC', 4);\n"
              "INSERT INTO K1252 VALUES ('b', 5);\nCOMMIT;\n"};
  const std::string paths[] = {Master, Target};
  for (int i = 0; i < 2; ++i) {
    WriteFile(Dir.File("k1252.sql"), rows[i]);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("k1252.sql") + " " + paths[i]), "");
  }
  EXPECT_EQ(Compare("", "K1252"), "7");
  EXPECT_EQ(Errors(), Texts{});
  ASSERT_EQ(Quaver().Connect(ConnectParams(Target).c_str(), OnConnectError), 0);
  Log() = TCallbackLog();
  RunFile(Dir.File("diff.sql"));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  // The cast to OCTETS shows the stored bytes and sorts by them, so a key the script wrote in the
  // wrong encoding would differ from the master's.
  const char* select = "SELECT CAST(K AS VARCHAR(4) CHARACTER SET OCTETS), V FROM K1252 ORDER BY 1";
  EXPECT_EQ(QueryRows(Target, select), QueryRows(Master, select));
  EXPECT_EQ(Compare("", "K1252"), "0");
  EXPECT_EQ(Errors(), Texts{});
}

}  // namespace
}  // namespace quaver::test
