/*
 * Checks what a statement list does in memory: what AddStatement and AddComment store, refuse and
 * count, how captions are built and where errors go. Each test has its own exec and follows
 * counters such as TotalLines, HasDDL and ErrorCount through additions, deletions, Clear or
 * Execute. A new statement comes from OnStatementCreate when that is set and is then offered to
 * OnStatementAdd; a refused one changes neither the list nor the counters.
 */
#include "DBComparer/statements.h"

#include <gtest/gtest.h>

#include "DBComparer/sql_exec.h"
#include "platform/ui/message_box.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

TEST(StatementList, CommentsDdlAndLineCounts) {
  TIBSQLExec exec;
  // An empty comment is still added, while an empty statement is turned down with null and leaves
  // the count at 1.
  TStatement* comment = exec.AddComment("");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->StatementKind, skComment);
  EXPECT_EQ(comment->Terminator, "");
  EXPECT_EQ(comment->ObjectName, "/*  */");
  EXPECT_EQ(comment->Action, 10);
  EXPECT_FALSE(exec.HasDDL);
  EXPECT_EQ(exec.AddStatement("", skStatement, "T", 1, 1, "", ""), nullptr);
  EXPECT_EQ(exec.GetStatementCount(), 1);

  // The comment may already have been counted, so the growth is measured from here: three lines of
  // text plus the blank line after the terminator make 4, while LineCount stays at the 3 of the
  // text.
  const int before = exec.TotalLines;
  TStatement* ddl = exec.AddStatement("CREATE TABLE T (\r\n  A INTEGER\r\n)", skStatement, "T", 1, 1, "", "");
  ASSERT_NE(ddl, nullptr);
  EXPECT_EQ(exec.TotalLines, before + 4);
  EXPECT_EQ(ddl->LineCount, 3);
  EXPECT_EQ(ddl->Terminator, ";\r\n");
  EXPECT_TRUE(exec.HasDDL);
  // A terminator passed as the last argument replaces the default semicolon and line end.
  EXPECT_EQ(exec.AddStatement("SET TERM", skSet, "", 0, 0, "", "^")->Terminator, "^");

  exec.Clear();
  EXPECT_EQ(exec.GetStatementCount(), 0);
  EXPECT_EQ(exec.TotalLines, 0);
  EXPECT_FALSE(exec.HasDDL);
}

TEST(StatementList, Captions) {
  TIBSQLExec exec;
  // Adding and dropping a column both read as alter, because the caption is about the table that
  // owns it. With no object name the caption falls back to the first line of the text, with the
  // password masked.
  const struct {
    const char* Text;
    uint8_t ObjectKind;
    uint8_t Action;
    const char* Name;
    const char* Second;
    const char* Caption;
  } cases[] = {
      {"ALTER TABLE ORDERS ADD TOTAL INTEGER", 11, 1, "TOTAL", "ORDERS", "ORDERS (TOTAL): alter"},
      {"ALTER TABLE ORDERS DROP TOTAL", 11, 3, "TOTAL", "ORDERS", "ORDERS (TOTAL): alter"},
      {"CREATE TABLE T (A INTEGER)", 1, 1, "T", "", "T: create"},
      {"DROP VIEW V", 8, 3, "V", "", "V: drop"},
      {"ALTER PROCEDURE P AS BEGIN EXIT; END", 2, 4, "P", "", "P: empty body"},
      {"CREATE PROCEDURE P AS BEGIN EXIT; END", 2, 6, "P", "", "P: create empty"},
      {"COMMENT ON TABLE T IS 'x'", 1, 11, "T", "", "T: description"},
      {"CONNECT 'db' USER 'SYSDBA' PASSWORD 'secret'\r\nnext", 0, 0, "", "",
       "CONNECT 'db' USER 'SYSDBA' PASSWORD '***'"},
  };
  // All rows go into one exec, so a statement's index is its row in the table; the check after the
  // loop relies on the CONNECT row being number 7.
  for (const auto& c : cases) {
    TStatement* statement = exec.AddStatement(c.Text, skStatement, c.Name, c.ObjectKind, c.Action, c.Second, "");
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->GetCaption(), c.Caption) << c.Text;
  }
  // The script keeps the text as it is.
  EXPECT_EQ(exec.GetStatement(7)->Lines[0], "CONNECT 'db' USER 'SYSDBA' PASSWORD 'secret'");
}

