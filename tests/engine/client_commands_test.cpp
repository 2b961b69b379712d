// The engine's side of INSERTEX, DISPLAY and BATCH: the events a host of the
// engine itself sees, the commits of a long import and the batch list.
#include <gtest/gtest.h>

#include "engine/script_engine.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class EngineCommandsTest : public FbFixture {
 protected:
  EngineCommandsTest() {
    Engine.SetDatabase(&Database);
    Engine.UseCurrentConnect = true;
    Engine.OnError = [this](TpFIBScript&, EScriptError& error) {
      Errors.push_back(error.Message());
      ErrorTexts.push_back(error.StatementText);
    };
  }

  void Run(const std::string& script) {
    Engine.ScriptText.SetText(script);
    Engine.Execute();
  }
  // Counted by a transaction of its own: what is committed.
  std::string Committed(const std::string& sql) {
    TFIBTransaction reader;
    reader.SetDefaultDatabase(&Database);
    reader.TRParams.SetText("read_committed\nrec_version\nnowait\n");
    reader.StartTransaction();
    TFIBQuery query;
    query.SetTransaction(&reader);
    query.SetSQL(sql);
    query.ExecQuery();
    const std::string value = query.Fields(0).AsString();
    query.Close();
    reader.Commit();
    return value;
  }

  TpFIBScript Engine;
  Lines Errors;
  Lines ErrorTexts;
};

TEST_F(EngineCommandsTest, DisplayHandsTheNameToTheHost) {
  Lines names;
  Run("DISPLAY 'report one.html';\nDISPLAY \"b\";\nDISPLAY plain.txt;\n");
  EXPECT_TRUE(names.empty());
  Engine.OnDisplay = [&names](TpFIBScript&, TScriptStatement& stmt, const std::string& name, bool& handled) {
    EXPECT_EQ(stmt.Kind, ssDisplay);
    EXPECT_FALSE(handled);
    names.push_back(name);
  };
  Run("DISPLAY 'report one.html';\nDISPLAY \"b\";\nDISPLAY plain.txt;\n");
  EXPECT_EQ(names, (Lines{"report one.html", "b", "plain.txt"}));
  EXPECT_EQ(Errors, Lines{});
}

TEST_F(EngineCommandsTest, InsertExCountsRowsAndCommitsEvery500) {
  std::string csv;
  for (int i = 1; i <= 1201; ++i) csv += std::to_string(i) + ",row " + std::to_string(i) + "\n";
  WriteFile(Dir.File("rows.csv"), csv);
  int lastProgress = 0;
  int calls = 0;
  std::string committedAt750;
  Engine.OnProgressUpdate = [&](TpFIBScript&, TScriptStatement& stmt, int rows) {
    EXPECT_EQ(stmt.Kind, ssInsertEx);
    EXPECT_EQ(rows, lastProgress + 1);
    lastProgress = rows;
    ++calls;
    if (rows == 750) committedAt750 = Committed("SELECT COUNT(*) FROM ROWS_IN");
  };
  Run("CREATE TABLE ROWS_IN (N INTEGER, TXT VARCHAR(20));\n"
      "INSERTEX INTO ROWS_IN FROM CSV '" + Dir.File("rows.csv") + "';\n");
  EXPECT_EQ(Errors, Lines{});
  EXPECT_EQ(calls, 1201);
  EXPECT_EQ(committedAt750, "500");
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM ROWS_IN"), "1201");
  EXPECT_EQ(Committed("SELECT TXT FROM ROWS_IN WHERE N = 1201"), "row 1201");
}

// A report that ends the run ends the import too; what was inserted before
// it is committed.
TEST_F(EngineCommandsTest, InsertExStopsWhenAnErrorAbortsTheRun) {
  WriteFile(Dir.File("bad.csv"), "1\nx\n3\n");
  Engine.AbortOnError = true;
  Run("CREATE TABLE NUMS (N INTEGER);\nINSERTEX INTO NUMS FROM CSV '" + Dir.File("bad.csv") +
      "';\nINSERT INTO NUMS VALUES (9);\n");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Source line (#2) is: x"), std::string::npos) << Errors[0];
  EXPECT_EQ(Committed("SELECT LIST(N) FROM NUMS"), "1");
}

TEST_F(EngineCommandsTest, ShellErrorTextAndTimeLimit) {
  Run("SET TERM ^;\nSHELL printf 'gr\\201n' >&2^\n");
  // Only a command that cannot end within it meets the short limit.
  Engine.ShellTimeout = 300;
  Run("SET TERM ^;\nSHELL sleep 60^\n");
  // Standard error is read in the OEM code page (850): 0x81 is u umlaut.
  EXPECT_EQ(Errors, (Lines{"gr\xFCn", "The command did not end within 300 ms and was stopped."}));
  EXPECT_EQ(ErrorTexts[1], "SHELL sleep 60 ");
}

// Without a connection the commands that need one report it; SHELL runs.
TEST(EngineCommandsWithoutDatabase, ReportInsteadOfFailing) {
  TempDir dir;
  WriteFile(dir.File("a.csv"), "1,2\n");
  TpFIBScript engine;
  Lines errors;
  engine.OnError = [&errors](TpFIBScript&, EScriptError& error) { errors.push_back(error.Message()); };
  engine.ScriptText.SetText("INSERTEX INTO T FROM CSV '" + dir.File("a.csv") +
                            "';\nDESCRIBE TABLE T 'x';\nDESCRIBE FIELD A TABLE T 'x';\nSHELL true;\n");
  engine.Execute();
  EXPECT_EQ(errors.size(), 3u);
}

TEST_F(EngineCommandsTest, BatchListCollectsStatements) {
  Run("CREATE TABLE B (X INTEGER);\nBATCH START;\n");
  EXPECT_FALSE(Engine.BatchMode);  // the client library lacks the batch call
  EXPECT_FALSE(Engine.BatchSupported);

  // Collecting, as with a client library that has the call.
  Engine.BatchMode = true;
  Engine.BatchList.Add("old item");
  Run("INSERT INTO B VALUES (1) /* one */;\n  INSERT INTO B VALUES (2);\nBATCH EXECUTE;\n");
  EXPECT_FALSE(Engine.BatchMode);
  EXPECT_EQ(Lines(Engine.BatchList.begin(), Engine.BatchList.end()),
            (Lines{"old item", "INSERT INTO B VALUES (1) /* one */", "INSERT INTO B VALUES (2)"}));
  EXPECT_EQ(Errors, Lines{});
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM B"), "0");

  // A library without the call cannot send them; that is reported.
  Engine.BatchSupported = true;
  Run("BATCH EXECUTE;\n");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(ErrorTexts[0], "BATCH EXECUTE");
  Engine.BatchList.Clear();
  Run("BATCH EXECUTE;\n");
  EXPECT_EQ(Errors.back(), "BATCH EXECUTE: There are no statements to execute");
}

}  // namespace
}  // namespace quaver::test
