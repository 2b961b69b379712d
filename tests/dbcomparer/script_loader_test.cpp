// Loading a statement list from a script: what the writer writes loads back
// as the same statements, and bad scripts are reported.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "DBComparer/sql_exec.h"
#include "platform/rtl/strings.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

// Sends statement lists through the script writer and back through the loader, and compares the
// two sides by a short digest of each statement, not by script text. Stmt rows hold the arguments
// for AddStatement plus a description that is set afterwards; GetScript turns the list into lines,
// SetScript parses those in a second exec, and Rows reduces both lists to strings. The other tests
// load hand-written scripts from lines, a file and a stream, and look at the error event, the log
// event and the list that results.
struct Stmt {
  std::string Text;
  uint8_t Kind;
  std::string Name;
  uint8_t ObjectKind;
  uint8_t Action;
  std::string Second;
  std::string Description;
};

// ObjectKind and Action are not in the digest, so equal rows say nothing about them. IntToStr
// prints the uint8_t kind as digits, where appending it directly would add a character. Trim drops
// the line end that Text() puts after the last line.
std::string Row(const TStatement& s) {
  return IntToStr(s.StatementKind) + " [" + s.ObjectName + "] [" + s.SecondName + "] [" + s.DescriptionText +
         "] " + Trim(s.Lines.Text());
}

// Comments and COMMITs aside: the parser reports neither.
std::vector<std::string> Rows(const TCustomSQLExec& exec) {
  // Filtering both sides alike lets one expectation serve with and without generated COMMITs; what
  // remains must still agree in order and number.
  std::vector<std::string> rows;
  for (int i = 0; i < exec.GetStatementCount(); ++i) {
    const TStatement& statement = *exec.GetStatement(i);
    if (statement.StatementKind != skComment && statement.StatementKind != skCommit) rows.push_back(Row(statement));
  }
  return rows;
}

TEST(ScriptLoader, ReadsBackWhatTheWriterWrites) {
  // Names are stored without their quotes and literals with doubled quotes halved: 'a table''s
  // text' gives the description a table's text. For a column or parameter, Name is the part and
  // Second its owner, so "Mixed".ID gives ID and Mixed; for the GRANT, Second is the grantee. The
  // literal 'x;y' and the procedure body hold semicolons that must not end a statement.
  const std::vector<Stmt> list = {
      {"SET SQL DIALECT 3", skSqlDialect, "3", 0, 8, "", ""},
      {"SET NAMES WIN1252", skSetNames, "WIN1252", 0, 8, "", ""},
      {"CREATE DATABASE '/db/new.fdb' USER 'SYSDBA' PASSWORD 'pw'", skCreateDb, "/db/new.fdb", 0, 0, "", ""},
      {"CONNECT '/db/new.fdb' USER 'SYSDBA' PASSWORD 'pw'", skConnect, "/db/new.fdb", 0, 0, "", ""},
      {"SET AUTODDL ON", skSet, "", 0, 8, "", ""},
      {"/* tables */", skComment, "/*  */", 0, 10, "", ""},
      {"CREATE TABLE \"Mixed\" (\r\n  ID INTEGER NOT NULL,\r\n  \"select\" VARCHAR(10)\r\n)", skStatement, "Mixed",
       1, 1, "", ""},
      {"ALTER TABLE \"Mixed\" ADD NOTE VARCHAR(5)", skStatement, "NOTE", 11, 1, "Mixed", ""},
      {"CREATE DOMAIN D_INT AS INTEGER", skStatement, "D_INT", 7, 1, "", ""},
      {"CREATE EXCEPTION E_BAD 'it''s bad'", skStatement, "E_BAD", 5, 1, "", ""},
      {"CREATE SEQUENCE G_ID", skStatement, "G_ID", 9, 1, "", ""},
      {"CREATE INDEX IX_MIXED ON \"Mixed\" (ID)", skStatement, "IX_MIXED", 6, 1, "", ""},
      {"CREATE VIEW V_ONE AS SELECT ID FROM \"Mixed\"", skStatement, "V_ONE", 8, 1, "", ""},
      {"CREATE VIEW V_TWO (ID)\r\nAS\r\nSELECT ID FROM \"Mixed\"", skStatement, "V_TWO", 8, 1, "", ""},
      {"CREATE PROCEDURE P_ONE (X INTEGER)\r\nRETURNS (Y INTEGER)\r\nAS\r\nBEGIN\r\n  Y = X;\r\n  SUSPEND;\r\nEND",
       skProcedure, "P_ONE", 2, 1, "", ""},
      {"/* between bodies */", skComment, "/*  */", 0, 10, "", ""},
      {"CREATE TRIGGER TR_MIXED FOR \"Mixed\"\r\nACTIVE BEFORE INSERT POSITION 0\r\nAS\r\nBEGIN\r\n  NEW.ID = 1;\r\nEND",
       skTrigger, "TR_MIXED", 3, 1, "", ""},
      {"DESCRIBE TABLE \"Mixed\" 'a table''s text'", skDescription, "Mixed", 1, 11, "", "a table's text"},
      {"COMMENT ON COLUMN \"Mixed\".ID IS 'the key'", skDescription, "ID", 11, 11, "Mixed", "the key"},
      {"COMMENT ON PARAMETER P_ONE.X IS 'in'", skDescription, "X", 12, 11, "P_ONE", "in"},
      {"SET BLOBFILE 'side.lob'", skBlobFile, "side.lob", 0, 8, "", ""},
      {"INSERT INTO \"Mixed\" (ID, \"select\") VALUES (1, :h00000000_00000002)", skInsert, "Mixed", 1, 12, "", ""},
      {"UPDATE \"Mixed\" SET \"select\" = 'x;y' WHERE ID = 1", skUpdate, "Mixed", 1, 13, "", ""},
      {"DELETE FROM \"Mixed\" WHERE ID = 2", skDelete, "Mixed", 1, 14, "", ""},
      {"GRANT SELECT ON \"Mixed\" TO PUBLIC", skStatement, "Mixed", 22, 1, "PUBLIC", ""},
      {"ALTER TRIGGER TR_MIXED INACTIVE", skTrigger, "TR_MIXED", 3, 2, "", ""},
      {"DROP PROCEDURE P_ONE", skStatement, "P_ONE", 2, 3, "", ""},
      {"RECONNECT", skReConnect, "", 0, 0, "", ""},
      {"COMMIT WORK;", skCommit, "COMMIT WORK", 0, 9, "", ""},
      {"DROP TABLE \"Mixed\"", skStatement, "Mixed", 1, 3, "", ""},
  };
  for (const bool generateCommit : {false, true}) {
    SCOPED_TRACE(generateCommit);
    TIBSQLExec written;
    // Only the writing side gets the option; the loading side keeps its defaults and must still
    // arrive at the same rows.
    written.IBServerOptions().IBCompareOptions().GenerateCOMMIT = generateCommit;
    for (const Stmt& s : list) {
      TStatement* statement = written.AddStatement(s.Text, s.Kind, s.Name, s.ObjectKind, s.Action, s.Second, "");
      ASSERT_NE(statement, nullptr);
      // The last argument of AddStatement is a terminator, so a description can only be set on the
      // statement it returns.
      statement->DescriptionText = s.Description;
    }
    TStringList script;
    written.GetScript(script, false);

    TIBSQLExec loaded;
    std::vector<std::string> errors;
    // Set before SetScript, because errors are reported while the script loads, and with no
    // handler they go to a message box.
    loaded.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
    loaded.SetScript(script);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors) << script.Text();
    EXPECT_EQ(Rows(loaded), Rows(written)) << script.Text();
    // Loading also carries settings over: the database name, the dialect and the character set
    // come from statements in the script.
    EXPECT_EQ(loaded.ConnectionOptions().DatabaseName, "/db/new.fdb");
    EXPECT_EQ(loaded.IBServerOptions().SQLDialect, 3);
    EXPECT_EQ(loaded.IBServerOptions().DBCharSet(), "WIN1252");
  }
}

