// Classification and collection of statements, read by an engine without a
// database whose before-statement handler records each statement and skips it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script_engine.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Snapshot of one statement, copied while the before-statement handler runs, so that it can be
// checked after the engine has gone. Collect fills it with a braced list, so the members must stay
// in this order: a new one belongs at the end, or the list has to change with it.
struct TCollected {
  TScriptStatementKind Kind;
  // Quotes are kept, as in "\"My T\"" or "'x.csv'". Empty when the classifier gives the statement
  // no name.
  std::string ObjectName;
  // Unlike ObjectName this comes without its quotes: the message of CREATE EXCEPTION arrives here
  // as plain text.
  std::string SecondName;
  std::string Text;  // as collected, comments kept
  // Asked of the engine, not of the statement, so it describes the statement being handled at that
  // moment and has to be read inside the handler.
  bool HasParams = false;
  int Line = 0;
};

// Outcome of one script, both lists in the order of the callbacks. They are independent: a
// statement can raise an error and still be collected, as BATCH STOP does.
struct TRun {
  std::vector<TCollected> Statements;
  std::vector<std::string> Errors;
};

// Runs the script on a new engine, so neither the terminator nor a remembered name passes from one
// call to the next. Both handlers hold run by reference; it is declared before the engine and so
// outlives it. They must be set before Execute, which calls them.
TRun Collect(const std::string& script) {
  TRun run;
  TpFIBScript engine;
  engine.OnBeforeExecuteStatement = [&run](TpFIBScript& sender, TScriptStatement& stmt) {
    run.Statements.push_back({stmt.Kind, stmt.ObjectName, stmt.SecondName, sender.GetStatementText(false),
                              sender.HasParams(), stmt.Line});
    // There is no database here, so the statement must not go on to be executed. Skipping affects
    // execution and not classification: names are still remembered for later statements.
    stmt.Skip = true;
  };
  // Records the message and returns. The run then goes on, which lets a test look at the
  // statements collected after an error.
  engine.OnError = [&run](TpFIBScript&, EScriptError& error) { run.Errors.push_back(error.Message()); };
  engine.ScriptText.SetText(script);
  engine.Execute();
  return run;
}

