// The update script a statement list writes: SET TERM runs, terminators,
// generated COMMITs and recorded first lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DBComparer/sql_exec.h"
#include "DBComparer/objs.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Pins the exact lines GetScript writes for a statement list: where terminators go, when SET TERM
// switches to ^ and back, where generated COMMITs land and which line a statement records.
// ScriptOf fills an exec from Stmt rows and returns the script as a vector, so a case is a list
// and its expected lines. The later tests drive the exec directly, for appending, connect
// statements and the connection, parameter and parser hooks. GetScript appends to the lines it is
// given and keeps the statements, so it can be called again.
struct Stmt {
  const char* Text;
  uint8_t Kind;
  uint8_t ObjectKind = 0;
  bool Skip = false;
};

// Adds to whatever exec already holds, so pass a fresh one for each list. Rows other than comments
// need a text: AddStatement returns null for an empty one, and the pointer is used at once.
std::vector<std::string> ScriptOf(TSQLExec& exec, const std::vector<Stmt>& list, bool generateCommit = false) {
  exec.IBServerOptions().IBCompareOptions().GenerateCOMMIT = generateCommit;
  for (const Stmt& s : list) {
    TStatement* statement = s.Kind == skComment ? exec.AddComment(s.Text)
                                                : exec.AddStatement(s.Text, s.Kind, "X", s.ObjectKind, 1, "", "");
    // AddStatement has no argument for this, so it is set on the returned statement, before
    // GetScript reads it.
    statement->Skip = s.Skip;
  }
  TStringList lines;
  exec.GetScript(lines, false);
  std::vector<std::string> out;
  // Copied entry by entry because one entry may hold bare line feeds: "BEGIN\n  EXIT;\nEND" has to
  // stay a single element, which splitting the joined text might not keep.
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
  return out;
}

using Lines = std::vector<std::string>;