TEST(ScriptLoader, ReportsBadScripts) {
  // Message is a piece to look for in the first error, not its full text. The scripts hold an
  // unclosed column list, a GRANT with nothing after it, a trigger body cut off before its END and
  // a CONNECT without a database.
  const struct {
    const char* Script;
    const char* Message;
  } cases[] = {
      {"CREATE TABLE T (A INTEGER;\r\n", "Line:1"},
      {"CREATE TABLE T (A INTEGER);\r\nCREATE PROCEDURE P AS BEGIN END;\r\nGRANT;\r\n", "Script: update.sql"},
      {"SET TERM ^ ;\r\nCREATE TRIGGER TR FOR T AS BEGIN\r\n", "Line:"},
      {"CONNECT;\r\n", "Line:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    TIBSQLExec exec;
    // Nothing is read from this name; it only has to be set before SetScript so that messages can
    // quote it.
    exec.ScriptFileName = "update.sql";
    std::vector<std::string> errors, log;
    exec.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
    exec.OnLogNextLine = [&](TComponent*, const std::string& text) { log.push_back(text); };
    TStringList script;
    script.SetText(c.Script);
    exec.SetScript(script);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find(c.Message), std::string::npos) << errors[0];
    // A failed load is logged from start to end like a good one, so the last log line is no sign
    // of success; Messages is.
    EXPECT_TRUE(exec.Messages.HasErrors());
    EXPECT_EQ(log.front(), "Loading script...");
    EXPECT_EQ(log.back(), "Script loaded.");
  }
}

TEST(ScriptLoader, LoadsFilesAndReplacesTheList) {
  test::TempDir dir;
  const std::string path = dir.File("update.sql");
  test::WriteFile(path, "SET SQL DIALECT 3;\r\nCREATE TABLE T (A INTEGER);\r\n");
  TIBSQLExec exec;
  // Present before the load, so a count of 2 afterwards shows that the list was replaced;
  // appending would give 3.
  exec.AddStatement("DROP TABLE OLD", skStatement, "OLD", 1, 3, "", "");
  exec.ScriptFileName = path;
  exec.LoadScript(path);
  ASSERT_EQ(exec.GetStatementCount(), 2);
  EXPECT_EQ(Row(*exec.GetStatement(1)), "6 [T] [] [] CREATE TABLE T (A INTEGER)");

  // The literal holds a bare line feed, which must stay as it is in SourceText, while the closing
  // semicolon is dropped.
  std::istringstream stream("INSERT INTO T VALUES ('l\nf');\r\n");
  exec.LoadFromStream(stream);
  ASSERT_EQ(exec.GetStatementCount(), 1);
  EXPECT_EQ(exec.GetStatement(0)->SourceText, "INSERT INTO T VALUES ('l\nf')");

  // Collected only from here on, so the vector holds just the message of the last load.
  std::vector<std::string> errors;
  exec.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  exec.LoadScript(dir.File("missing.sql"));
  EXPECT_EQ(errors, (std::vector<std::string>{"File not found: " + dir.File("missing.sql")}));
}

}  // namespace
}  // namespace quaver