// Gives each statement to the engine on its own and compares kind, name, text and errors. The rows
// also pin the forms that are not recognised: CREATE UNIQUE TABLE is ssOtherStatement although
// CREATE UNIQUE INDEX is an index, and CREATE GLOBAL TABLE needs TEMPORARY to count as a table.
TEST(StatementClassifier, KindAndObjectName) {
  // The name is the word found where the classifier looks for one, which need not be an object.
  // UPDATE OR INSERT INTO T gives "INTO", INSERTEX T FROM gives "FROM" because the place of INTO
  // is passed over, and CREATE SCHEMA X gives "SCHEMA", the word that matched nothing. DESCRIBE
  // COLUMN T.A stops at "T", while COMMENT ON COLUMN T.A keeps "T.A". A quoted word is no keyword,
  // so SET "AUTO" ON is ssSetOther.
  const struct {
    // Written without a terminator, because the loop appends the ";" and derives the expected text
    // from this string.
    const char* Statement;
    TScriptStatementKind Kind;
    const char* ObjectName;
  } cases[] = {
      {"create or alter procedure P as begin end", ssCreateProcedure, "P"},
      {"CREATE OR ALTER TRIGGER TR FOR T AS BEGIN END", ssCreateTrigger, "TR"},
      {"CREATE OR ALTER VIEW V AS SELECT 1 FROM RDB$DATABASE", ssOtherStatement, "VIEW"},
      {"CREATE UNIQUE DESC INDEX IX1 ON T (A)", ssCreateIndex, "IX1"},
      {"CREATE UNIQUE INDEX IX2 ON T (A)", ssCreateIndex, "IX2"},
      {"CREATE ASCENDING INDEX IX3 ON T (A)", ssCreateIndex, "IX3"},
      {"CREATE UNIQUE TABLE T (A INT)", ssOtherStatement, "TABLE"},
      {"CREATE GLOBAL TEMPORARY TABLE T (A INT)", ssCreateTable, "T"},
      {"CREATE GLOBAL TABLE T (A INT)", ssOtherStatement, "TABLE"},
      {"CREATE TABLE \"My T\" (A INT)", ssCreateTable, "\"My T\""},
      {"CREATE DOMAIN D AS INT", ssCreateDomain, "D"},
      {"CREATE VIEW V AS SELECT 1 FROM RDB$DATABASE", ssCreateView, "V"},
      {"CREATE SEQUENCE S", ssCreateGenerator, "S"},
      {"CREATE GENERATOR G", ssCreateGenerator, "G"},
      {"CREATE ROLE R", ssCreateRole, "R"},
      {"CREATE SHADOW 1 '/tmp/s'", ssCreateShadow, "1"},
      {"CREATE DATABASE '/tmp/x.fdb' USER 'SYSDBA'", ssCreateDatabase, "'/tmp/x.fdb'"},
      {"CREATE SCHEMA X", ssOtherStatement, "SCHEMA"},
      {"RECREATE TABLE T (A INT)", ssRecreateTable, "T"},
      {"RECREATE VIEW V AS SELECT 1 FROM RDB$DATABASE", ssRecreateView, "V"},
      {"ALTER DATABASE ADD FILE 'x'", ssAlterDatabase, "ADD"},
      {"ALTER TABLE T ADD B INT", ssAlterTable, "T"},
      {"ALTER SEQUENCE S RESTART WITH 5", ssAlterSequence, "S"},
      {"ALTER INDEX IX INACTIVE", ssAlterIndex, "IX"},
      {"ALTER VIEW V AS SELECT 1 FROM RDB$DATABASE", ssOtherStatement, "VIEW"},
      {"DROP TABLE T", ssDropTable, "T"},
      {"DROP SEQUENCE S", ssDropGenerator, "S"},
      {"DROP EXTERNAL FUNCTION F", ssDropExternalFunction, "F"},
      {"DROP ROLE R", ssDropRole, "R"},
      {"INSERT INTO T (A) VALUES (1)", ssInsert, "T"},
      {"INSERTEX INTO T FROM 'x.csv'", ssInsertEx, "T"},
      {"UPDATE T SET A = 1", ssUpdate, "T"},
      {"UPDATE OR INSERT INTO T (A) VALUES (1)", ssUpdateOrInsert, "INTO"},
      {"UPDATE OR X", ssUpdate, ""},
      {"DELETE FROM T", ssDelete, "T"},
      {"MERGE INTO T USING S ON 1 = 1 WHEN MATCHED THEN DELETE", ssMerge, "T"},
      {"DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER", ssDeclareExternalFunction, "F"},
      {"DECLARE FILTER F", ssOtherStatement, "F"},
      {"DESCRIBE TABLE T 'note'", ssDescribeTable, "T"},
      {"DESCRIBE COLUMN T.A 'note'", ssDescribeField, "T"},
      {"DESCRIBE PARAMETER P 'note'", ssDescribeParameter, "P"},
      {"COMMENT ON TABLE T IS 'x'", ssCommentOnTable, "T"},
      {"COMMENT ON DATABASE IS 'x'", ssCommentOnDatabase, ""},
      {"COMMENT ON COLUMN T.A IS 'x'", ssCommentOnColumn, "T.A"},
      {"COMMENT ON PARAMETER P.\"X\" IS 'x'", ssCommentOnParameter, "P.\"X\""},
      {"COMMENT ON INDEX IX IS 'x'", ssCommentOn, "IX"},
      {"COMMENT ON EXTERNAL FUNCTION F IS 'x'", ssCommentOnExternalFunction, "F"},
      {"COMMENT ON GENERATOR G IS 'x'", ssCommentOnGenerator, "G"},
      {"GRANT SELECT ON T TO PUBLIC", ssGrant, ""},
      {"REVOKE SELECT ON T FROM PUBLIC", ssRevoke, ""},
      {"EXECUTE PROCEDURE P(1)", ssExecuteProcedure, "P"},
      {"EXECUTE STATEMENT 'x'", ssOtherStatement, ""},
      {"SELECT A FROM T", ssSelect, ""},
      {"WITH X AS (SELECT 1 A FROM RDB$DATABASE) SELECT A FROM X", ssWith, ""},
      {"INPUT 'other.sql'", ssInput, "'other.sql'"},
      {"COMMIT WORK", ssCommit, ""},
      {"ROLLBACK", ssRollback, ""},
      {"ROLLBACK WORK", ssRollback, ""},
      {"ROLLBACK RETAIN", ssRollback, ""},
      {"ROLLBACK TO SAVEPOINT S1", ssRollbackToSavepoint, "S1"},
      {"rollback work to \"s 1\"", ssRollbackToSavepoint, "\"s 1\""},
      {"ROLLBACK TO", ssRollbackToSavepoint, ""},
      {"SAVEPOINT S1", ssSavepoint, "S1"},
      {"RELEASE SAVEPOINT S1 ONLY", ssReleaseSavepoint, "S1"},
      {"RELEASE S1", ssOtherStatement, "S1"},
      {"RECONNECT", ssReconnect, ""},
      {"SHELL ls", ssShell, ""},
      {"OUTPUT 'x.txt'", ssOutput, ""},
      {"DISPLAY 'x.txt'", ssDisplay, ""},
      {"SHUTDOWN", ssShutdown, ""},
      {"ONLINE", ssOnline, ""},
      {"SET NAMES WIN1252", ssSetNames, "WIN1252"},
      {"SET SQL DIALECT 3", ssSetSQLDialect, "DIALECT"},
      {"SET AUTO ON", ssSetAutoDDL, "ON"},
      {"SET AUTODDL OFF", ssSetAutoDDL, "OFF"},
      {"SET STOPONERROR ON", ssSetStopOnError, "ON"},
      {"SET GENERATOR G TO 5", ssSetGenerator, "G"},
      {"SET STATISTICS INDEX IX1", ssSetStatistics, "INDEX"},
      {"SET CLIENTLIB 'fbclient.dll'", ssSetClientLib, "'fbclient.dll'"},
      {"SET TRANSACTION READ ONLY", ssSetOther, "READ"},
      {"SET \"AUTO\" ON", ssSetOther, "ON"},
      {"BATCH START", ssBatchStart, ""},
      {"BATCH EXECUTE", ssBatchExecute, ""},
      {"EXIT", ssExit, ""},
      {"QUIT", ssQuit, ""},
      {"whatever else", ssOtherStatement, ""},
      {"ALTER DOMAIN D SET DEFAULT 1", ssAlterDomain, "D"},
      {"DROP DOMAIN D", ssDropDomain, "D"},
      {"DROP VIEW V", ssDropView, "V"},
      {"ALTER PROCEDURE P AS BEGIN END", ssAlterProcedure, "P"},
      {"DROP PROCEDURE P", ssDropProcedure, "P"},
      {"RECREATE PROCEDURE P AS BEGIN x = 1", ssRecreateProcedure, "P"},
      {"CREATE TRIGGER TR FOR T AS BEGIN END", ssCreateTrigger, "TR"},
      {"DROP TRIGGER TR", ssDropTrigger, "TR"},
      {"RECREATE TRIGGER TR FOR T AS BEGIN x = 1", ssRecreateTrigger, "TR"},
      {"ALTER EXCEPTION E 'x'", ssAlterException, "E"},
      {"DROP EXCEPTION E", ssDropException, "E"},
      {"DROP GENERATOR G", ssDropGenerator, "G"},
      {"DROP INDEX IX", ssDropIndex, "IX"},
      {"DESCRIBE DOMAIN D 'x'", ssDescribeDomain, "D"},
      {"DESCRIBE VIEW V 'x'", ssDescribeView, "V"},
      {"DESCRIBE PROCEDURE P 'x'", ssDescribeProcedure, "P"},
      {"DESCRIBE TRIGGER TR 'x'", ssDescribeTrigger, "TR"},
      {"DESCRIBE FUNCTION F 'x'", ssDescribeFunction, "F"},
      {"DESCRIBE EXCEPTION E 'x'", ssDescribeException, "E"},
      {"DESCRIBE GENERATOR G 'x'", ssDescribeGenerator, "G"},
      {"DESCRIBE ROLE \"R\" 'x'", ssDescribeRole, "\"R\""},
      {"DESCRIBE FIELD 'T' 'x'", ssDescribeField, ""},
      {"COMMENT ON DOMAIN D IS 'x'", ssCommentOnDomain, "D"},
      {"COMMENT ON VIEW V IS 'x'", ssCommentOnView, "V"},
      {"COMMENT ON PROCEDURE P IS 'x'", ssCommentOnProcedure, "P"},
      {"COMMENT ON TRIGGER TR IS 'x'", ssCommentOnTrigger, "TR"},
      {"COMMENT ON EXCEPTION E IS 'x'", ssCommentOnException, "E"},
      {"COMMENT ON ROLE R IS 'x'", ssCommentOnRole, "R"},
      {"COMMENT ON COLUMN T.'A' IS 'x'", ssCommentOnColumn, ""},
      {"SET DOCUMENTATION D", ssSetDocumentation, "D"},
      {"SET BLOBFILE 'b.lob'", ssSetBlobFile, "'b.lob'"},
      {"SET PARAMFILE p.txt", ssSetParamFile, "p"},
      {"SET GARBAGE_COLLECT OFF", ssSetGarbageCollect, "OFF"},
      {"SET TRPARAMS 'read'", ssSetTrParams, "'read'"},
      {"EXECUTE BLOCK (X INT = ?) AS BEGIN END", ssExecuteBlock, ""},
      {"EXECUTE BLOCK AS BEGIN END", ssExecuteBlock, "AS"},
      {"EXECUTE VLMBLOCK AS BEGIN END", ssExecuteVLMBlock, ""},
      {"INSERTEX T FROM 'x.csv'", ssInsertEx, "FROM"},
      {"REINSERT (1)", ssReinsert, ""},
  };
  for (const auto& c : cases) {
    // One run per row matters for REINSERT (1): it takes its name from an earlier INSERT, and its
    // expected empty name holds only while no other row has been read by the same engine.
    const TRun run = Collect(std::string(c.Statement) + ";");
    // Stops the test before element 0 is read from an empty list. It also shows that no row is
    // split in two, not even the RECREATE rows that have a BEGIN and no END.
    ASSERT_EQ(run.Statements.size(), 1u) << c.Statement;
    EXPECT_EQ(run.Statements[0].Kind, c.Kind) << c.Statement;
    EXPECT_EQ(run.Statements[0].ObjectName, c.ObjectName) << c.Statement;
    // A body keeps its terminator.
    const std::string expected = std::string(c.Statement) + (IsBodyStatementKind(c.Kind) ? ";" : "");
    // The terminator is expected back just for the kinds IsBodyStatementKind accepts. A procedure
    // ending in "END" comes back as "END;", while "SELECT A FROM T" comes back without its ";".
    EXPECT_EQ(run.Statements[0].Text, expected);
    // An unknown statement is no error at this stage: "whatever else" is passed on quietly as
    // ssOtherStatement.
    EXPECT_TRUE(run.Errors.empty()) << c.Statement;
  }
}

