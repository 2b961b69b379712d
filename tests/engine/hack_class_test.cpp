#include "engine/hack_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaver {
namespace {

struct TStatementCase {
  const char* Script;
  const char* Progress;
};

// Engines without a database: every SQL statement fails, which is all the
// answers need.
TEST(StatementProgressText, ByKind) {
  const TStatementCase cases[] = {
      {"CONNECT 'srv:/db.fdb' USER 'SYSDBA';", "Connecting to: 'srv:/db.fdb'... using gds32.dll..., "},
      {"CREATE DATABASE '/db.fdb';", "Creating database '/db.fdb'... using gds32.dll..."},
      {"CREATE EXCEPTION E 'it''s';", "Creating exception E..."},
      {"CREATE TABLE \"T 1\" (A INT);", "Creating table \"T 1\"..."},
      {"COMMIT WORK;", "Commiting work..."},
      {"ROLLBACK;", "Rolling back..."},
      {"SELECT 1 FROM RDB$DATABASE;", "Executing SELECT ..."},
      {"COMMENT ON TABLE T IS 'x';", "Setting description for T..."},
      {"DESCRIBE GENERATOR G 'x';", ""},
      {"SET AUTODDL OFF;", ""},
      {"EXIT;", ""},
  };
  for (const TStatementCase& c : cases) {
    TpFIBScript engine;
    std::vector<std::string> progress;
    engine.OnBeforeExecuteStatement = [&](TpFIBScript& sender, TScriptStatement& stmt) {
      progress.push_back(StatementProgressText(sender, stmt));
      stmt.Skip = true;
    };
    engine.ScriptText.SetText(c.Script);
    engine.Execute();
    EXPECT_EQ(progress, std::vector<std::string>{c.Progress}) << c.Script;
  }
}

std::vector<std::string> lines;
int32_t StopAtEveryError(const char* statementText, const char*) {
  lines.push_back(std::string("ERROR ") + statementText);
  return 1;
}
int32_t RecordBefore(const char* statementText, const char*) {
  lines.push_back(std::string("BEFORE ") + statementText);
  return 0;
}

// An engine that runs a nested one (as INPUT does) shares the adapter with
// it: stopping the nested engine leaves the outer one running.
TEST(THackClass, AnswersActOnTheEngineThatAsked) {
  lines.clear();
  TCallbackSlots slots;
  slots.StatementErrorProc = StopAtEveryError;
  slots.BeforeStatementProc = RecordBefore;
  THackClass adapter(slots);
  TpFIBScript outer;
  TpFIBScript nested;
  adapter.Hook(outer);
  adapter.Hook(nested);
  nested.ScriptText.SetText("NESTED ONE;\nNESTED TWO;");
  const auto before = outer.OnBeforeExecuteStatement;
  outer.OnBeforeExecuteStatement = [&](TpFIBScript& sender, TScriptStatement& stmt) {
    before(sender, stmt);
    if (stmt.Line == 2) {
      nested.Execute();
      stmt.Skip = true;
    }
  };
  outer.ScriptText.SetText("RUN NESTED;\nOUTER TWO;");
  outer.Execute();
  EXPECT_EQ(lines, (std::vector<std::string>{"BEFORE RUN NESTED ", "BEFORE NESTED ONE ", "ERROR NESTED ONE",
                                             "BEFORE OUTER TWO ", "ERROR OUTER TWO"}));
  EXPECT_EQ(adapter.ErrorCount, 2);
}

}  // namespace
}  // namespace quaver
