/*
 * Checks the progress line worded for each kind of statement, and how THackClass passes the events
 * of script engines on to plain callback functions. The first test takes the text in the engine's
 * before-statement event and then skips the statement. The second hooks two engines to one
 * adapter, runs one inside the other, and compares the order of the recorded calls.
 */
#include "engine/hack_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaver {
namespace {

struct TStatementCase {
  const char* Script;
  // One line for each statement of the script, parted by line feeds. An empty string still stands
  // for one statement, whose progress text is empty.
  const char* Progress;
};

// Engines without a database: every SQL statement fails, which is all the
// answers need.
TEST(StatementProgressText, ByKind) {
  // The texts are compared to the letter, trailing blanks included. A quoted name keeps its
  // quotes, and sequences are reported as generators. DESCRIBE FIELD T.A names only T, while
  // COMMENT ON COLUMN T.A names T.A. REINSERT has no table of its own and reports that of the
  // INSERT before it, even though that one was skipped.
  const TStatementCase cases[] = {
      {"CONNECT 'srv:/db.fdb' USER 'SYSDBA';", "Connecting to: 'srv:/db.fdb'... using gds32.dll..., "},
      {"CREATE DATABASE '/db.fdb';", "Creating database '/db.fdb'... using gds32.dll..."},
      {"CREATE EXCEPTION E 'it''s';", "Creating exception E..."},
      {"CREATE TABLE \"T 1\" (A INT);", "Creating table \"T 1\"..."},
      {"COMMIT WORK;", "Commiting work..."},
      {"ROLLBACK;", "Rolling back..."},
      {"SAVEPOINT S1;", "Setting savepoint S1..."},
      {"RELEASE SAVEPOINT S1 ONLY;", "Releasing savepoint S1..."},
      {"ROLLBACK WORK TO SAVEPOINT S1;", "Rolling back to savepoint S1..."},
      {"SELECT 1 FROM RDB$DATABASE;", "Executing SELECT ..."},
      {"COMMENT ON TABLE T IS 'x';", "Setting description for T..."},
      {"DESCRIBE GENERATOR G 'x';", ""},
      {"SET AUTODDL OFF;", ""},
      {"EXIT;", ""},
      {"CREATE DOMAIN D AS INT;", "Creating domain D..."},
      {"ALTER DOMAIN D SET DEFAULT 1;", "Altering domain D..."},
      {"DROP DOMAIN D;", "Dropping domain D..."},
      {"ALTER TABLE T ADD B INT;", "Altering table T..."},
      {"DROP TABLE T;", "Dropping table T..."},
      {"CREATE VIEW V AS SELECT 1 A FROM RDB$DATABASE;", "Creating view V..."},
      {"DROP VIEW V;", "Dropping view V..."},
      {"CREATE PROCEDURE P AS BEGIN END;", "Creating procedure P..."},
      {"ALTER PROCEDURE P AS BEGIN END;", "Altering procedure P..."},
      {"DROP PROCEDURE P;", "Dropping procedure P..."},
      {"CREATE TRIGGER TR FOR T AS BEGIN END;", "Creating trigger TR..."},
      {"ALTER TRIGGER TR INACTIVE;", "Altering trigger TR..."},
      {"DROP TRIGGER TR;", "Dropping trigger TR..."},
      {"ALTER EXCEPTION E 'x';", "Altering exception E..."},
      {"DROP EXCEPTION E;", "Dropping exception E..."},
      {"CREATE GENERATOR G;", "Creating generator G..."},
      {"SET GENERATOR G TO 1;", "Setting generator G..."},
      {"DROP SEQUENCE G;", "Dropping generator G..."},
      {"CREATE UNIQUE INDEX IX ON T (A);", "Creating index IX..."},
      {"ALTER INDEX IX INACTIVE;", "Altering index IX..."},
      {"DROP INDEX IX;", "Dropping index IX..."},
      {"CREATE ROLE R;", "Creating role R..."},
      {"DROP ROLE R;", "Dropping role R..."},
      {"DESCRIBE EXCEPTION E 'x';", "Setting description for E..."},
      {"DESCRIBE FIELD T.A 'x';", "Setting description for T..."},
      {"DESCRIBE ROLE R 'x';", ""},
      {"COMMENT ON COLUMN T.A IS 'x';", "Setting description for T.A..."},
      {"COMMENT ON DATABASE IS 'x';", "Setting description for ..."},
      {"COMMENT ON INDEX IX IS 'x';", ""},
      {"DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER;", "Declaring UDF F..."},
      {"DROP EXTERNAL FUNCTION F;", "Dropping UDF F..."},
      {"CREATE SHADOW 1 '/s.shd';", "Creating shadow 1..."},
      {"SET DOCUMENTATION D;", "Setting documentation D..."},
      {"INSERT INTO T VALUES (1);", "Inserting into T..."},
      {"INSERT INTO T VALUES (1); REINSERT (2);", "Inserting into T...\nInserting into T..."},
      {"UPDATE T SET A = 1;", "Updating T..."},
      {"DELETE FROM T;", "Deleting from T..."},
      {"GRANT SELECT ON T TO PUBLIC;", "Granting privileges ..."},
      {"REVOKE SELECT ON T FROM PUBLIC;", "Revoking privileges ..."},
      {"EXECUTE PROCEDURE P;", "Executing procedure P..."},
      {"EXECUTE VLMBLOCK AS BEGIN END;", "Executing VLMBlock ..."},
      {"INSERTEX INTO T FROM 'x.csv';", "Importing data from external file T..."},
      {"ALTER DATABASE ADD FILE 'x';", ""},
      {"RECREATE TABLE T (A INT);", ""},
      {"ALTER SEQUENCE G RESTART WITH 1;", ""},
      {"EXECUTE BLOCK AS BEGIN END;", ""},
      {"INPUT 'x.sql';", ""},
      {"QUIT;", ""},
      {"RECONNECT;", ""},
      {"SHELL ls;", ""},
      {"OUTPUT 'x.txt';", ""},
      {"DISPLAY 'x.html';", ""},
      {"BATCH START;", ""},
      {"MERGE INTO T USING RDB$DATABASE ON 1 = 1 WHEN MATCHED THEN DELETE;", ""},
      {"WITH X AS (SELECT 1 A FROM RDB$DATABASE) SELECT A FROM X;", ""},
      {"UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A);", ""},
      {"GRANT_ME;", ""},
  };
  for (const TStatementCase& c : cases) {
    // A new engine for each case, so that nothing remembered from one script, such as the table a
    // REINSERT refers to, reaches the next.
    TpFIBScript engine;
    std::vector<std::string> progress;
    engine.OnBeforeExecuteStatement = [&](TpFIBScript& sender, TScriptStatement& stmt) {
      progress.push_back(StatementProgressText(sender, stmt));
      // Set once the text is taken, so that statements such as SHELL ls, INPUT or CONNECT are not
      // carried out.
      stmt.Skip = true;
    };
    engine.ScriptText.SetText(c.Script);
    engine.Execute();
    std::vector<std::string> expected;
    // Splits at line feeds: "a\nb" gives "a", then "b". On the last piece end is npos, so substr
    // takes all that is left and the loop stops after adding it; an empty text therefore yields
    // one empty entry.
    for (std::string rest = c.Progress;;) {
      const size_t end = rest.find('\n');
      expected.push_back(rest.substr(0, end));
      if (end == std::string::npos) break;
      rest.erase(0, end + 1);
    }
    EXPECT_EQ(progress, expected) << c.Script;
  }
}

// Shared by the two callbacks below, which get only texts and no pointer to a test's own data.
std::vector<std::string> lines;
int32_t StopAtEveryError(const char* statementText, const char*) {
  lines.push_back(std::string("ERROR ") + statementText);
  // A result other than 0 asks the engine to stop.
  return 1;
}
int32_t RecordBefore(const char* statementText, const char*) {
  lines.push_back(std::string("BEFORE ") + statementText);
  return 0;
}

// An engine that runs another one shares the adapter with it: a stop answer
// stops the engine that asked, not the other (an engine of INPUT passes a
// stop on to the engine around it by itself).
TEST(THackClass, AnswersActOnTheEngineThatAsked) {
  // The vector outlives the test, so a repeated run in the same process would otherwise start with
  // the old lines.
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
  // Hook has put the adapter's handler here. It is saved and called from the new one, since
  // replacing it outright would lose the BEFORE lines of the outer engine; this must therefore
  // come after Hook.
  const auto before = outer.OnBeforeExecuteStatement;
  outer.OnBeforeExecuteStatement = [&](TpFIBScript& sender, TScriptStatement& stmt) {
    before(sender, stmt);
    // Line is 2 for RUN NESTED, the first statement: the expected lines show the nested run before
    // OUTER TWO.
    if (stmt.Line == 2) {
      nested.Execute();
      // RUN NESTED only marks the place for the nested run; skipped, it adds no error of its own.
      stmt.Skip = true;
    }
  };
  outer.ScriptText.SetText("RUN NESTED;\nOUTER TWO;");
  outer.Execute();
  // NESTED TWO is absent because the stop answer to NESTED ONE ended the nested engine. The outer
  // engine goes on to OUTER TWO, which shows that the answer did not reach it. The BEFORE texts
  // end in a blank, the ERROR texts do not.
  EXPECT_EQ(lines, (std::vector<std::string>{"BEFORE RUN NESTED ", "BEFORE NESTED ONE ", "ERROR NESTED ONE",
                                             "BEFORE OUTER TWO ", "ERROR OUTER TWO"}));
  // The adapter counts over both engines: one error from NESTED ONE and one from OUTER TWO.
  EXPECT_EQ(adapter.ErrorCount, 2);
}

}  // namespace
}  // namespace quaver