TEST(StatementList, EventsMayRefuseOrSupplyStatements) {
  TIBSQLExec exec;
  // Adds nothing to its base; its type alone shows that the handler's own object ended up in the
  // list.
  struct Marked : TStatement {
    using TStatement::TStatement;
  };
  int created = 0;
  exec.OnStatementCreate = [&](TCustomSQLExec* sender) -> std::unique_ptr<TStatement> {
    ++created;
    return std::make_unique<Marked>(sender);
  };
  exec.OnStatementAdd = [](TStatement* statement, bool& accept) { accept = statement->ObjectName != "NO"; };
  EXPECT_EQ(exec.AddStatement("DROP TABLE NO", skStatement, "NO", 1, 3, "", ""), nullptr);
  TStatement* kept = exec.AddStatement("DROP TABLE YES", skStatement, "YES", 1, 3, "", "");
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(dynamic_cast<Marked*>(kept), nullptr);
  // Both statements were created, the refused one too, since OnStatementAdd needs an object to
  // judge.
  EXPECT_EQ(created, 2);
  EXPECT_EQ(exec.GetStatementCount(), 1);
  // One line and its blank line for the kept statement, and nothing for the refused one.
  EXPECT_EQ(exec.TotalLines, 2);
  EXPECT_TRUE(exec.HasDDL);
  // Index 5 is out of range in a list of one and is ignored; index 0 then removes the statement.
  exec.DeleteStatement(5);
  exec.DeleteStatement(0);
  EXPECT_EQ(exec.GetStatementCount(), 0);
}

TEST(StatementList, ConnectCommitAndQuoting) {
  TIBSQLExec exec;
  exec.AddConnect();
  ASSERT_EQ(exec.GetStatementCount(), 1);
  EXPECT_EQ(exec.GetStatement(0)->StatementKind, skReConnect);
  EXPECT_EQ(exec.GetStatement(0)->Lines.Text(), "RECONNECT\r\n");
  EXPECT_EQ(exec.GetStatement(0)->Terminator, ";\r\n");

  exec.IBServerOptions().IBCompareOptions().UseRECONNECT = false;
  exec.AddConnect();  // no database name: nothing
  EXPECT_EQ(exec.GetStatementCount(), 1);
  exec.ConnectionOptions().DatabaseName = "/db/a.fdb";
  exec.ConnectionOptions().Password = "pw";
  exec.AddConnect();
  ASSERT_EQ(exec.GetStatementCount(), 2);
  EXPECT_EQ(exec.GetStatement(1)->StatementKind, skConnect);
  // UserName was left empty, so the text has no USER clause.
  EXPECT_EQ(exec.GetStatement(1)->Lines[0], "CONNECT '/db/a.fdb' PASSWORD 'pw'");

  exec.AddCommit();
  EXPECT_EQ(exec.GetStatement(2)->StatementKind, skCommit);
  EXPECT_EQ(exec.GetStatement(2)->ObjectName, "COMMIT WORK");
  EXPECT_EQ(exec.GetStatement(2)->Action, 9);

  EXPECT_EQ(exec.QuoteName("Name"), "\"Name\"");
  exec.Clear();  // options back to their defaults too
  EXPECT_TRUE(exec.IBServerOptions().IBCompareOptions().UseRECONNECT);
  EXPECT_EQ(exec.ConnectionOptions().DatabaseName, "");

  TSQLExec plain;  // not InterBase: no connect statement
  plain.AddConnect();
  EXPECT_EQ(plain.GetStatementCount(), 0);
}

TEST(StatementList, ErrorsGoToTheEventOrABoxAndAreCounted) {
  TSQLExec exec;
  std::vector<std::string> boxes;
  // Catches message boxes for the rest of the test, so no dialog opens and waits for an answer.
  MessageBoxHandlerGuard guard([&](const std::string& text, const std::string&, uint32_t) {
    boxes.push_back(text);
    return IDOK;
  });
  // No handler is set yet, so this goes to the box, and its password is masked on the way.
  exec.DoErrorMessage("failed: CONNECT 'x' PASSWORD 'pw'");
  std::vector<std::string> events;
  exec.OnErrorMessage = [&](TComponent*, const std::string& text) { events.push_back(text); };
  test::TempDir dir;
  exec.LoadScript(dir.File("missing.sql"));
  EXPECT_EQ(boxes, (std::vector<std::string>{"failed: CONNECT 'x' PASSWORD '***'"}));
  EXPECT_EQ(events, (std::vector<std::string>{"File not found: " + dir.File("missing.sql")}));
  // Both routes count, one error through the box and one through the event.
  EXPECT_EQ(exec.ErrorCount, 2);
  // Succeeds on an empty list and starts the error count again from 0.
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(exec.ErrorCount, 0);
}

}  // namespace
}  // namespace quaver