TEST(ScriptWriter, WritesEachShapeOfList) {
  const char* proc1 = "CREATE PROCEDURE P1\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND";
  const char* proc2 = "CREATE PROCEDURE P2\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND";
  // Procedure and trigger bodies hold semicolons, so they are written under the terminator ^. The
  // first body opens a run with SET TERM, later bodies share it, and the next written statement
  // that is neither a body nor a comment closes it. Two procedures and a grant therefore give one
  // SET TERM pair, and a list that ends in a body leaves ^ in force.
  const struct {
    const char* Name;
    std::vector<Stmt> List;
    // With COMMITs on, the four statements of that case get three: after the table, after the
    // procedure and at the end. The one inside the run has to end in ^ instead of a semicolon, and
    // the INSERT gets none of its own before the COMMENT.
    bool GenerateCommit;
    // An empty string after a terminator is the blank line that follows a statement. The
    // terminator shares the last line of a table or a one-line view, but gets its own line after a
    // body, after a view of several lines and after a trailing line comment, which would swallow
    // it. Dashes inside a literal, as in 'a--b', do not count as a comment.
    Lines Expected;
  } cases[] = {
      {"empty list", {}, false, {}},
      {"table, two procedures and a grant",
       {{"CREATE TABLE T (\r\n  A INTEGER\r\n)", skStatement, 1},
        {proc1, skProcedure, 2},
        {proc2, skProcedure, 2},
        {"GRANT SELECT ON T TO PUBLIC", skStatement, 22}},
       false,
       {"CREATE TABLE T (", "  A INTEGER", ");", "", "SET TERM ^ ;", "", "CREATE PROCEDURE P1", "AS", "BEGIN",
        "  EXIT;", "END", "^", "", "CREATE PROCEDURE P2", "AS", "BEGIN", "  EXIT;", "END", "^", "", "SET TERM ; ^",
        "", "GRANT SELECT ON T TO PUBLIC;", ""}},
      {"ends with a trigger body: no closing SET TERM",
       {{"CREATE TRIGGER TR FOR T\r\nAS BEGIN END", skTrigger, 3}},
       false,
       {"SET TERM ^ ;", "", "CREATE TRIGGER TR FOR T", "AS BEGIN END", "^", ""}},
      {"comment between two bodies stays inside the run",
       {{"CREATE PROCEDURE P1 AS BEGIN END", skProcedure, 2},
        {"  /* between */  ", skComment},
        {"CREATE PROCEDURE P2 AS BEGIN END", skProcedure, 2}},
       false,
       {"SET TERM ^ ;", "", "CREATE PROCEDURE P1 AS BEGIN END", "^", "", "/* between */",
        "CREATE PROCEDURE P2 AS BEGIN END", "^", ""}},
      {"generated COMMITs outside and inside a run",
       {{"CREATE TABLE T (A INTEGER)", skStatement, 1},
        {"CREATE PROCEDURE P1 AS BEGIN END", skProcedure, 2},
        {"INSERT INTO T VALUES (1)", skInsert, 1},
        {"COMMENT ON TABLE T IS 'x'", skDescription, 1}},
       true,
       {"CREATE TABLE T (A INTEGER);", "", "COMMIT WORK;", "SET TERM ^ ;", "", "CREATE PROCEDURE P1 AS BEGIN END",
        "^", "", "COMMIT WORK ^", "SET TERM ; ^", "", "INSERT INTO T VALUES (1);", "", "COMMENT ON TABLE T IS 'x';",
        "", "COMMIT WORK;"}},
      {"one-line and multi-line views",
       {{"CREATE VIEW V1 AS SELECT A FROM T", skStatement, 8},
        {"CREATE VIEW V2 (A)\r\nAS\r\nSELECT A FROM T\r\n", skStatement, 8}},
       false,
       {"CREATE VIEW V1 AS SELECT A FROM T;", "", "CREATE VIEW V2 (A)", "AS", "SELECT A FROM T", ";", ""}},
      {"skipped statements write nothing and keep the run",
       {{"CREATE PROCEDURE P1 AS BEGIN END", skProcedure, 2},
        {"DROP TABLE T", skStatement, 1, true},
        {"CREATE PROCEDURE P2 AS BEGIN END", skProcedure, 2}},
       false,
       {"SET TERM ^ ;", "", "CREATE PROCEDURE P1 AS BEGIN END", "^", "", "CREATE PROCEDURE P2 AS BEGIN END", "^",
        ""}},
      {"a source ending in a line comment keeps its terminator on the next line",
       {{"ALTER DOMAIN D ADD CHECK (VALUE > 0) -- positive", skStatement, 6},
        {"ALTER TABLE T ALTER A SET DEFAULT 'a--b'", skStatement, 1}},
       false,
       {"ALTER DOMAIN D ADD CHECK (VALUE > 0) -- positive", ";", "", "ALTER TABLE T ALTER A SET DEFAULT 'a--b';", ""}},
      {"a stored text keeps its own line ends within the script's lines",
       {{"CREATE PROCEDURE P1\r\nAS\r\nBEGIN\n  EXIT;\nEND", skProcedure, 2},
        {"CREATE VIEW V (A)\r\nAS\r\nSELECT A\nFROM T", skStatement, 8},
        {"COMMENT ON TABLE T IS 'on\ntwo lines'", skDescription, 1}},
       false,
       {"SET TERM ^ ;", "", "CREATE PROCEDURE P1", "AS", "BEGIN\n  EXIT;\nEND", "^", "", "SET TERM ; ^", "",
        "CREATE VIEW V (A)", "AS", "SELECT A\nFROM T", ";", "", "COMMENT ON TABLE T IS 'on\ntwo lines';", ""}},
      {"other kinds: own terminator, dialect terminator, bare text",
       {{"SET SQL DIALECT 3", skSqlDialect},
        {"SET NAMES WIN1252", skSetNames},
        {"RECONNECT", skReConnect},
        {"SET BLOBFILE 'b.lob'", skBlobFile},
        {"UPDATE T SET A = 1", skUpdate, 1},
        {"DELETE FROM T", skDelete, 1},
        {"COMMIT WORK;", skCommit},
        {"SELECT 1 FROM RDB$DATABASE", skSelect}},
       false,
       {"SET SQL DIALECT 3;", "", "SET NAMES WIN1252;", "", "RECONNECT;", "", "SET BLOBFILE 'b.lob';", "",
        "UPDATE T SET A = 1;", "", "DELETE FROM T;", "", "COMMIT WORK;", "SELECT 1 FROM RDB$DATABASE"}},
  };
  for (const auto& c : cases) {
    TIBSQLExec exec;
    EXPECT_EQ(ScriptOf(exec, c.List, c.GenerateCommit), c.Expected) << c.Name;
  }
}

TEST(ScriptWriter, AppendsBehindExistingLinesAndRepeatsItself) {
  TIBSQLExec exec;
  exec.AddStatement("CREATE TABLE T (A INTEGER)", skStatement, "T", 1, 1, "", "");
  exec.AddStatement("CREATE PROCEDURE P AS BEGIN END", skProcedure, "P", 2, 1, "", "");
  TStringList lines;
  lines.Add("/* head */");
  exec.GetScript(lines, false);
  // AddStatement had counted the lines of both statements, yet after writing the total is 1, equal
  // to the number of lines the list held before the call.
  EXPECT_EQ(exec.TotalLines, 1);
  const std::string first = lines.Text();
  EXPECT_EQ(first.substr(0, 12), "/* head */\r\n");
  // The list ends in a procedure, so the first script stops with ^ in force. The second must still
  // open with its own SET TERM, which shows that no terminator state survives a call.
  TStringList again;
  again.Add("/* head */");
  exec.GetScript(again, false);
  EXPECT_EQ(again.Text(), first);
}