// Some statements name no object and take one from an earlier statement. DROP DATABASE uses the
// file of the last CONNECT, quotes included, and REINSERT uses the table of the last INSERT. Both
// work although the handler skipped the earlier statements, so the names are kept during
// classification and not during execution.
TEST(StatementClassifier, NamesCarriedBetweenStatements) {
  const TRun run = Collect(
      "CONNECT 'srv:/db.fdb' USER 'SYSDBA';\r\n"
      "DROP DATABASE;\r\n"
      "INSERT INTO T VALUES (1);\r\n"
      "REINSERT (2);\r\n"
      "CREATE EXCEPTION E 'it''s wrong';\r\n");
  ASSERT_EQ(run.Statements.size(), 5u);
  EXPECT_EQ(run.Statements[0].ObjectName, "'srv:/db.fdb'");
  EXPECT_EQ(run.Statements[1].Kind, ssDropDatabase);
  EXPECT_EQ(run.Statements[1].ObjectName, "'srv:/db.fdb'");
  EXPECT_EQ(run.Statements[3].Kind, ssReinsert);
  EXPECT_EQ(run.Statements[3].ObjectName, "T");
  EXPECT_EQ(run.Statements[4].ObjectName, "E");
  // The outer quotes are removed and the doubled quote becomes one: 'it''s wrong' is stored as
  // it's wrong. ObjectName of the CONNECT above, by contrast, keeps its quotes.
  EXPECT_EQ(run.Statements[4].SecondName, "it's wrong");
}

