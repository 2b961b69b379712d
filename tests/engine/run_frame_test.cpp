// The engine's run frame and error routine: which statements run after a
// failure, when the connection is closed, what is rolled back and which
// events fire.
#include <gtest/gtest.h>

#include "engine/script_engine.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class RunFrameTest : public FbFixture {
 protected:
  RunFrameTest() {
    ExecSQL("CREATE TABLE T (A INTEGER)");
    Transaction.Commit();
  }

  // Runs the script on a fresh engine set up by the case.
  void Run(const std::string& script, const std::function<void(TpFIBScript&)>& setUp) {
    TpFIBScript engine;
    engine.SetDatabase(&Database);
    // The routine decides about the abort after the event.
    engine.OnError = [this](TpFIBScript& sender, EScriptError&) {
      Events.push_back("error");
      if (IgnoreErrors) sender.IgnoreNextError = true;
    };
    engine.AfterScriptExecuted = [this](TpFIBScript&) { Events.push_back("end"); };
    setUp(engine);
    engine.ScriptText.SetText(script);
    engine.Execute();
    StillConnected = Database.Connected();
    TransactionActive = engine.Transaction().Active();
  }
  // Tables and rows as committed, read by a transaction of its own.
  std::string Committed() {
    if (!Database.Connected()) Database.Open();
    Transaction.StartTransaction();
    const std::string value = QueryValue(
        "SELECT LIST(N, ',') || '|' || (SELECT COUNT(*) FROM T) FROM (SELECT TRIM(RDB$RELATION_NAME) N "
        "FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_ID)");
    Transaction.Commit();
    return value;
  }

  Lines Events;
  bool IgnoreErrors = false;
  bool StillConnected = false;
  bool TransactionActive = false;
};

TEST_F(RunFrameTest, FailuresAbortsAndTheConnection) {
  const std::string script = "INSERT INTO T VALUES (1);\nBAD ONE;\nCREATE TABLE B (X INTEGER);\n";
  const struct {
    const char* Name;
    std::function<void(TpFIBScript&)> SetUp;
    bool Ignore;
    const char* Committed;
    Lines Events;
    bool Connected;
  } cases[] = {
      // The plain failure rolls back the insert; the script goes on.
      {"default", [](TpFIBScript&) {}, false, "T,B|0", {"error", "end"}, false},
      {"keep connection", [](TpFIBScript& e) { e.KeepConnection = true; }, false, "T,B|0",
       {"error", "end"}, true},
      {"abort", [](TpFIBScript& e) { e.AbortOnError = true; }, false, "T|0",
       {"error", "end"}, false},
      // An abort disconnects also when the connection is to be kept.
      {"abort, keep connection",
       [](TpFIBScript& e) {
         e.AbortOnError = true;
         e.KeepConnection = true;
       },
       false, "T|0", {"error", "end"}, false},
      {"abort, current connection",
       [](TpFIBScript& e) {
         e.AbortOnError = true;
         e.UseCurrentConnect = true;
       },
       false, "T|0", {"error", "end"}, true},
      {"abort ignored once", [](TpFIBScript& e) { e.AbortOnError = true; }, true, "T,B|0",
       {"error", "end"}, false},
  };
  for (const auto& c : cases) {
    if (!Database.Connected()) Database.Open();
    Events.clear();
    IgnoreErrors = c.Ignore;
    Run(script, c.SetUp);
    EXPECT_EQ(Events, c.Events) << c.Name;
    EXPECT_EQ(StillConnected, c.Connected) << c.Name;
    EXPECT_EQ(Committed(), c.Committed) << c.Name;
    Transaction.StartTransaction();
    ExecSQL("EXECUTE BLOCK AS BEGIN IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'B')) "
            "THEN EXECUTE STATEMENT 'DROP TABLE B'; END");
    Transaction.Commit();
  }
}

// Data statements stay uncommitted; an abort with RollbackOnAbort undoes
// them even when the connection is the host's.
TEST_F(RunFrameTest, RollbackOnAbort) {
  for (const bool rollback : {false, true}) {
    Events.clear();
    Run("SET AUTODDL OFF;\nINSERT INTO T VALUES (1);\nINSERT INTO T VALUES ('x');\nCOMMIT;\n",
        [rollback](TpFIBScript& e) {
          e.AbortOnError = true;
          e.UseCurrentConnect = true;
          e.RollbackOnAbort = rollback;
        });
    EXPECT_TRUE(StillConnected);
    EXPECT_EQ(TransactionActive, !rollback);
    EXPECT_EQ(Events, (Lines{"error", "end"}));
  }
  EXPECT_EQ(Committed(), "T|0");
}

// On the host's connection the script neither closes nor reopens it: the
// host's own transaction lives on.
TEST_F(RunFrameTest, CurrentConnectionIsNeverReplaced) {
  Transaction.StartTransaction();
  ExecSQL("INSERT INTO T VALUES (7)");
  // An INPUT file works on the same terms.
  const std::string nested = Dir.File("nested.sql");
  WriteFile(nested, "RECONNECT;\nCONNECT '" + DatabasePath + "';\nEXIT;\n");
  Run("RECONNECT;\nCONNECT '" + DatabasePath + "';\nINPUT '" + nested + "';\nEXIT;\n",
      [](TpFIBScript& e) { e.UseCurrentConnect = true; });
  EXPECT_EQ(Events, Lines{"end"});
  ASSERT_TRUE(Transaction.Active());
  Transaction.Commit();
  EXPECT_EQ(Committed(), "T|1");
}

TEST_F(RunFrameTest, MissingFilesAndEmptyScriptsFireNoEnd) {
  Run("", [](TpFIBScript&) {});
  EXPECT_EQ(Events, Lines{});
  EXPECT_TRUE(StillConnected);
  // Text without a statement is still a run.
  Run("\r\n  /* only a comment */\r\n", [](TpFIBScript&) {});
  EXPECT_EQ(Events, Lines{"end"});
  EXPECT_FALSE(StillConnected);
  Database.Open();
  Events.clear();
  TpFIBScript engine;
  engine.SetDatabase(&Database);
  engine.OnError = [this](TpFIBScript&, EScriptError& error) { Events.push_back(error.Message()); };
  engine.AfterScriptExecuted = [this](TpFIBScript&) { Events.push_back("end"); };
  engine.ExecuteFile(Dir.File("none.sql"));
  EXPECT_EQ(Events, Lines{"Cannot open file: " + Dir.File("none.sql")});
  EXPECT_TRUE(Database.Connected());
}

}  // namespace
}  // namespace quaver::test