TEST(ScriptWriter, RecordsFirstLines) {
  TIBSQLExec exec;
  exec.AddStatement("CREATE TABLE T (\r\n  A INTEGER\r\n)", skStatement, "T", 1, 1, "", "");  // lines 1-4
  exec.AddStatement("CREATE PROCEDURE P AS BEGIN END", skProcedure, "P", 2, 1, "", "");    // 5 SET TERM, 7
  TStatement* skipped = exec.AddStatement("DROP TABLE X", skStatement, "X", 1, 3, "", "");
  skipped->Skip = true;
  exec.AddStatement("GRANT SELECT ON T TO PUBLIC", skStatement, "T", 22, 1, "", "");  // 10 SET TERM, 12
  TStringList lines;
  lines.Add("/* head */");
  exec.GetScript(lines, true);
  // Lines count from 0, with the head at 0. The table takes 1 to 3 and a blank 4, SET TERM and a
  // blank take 5 and 6, the procedure is at 7, ^ and a blank at 8 and 9, the closing SET TERM and
  // a blank at 10 and 11, and the grant at 12. The skipped DROP writes nothing and records 10,
  // where the next line goes.
  const int expected[] = {1, 7, 10, 12};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(exec.GetStatement(i)->ScriptLine, expected[i]) << i;
  EXPECT_EQ(lines[7], "CREATE PROCEDURE P AS BEGIN END");
  EXPECT_EQ(lines[10], "SET TERM ; ^");
  EXPECT_EQ(lines[12], "GRANT SELECT ON T TO PUBLIC;");
}

TEST(ScriptWriter, ConnectStatements) {
  {
    TIBSQLExec exec;  // RECONNECT is on by default
    exec.AddConnect();
    TStringList lines;
    exec.GetScript(lines, false);
    EXPECT_EQ(lines.Text(), "RECONNECT;\r\n\r\n");
    EXPECT_EQ(exec.GetStatement(0)->StatementKind, skReConnect);
  }
  {
    TIBSQLExec exec;
    exec.IBServerOptions().IBCompareOptions().UseRECONNECT = false;
    exec.AddConnect();
    EXPECT_EQ(exec.GetStatementCount(), 0) << "no database name, no CONNECT";
    // The apostrophe is there to be doubled: it's must become it''s inside the CONNECT literal.
    exec.ConnectionOptions().DatabaseName = "/data/it's.fdb";
    exec.ConnectionOptions().UserName = "SYSDBA";
    exec.ConnectionOptions().Password = "masterkey";
    exec.AddConnect();
    ASSERT_EQ(exec.GetStatementCount(), 1);
    EXPECT_EQ(exec.GetStatement(0)->StatementKind, skConnect);
    TStringList lines;
    exec.GetScript(lines, false);
    // Built from the same options as the statement, so the first check shows only that the writer
    // passes the text on whole; the second looks at the quoting itself.
    const std::string expected = GetIBConnectText(exec.IBServerOptions(), exec.ConnectionOptions());
    EXPECT_EQ(lines.Text(), Trim(expected) + ";\r\n\r\n");
    EXPECT_NE(expected.find("CONNECT '/data/it''s.fdb'"), std::string::npos) << expected;
  }
}

}  // namespace
}  // namespace quaver

namespace quaver {
namespace {

TEST(ScriptWriter, ForgetsAFreedConnectionAndAsksForParamValues) {
  TIBSQLExec exec;
  {
    // Lives in an inner block so that it is destroyed while exec still refers to it. The exec has
    // to drop its pointer by then, or DBCConnection() would return a dangling one.
    TDBCCustomConnection connection;
    exec.SetDBCConnection(&connection);
    EXPECT_EQ(exec.DBCConnection(), &connection);
  }
  EXPECT_EQ(exec.DBCConnection(), nullptr);

  // Starts with a value so that the null afterwards is visible: with no handler set, GetParamValue
  // clears the 5 and does not leave it in place.
  TDBCParam param{"P", Variant(5)};
  exec.GetParamValue(param);
  EXPECT_TRUE(param.Value.IsNull());
  // The parameter comes by reference, and what the handler writes into it is the answer.
  exec.OnGetParamValue = [](TComponent*, TDBCParam& p) { p.Value = Variant(std::string("given ") + p.Name); };
  exec.GetParamValue(param);
  EXPECT_EQ(param.Value.AsString(), "given P");

  TObjs objs;
  EXPECT_STREQ(exec.CreateParser(&objs)->ClassName(), "TCustomSQLParser");
}

}  // namespace
}  // namespace quaver