// The engine handles SET TERM itself and does not show it to the handler: the script has eight
// statements, four of them SET TERM, and four are collected. Each new terminator already applies
// to the statement that follows.
TEST(StatementClassifier, SetTermChangesTheTerminatorAtOnce) {
  const TRun run = Collect(
      "SET TERM ^ ;\r\n"
      "CREATE PROCEDURE P AS BEGIN x = 1; END ^\r\n"
      "SET TERM ; ^\r\n"
      "SELECT 1 FROM RDB$DATABASE;\r\n"
      "SET TERM !! ;\r\n"
      "SELECT 2 FROM RDB$DATABASE !!\r\n"
      "SET TERM ^ !\r\n"
      "SELECT 3 FROM RDB$DATABASE ^");
  ASSERT_EQ(run.Statements.size(), 4u);
  EXPECT_EQ(run.Statements[0].Kind, ssCreateProcedure);
  // With "^" in force the ";" after "x = 1" is ordinary text. The "^" is dropped even though this
  // is a body, but the space before it stays.
  EXPECT_EQ(run.Statements[0].Text, "CREATE PROCEDURE P AS BEGIN x = 1; END ");
  EXPECT_EQ(run.Statements[1].Text, "SELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(run.Statements[2].Text, "SELECT 2 FROM RDB$DATABASE ");
  // The SET TERM before this one ends in a single "!" while "!!" is in force. That is reported,
  // yet "^" is taken over all the same: it ends this statement and is missing from the text.
  EXPECT_EQ(run.Statements[3].Text, "SELECT 3 FROM RDB$DATABASE ");
  EXPECT_EQ(run.Errors, std::vector<std::string>{"Incorrect SET TERM statement!"});
}

// SET TERM accepts a word, but GO is then not found as a terminator. Both SELECTs therefore form
// one statement that runs to the end of the script.
TEST(StatementClassifier, WordTerminatorEndsNothingBeforeTheEnd) {
  const TRun run = Collect("SET TERM GO ;\r\nSELECT 1 FROM RDB$DATABASE GO SELECT 2 FROM RDB$DATABASE");
  ASSERT_EQ(run.Statements.size(), 1u);
  // The closing "\r\n" is not in the script above. It is added to the last line of the text, and
  // shows up whenever a statement is ended by the end of the script.
  EXPECT_EQ(run.Statements[0].Text, "SELECT 1 FROM RDB$DATABASE GO SELECT 2 FROM RDB$DATABASE\r\n");
}

// With ";" as terminator a body ends at the ";" after its outermost END. Openers and ENDs have to
// balance: in the first row BEGIN gives 1, the inner BEGIN 2, the ENDs 1 and 0, and the next ";"
// closes. CASE is an opener too, otherwise its END would close the procedure early. A ";" in the
// declarations, before any BEGIN, ends nothing. ALTER TRIGGER has a body only when AS follows;
// "ACTIVE;" ends at once.
TEST(StatementClassifier, BodiesUnderSemicolonRunToTheirLastEnd) {
  const struct {
    const char* Script;
    // The full expected list. The short "X" after most bodies shows where the body stopped: had it
    // run on, "X" would be part of the first text.
    std::vector<std::string> Texts;
  } cases[] = {
      {"CREATE PROCEDURE P AS BEGIN IF (1=1) THEN BEGIN x = 1; END x = 2; END; SELECT 1 FROM RDB$DATABASE;",
       {"CREATE PROCEDURE P AS BEGIN IF (1=1) THEN BEGIN x = 1; END x = 2; END;", "SELECT 1 FROM RDB$DATABASE"}},
      {"CREATE PROCEDURE P AS DECLARE y INT; BEGIN y = CASE WHEN 1=1 THEN 1 END; END; X;",
       {"CREATE PROCEDURE P AS DECLARE y INT; BEGIN y = CASE WHEN 1=1 THEN 1 END; END;", "X"}},
      // TRY counts only in a client block.
      {"EXECUTE VLMBLOCK AS BEGIN TRY x = 1; EXCEPT END; END; X;",
       {"EXECUTE VLMBLOCK AS BEGIN TRY x = 1; EXCEPT END; END;", "X"}},
      {"CREATE PROCEDURE P AS BEGIN TRY; END; X;", {"CREATE PROCEDURE P AS BEGIN TRY; END;", "X"}},
      {"EXECUTE BLOCK AS DECLARE x INT; BEGIN x = 1; END; X;",
       {"EXECUTE BLOCK AS DECLARE x INT; BEGIN x = 1; END;", "X"}},
      {"ALTER TRIGGER T ACTIVE; X;", {"ALTER TRIGGER T ACTIVE;", "X"}},
      {"ALTER TRIGGER T POSITION 5; X;", {"ALTER TRIGGER T POSITION 5;", "X"}},
      {"ALTER TRIGGER T AFTER INSERT AS BEGIN x = 1; END; X;",
       {"ALTER TRIGGER T AFTER INSERT AS BEGIN x = 1; END;", "X"}},
      {"ALTER TRIGGER T ACTIVE AS BEGIN x = 1; END; X;", {"ALTER TRIGGER T ACTIVE AS BEGIN x = 1; END;", "X"}},
      // Without BEGIN the body never starts: nothing is executed.
      {"CREATE PROCEDURE P AS x; SELECT 1 FROM RDB$DATABASE;", {}},
      // The last statement needs no terminator.
      {"SELECT 1 FROM RDB$DATABASE; SELECT 2 FROM RDB$DATABASE",
       {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE\r\n"}},
  };
  for (const auto& c : cases) {
    const TRun run = Collect(c.Script);
    std::vector<std::string> texts;
    for (const TCollected& s : run.Statements) texts.push_back(s.Text);
    // Comparing whole lists also catches a statement too many or too few, and allows the row that
    // expects none.
    EXPECT_EQ(texts, c.Texts) << c.Script;
  }
}

// Covers what stands around the statements and the two values read from the engine's state, the
// parameter flag and the line.
TEST(StatementClassifier, TextBetweenStatementsAndParameters) {
  const TRun run = Collect(
      "/* lead */ 'stray' SELECT ':x' FROM T; -- note\r\n"
      "INSERT INTO T VALUES (:A);\r\n"
      "\r\n"
      "SELECT 1 FROM RDB$DATABASE;");
  ASSERT_EQ(run.Statements.size(), 3u);
  // The leading comment and the blanks between statements are dropped, but a stray string is kept
  // and joined to the next statement without a space.
  EXPECT_EQ(run.Statements[0].Text, "'stray'SELECT ':x' FROM T");
  // ":x" stands inside a string, so it is no parameter.
  EXPECT_FALSE(run.Statements[0].HasParams);
  EXPECT_TRUE(run.Statements[1].HasParams);
  // False again after a statement with ":A": the flag belongs to one statement and is not carried
  // on.
  EXPECT_FALSE(run.Statements[2].HasParams);
  // Collected once the terminator has been passed: the line break after it
  // already counts.
  EXPECT_EQ(run.Statements[1].Line, 3);
  EXPECT_EQ(run.Statements[2].Line, 5);
}

// A BATCH with any other word is reported and then still goes to the handler as ssOtherStatement,
// so one statement yields both an error and an entry.
TEST(StatementClassifier, InvalidBatchIsReportedAndCollected) {
  const TRun run = Collect("BATCH STOP;");
  EXPECT_EQ(run.Errors, std::vector<std::string>{"Invalid BATCH statement: must be BATCH START or BATCH EXECUTE."});
  ASSERT_EQ(run.Statements.size(), 1u);
  EXPECT_EQ(run.Statements[0].Kind, ssOtherStatement);
}

// CREATE EXCEPTION looks for a name and a message, and here has neither. The search must end at
// the ";", or it would take SELECT as the name and damage the second statement; the kind is
// already settled by the first two words.
TEST(StatementClassifier, ClassifierStopsAtTheTerminator) {
  const TRun run = Collect("CREATE EXCEPTION; SELECT 1 FROM RDB$DATABASE;");
  ASSERT_EQ(run.Statements.size(), 2u);
  EXPECT_EQ(run.Statements[0].Kind, ssCreateException);
  EXPECT_EQ(run.Statements[1].Text, "SELECT 1 FROM RDB$DATABASE");
}

}  // namespace
}  // namespace quaver
