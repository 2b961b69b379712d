// Running statement lists against the embedded engine through the adapter:
// what reaches the database, what is reported, blob files and connecting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/sql_exec.h"
#include "platform/rtl/strings.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

using test::FbFixture;

// Joins an executor to the embedded database through the connection adapter and gathers what both
// report. Tests queue statements with Add, run them with Execute or one at a time with
// ExecuteStatement, then check Errors, Log and, through Value, the database itself. The base
// fixture's database is handed over closed, so a test sees whether the executor opens and closes
// it by itself.
class ExecutorTest : public FbFixture {
 protected:
  ExecutorTest() {
    // The fixture's own transaction is ended before its database is closed, so no work of the
    // fixture is left open when the executor starts.
    Transaction.Commit();
    Database.Close();
    Connection.SetDatabase(&Database);
    Exec.Name = "Exec1";
    Exec.SetDBCConnection(&Connection);
    // Blob files are named without a folder in the tests and written next to this script, so the
    // path must lie in Dir for them to be found.
    Exec.ScriptFileName = Dir.File("update.sql");
    Exec.OnErrorMessage = [this](TComponent*, const std::string& text) { Errors.push_back(text); };
    Exec.OnLogNextLine = [this](TComponent*, const std::string& text) { Log.push_back(text); };
    // Assigned after the executor's handler is set, otherwise the connection would get an empty
    // one. Errors from either object land in the same list, in the order they occur.
    Connection.OnErrorMessage = Exec.OnErrorMessage;
  }

  // Passes 1 as the action for each statement, which is why the log says "create" even for a DROP.
  // The second name is the owner: the table of a column or the procedure of a parameter. The
  // returned statement lets a test set Skip or a description before the run and read ErrorText
  // after it.
  TStatement* Add(const std::string& text, uint8_t kind, const std::string& name = "", uint8_t objectKind = 0,
                  const std::string& second = "") {
    return Exec.AddStatement(text, kind, name, objectKind, 1, second, "");
  }

  // Reads by path and not through Connection, so it works while the executor is disconnected. A
  // test that moves to another database file has to change DatabasePath first.
  std::string Value(const std::string& sql) { return test::SelectColumn(DatabasePath, sql); }

  // Compares whole lines, so a line that merely contains the text does not count.
  bool Logged(const std::string& line) const {
    for (const std::string& l : Log)
      if (l == line) return true;
    return false;
  }

  // Declared before Exec so that it is destroyed after it; the executor holds a pointer to it. The
  // database belongs to the base class and outlives both.
  TDBCConnectionFIB Connection;
  TIBSQLExec Exec;
  std::vector<std::string> Errors, Log;
};

TEST_F(ExecutorTest, EmptyListAndMissingConnection) {
  // An empty list counts as success and does not even open the connection.
  EXPECT_TRUE(Exec.Execute());
  EXPECT_TRUE(Logged("Update script is empty."));
  EXPECT_FALSE(Connection.GetConnected());
  EXPECT_TRUE(Errors.empty());

  // A second executor, because the fixture's own already has a connection.
  TIBSQLExec alone;
  alone.Name = "Exec2";
  std::vector<std::string> errors;
  alone.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  TStatement* statement = alone.AddStatement("CREATE TABLE T (A INTEGER)", skStatement, "T", 1, 1, "", "");
  EXPECT_FALSE(alone.Execute());
  alone.ExecuteStatement(*statement);
  const std::string expected = "TIBSQLExec(Exec2): Connection property not assigned.";
  // The message is expected twice, once from Execute and once from ExecuteStatement. Neither ran
  // the statement, so it is not marked as skipped.
  EXPECT_EQ(errors, (std::vector<std::string>{expected, expected}));
  EXPECT_FALSE(statement->Skip);
}

TEST_F(ExecutorTest, RunsEveryKindAndCommits) {
  Add("CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20), B BLOB SUB_TYPE 0)", skStatement, "T", 1);
  Add("CREATE VIEW V AS SELECT ID FROM T", skStatement, "V", 8);
  Add("CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER)\r\nAS\r\nBEGIN\r\n  Y = X;\r\n  SUSPEND;\r\nEND",
      skProcedure, "P", 2);
  Add("CREATE TRIGGER TR FOR T BEFORE INSERT AS\r\nBEGIN\r\n  NEW.NAME = UPPER(NEW.NAME);\r\nEND", skTrigger, "TR",
      3);
  // Has no effect on the data here; it is checked through the executor's own DBCharSet after the
  // run.
  Add("SET NAMES WIN1252", skSetNames, "WIN1252");
  Add("INSERT INTO T (ID, NAME) VALUES (1, 'one')", skInsert, "T", 1);
  Add("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)", skInsert, "T", 1);
  Add("UPDATE T SET NAME = NAME || '!' WHERE ID = 2", skUpdate, "T", 1);
  Add("SELECT 1 FROM RDB$DATABASE", skSelect);
  Add("/* a comment */", skComment);
  TStatement* skipped = Add("DROP TABLE T", skStatement, "T", 1);
  // A skipped statement is not sent, so T survives for the queries below, but it is still logged
  // and still fires both events. That makes eleven calls for eleven statements.
  skipped->Skip = true;
  // Called for the parameters of the second insert: ID becomes 2 and the other one "two".
  Exec.OnGetParamValue = [](TComponent*, TDBCParam& param) {
    param.Value = param.Name == "ID" ? Variant(2) : Variant("two");
  };
  std::vector<int> before, after;
  Exec.OnBeforeStatementExecute = [&](TComponent*, int index) { before.push_back(index); };
  Exec.OnAfterStatementExecute = [&](TComponent*, int index) { after.push_back(index); };

  EXPECT_TRUE(Exec.Execute()) << ::testing::PrintToString(Errors);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(before.size(), 11u);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(Connection.GetConnected()) << "closed again, as it was";
  EXPECT_EQ(Exec.IBServerOptions().DBCharSet(), "WIN1252");
  // The trigger turns the names into ONE and TWO. It fires before insert only, so the later update
  // just appends its mark, and row 2 ends as TWO!.
  EXPECT_EQ(Value("SELECT LIST(ID || NAME, ',') FROM (SELECT ID, NAME FROM T ORDER BY ID)"), "1ONE,2TWO!");
  EXPECT_EQ(Value("SELECT Y FROM P(7)"), "7");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM V"), "2");
  EXPECT_TRUE(Logged("< Skipping statement >: T: create"));
  EXPECT_TRUE(Logged("< Exec SQL >: P: create"));
  EXPECT_TRUE(Logged("< Script executed succesfully! >"));
}

TEST_F(ExecutorTest, LineBreaksInsideLiteralsStayAsTheyAre) {
  Add("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))", skStatement, "T", 1);
  // Holds all three kinds of line break inside one literal. Lines splits at each, with CR LF as
  // one break, which gives five lines. Joining them again with a single kind of break would change
  // the stored value, so the text has to be sent as it was given.
  TStatement* insert = Add("INSERT INTO T VALUES (1,\n'cr\rlf\ncrlf\r\nend')", skInsert, "T", 1);
  EXPECT_EQ(insert->Lines.Count(), 5);
  EXPECT_TRUE(Exec.Execute()) << ::testing::PrintToString(Errors);
  EXPECT_EQ(Value("SELECT NAME FROM T"), "cr\rlf\ncrlf\r\nend");
  TStatement* single = Add("INSERT INTO T VALUES (2, 'l\nf')", skInsert, "T", 1);
  // Execute has closed the connection again, and ExecuteStatement is given an open one here. The
  // same rule for line breaks is checked on this second path.
  Connection.SetConnected(true);
  Exec.ExecuteStatement(*single);
  EXPECT_TRUE(single->Skip);
  EXPECT_EQ(Value("SELECT NAME FROM T WHERE ID = 2"), "l\nf");
}

TEST_F(ExecutorTest, ConnectAndDisconnectLogTheDatabase) {
  // Set so that the exact comparison of the log below also shows that the password is not written
  // there.
  Exec.ConnectionOptions().Password = "secret";
  Exec.Connect();
  EXPECT_TRUE(Connection.GetConnected()) << ::testing::PrintToString(Errors);
  Exec.Disconnect();
  EXPECT_FALSE(Connection.GetConnected());
  EXPECT_EQ(Log, (std::vector<std::string>{"Connect: \"" + DatabasePath + "\"", "Disconnect: \"" + DatabasePath + "\""}));
  // Already disconnected, so the call must neither log nor report anything.
  Exec.Disconnect();
  EXPECT_EQ(Log.size(), 2u) << "nothing to disconnect";
  Exec.SetDBCConnection(nullptr);
  Exec.Connect();
  EXPECT_EQ(Errors, (std::vector<std::string>{"TIBSQLExec(Exec1): Connection property not assigned."}));
}

TEST_F(ExecutorTest, DescriptionsBecomeComments) {
  test::WriteFile(Dir.File("b.sql"), "");
  // Each row gives the object kind and name that select the catalog row, the text to store and a
  // query that reads it back. The apostrophe in "table's" and the column named by the reserved
  // word select fail if the executor leaves out the quoting.
  const struct {
    uint8_t ObjectKind;
    const char* Name;
    const char* Second;
    const char* Text;
    const char* Check;
  } cases[] = {
      {1, "T", "", "table's", "SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"},
      {8, "V", "", "view", "SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'V'"},
      {2, "P", "", "proc", "SELECT RDB$DESCRIPTION FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P'"},
      {3, "TR", "", "trig", "SELECT RDB$DESCRIPTION FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TR'"},
      {5, "E", "", "exc", "SELECT RDB$DESCRIPTION FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E'"},
      {6, "IX", "", "idx", "SELECT RDB$DESCRIPTION FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX'"},
      {7, "D", "", "dom", "SELECT RDB$DESCRIPTION FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D'"},
      {9, "G", "", "gen", "SELECT RDB$DESCRIPTION FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G'"},
      {11, "select", "T", "col",
       "SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = "
       "'select'"},
      {12, "X", "P", "par",
       "SELECT RDB$DESCRIPTION FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = 'P' AND "
       "RDB$PARAMETER_NAME = 'X'"},
      {13, "DB", "", "the database", "SELECT RDB$DESCRIPTION FROM RDB$DATABASE"},
      {21, "R", "", "role", "SELECT RDB$DESCRIPTION FROM RDB$ROLES WHERE RDB$ROLE_NAME = 'R'"},
  };
  // The objects come first in the list, since a description can only be stored for something that
  // exists.
  Add("CREATE TABLE T (\"select\" INTEGER)", skStatement, "T", 1);
  Add("CREATE VIEW V AS SELECT \"select\" FROM T", skStatement, "V", 8);
  Add("CREATE PROCEDURE P (X INTEGER) AS BEGIN END", skProcedure, "P", 2);
  Add("CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN END", skTrigger, "TR", 3);
  Add("CREATE EXCEPTION E 'e'", skStatement, "E", 5);
  Add("CREATE INDEX IX ON T (\"select\")", skStatement, "IX", 6);
  Add("CREATE DOMAIN D INTEGER", skStatement, "D", 7);
  Add("CREATE SEQUENCE G", skStatement, "G", 9);
  Add("CREATE ROLE R", skStatement, "R", 21);
  // "DESCRIBE T" is no statement the server knows. The comment is made from the kind, the names
  // and DescriptionText, so the text serves only as a label.
  for (const auto& c : cases)
    Add(std::string("DESCRIBE ") + c.Name, skDescription, c.Name, c.ObjectKind, c.Second)->DescriptionText = c.Text;
  // Kind 22 has no description update, so this statement alone must fail. It stands last, and the
  // final loop checks that the descriptions before it were kept.
  TStatement* unknown = Add("DESCRIBE ?", skDescription, "Q", 22);
  unknown->DescriptionText = "x";

  EXPECT_FALSE(Exec.Execute());
  ASSERT_EQ(Errors.size(), 1u) << ::testing::PrintToString(Errors);
  EXPECT_NE(Errors[0].find("No description update for Q"), std::string::npos) << Errors[0];
  EXPECT_EQ(unknown->ErrorText, Errors[0]);
  EXPECT_TRUE(Logged("<Update Description>"));
  for (const auto& c : cases) EXPECT_EQ(Value(c.Check), c.Text) << c.Check;
}

// Runs the same four statements with and without BreakOnError. The third repeats the first and
// fails; whether the fourth's table exists afterwards tells if the run went on.
TEST_F(ExecutorTest, FailuresAreReportedAndBreakOnErrorStops) {
  for (const bool breakOnError : {false, true}) {
    SCOPED_TRACE(breakOnError);
    Exec.Clear();
    Errors.clear();
    Log.clear();
    Exec.BreakOnError = breakOnError;
    // Both passes use the same database, where the first pass leaves its table behind, so the
    // second needs another name.
    const std::string table = breakOnError ? "T2" : "T1";
    Add("CREATE TABLE " + table + " (A INTEGER)", skStatement, table, 1);
    Add("INSERT INTO " + table + " VALUES (1)", skInsert, table, 1);
    TStatement* bad = Add("CREATE TABLE " + table + " (A INTEGER)", skStatement, table, 1);
    Add("CREATE TABLE " + table + "_AFTER (A INTEGER)", skStatement, table + "_AFTER", 1);
    EXPECT_FALSE(Exec.Execute());
    ASSERT_EQ(Errors.size(), 1u) << ::testing::PrintToString(Errors);
    EXPECT_NE(Errors[0].find(table), std::string::npos) << Errors[0];
    EXPECT_EQ(bad->ErrorText, Errors[0]);
    // The count is 1 in the second pass as well, so errors of an earlier run are not added up.
    EXPECT_EQ(Exec.ErrorCount, 1);
    EXPECT_TRUE(Logged("< Script executed: 1 errors... >"));
    EXPECT_EQ(Logged("< Break on Error! >"), breakOnError);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + table + "_AFTER'"),
              breakOnError ? "0" : "1");
    // The failed DDL rolled back its own transaction only; the pending
    // insert was in it and went with it.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM " + table), "0");
  }
}

TEST_F(ExecutorTest, ExecuteStatementMarksSkippedOrCarriesTheError) {
  TStatement* good = Add("CREATE TABLE T (A INTEGER)", skStatement, "T", 1);
  TStatement* bad = Add("CREATE TABLE T (A INTEGER)", skStatement, "T", 1);
  // A connect statement changes the session and is not sent as SQL. ExecuteStatement leaves it
  // alone: no mark, no error.
  TStatement* connect = Add("CONNECT 'x'", skConnect);
  Connection.SetConnected(true);
  Exec.ExecuteStatement(*good);
  // Success sets Skip, so a later Execute of the whole list passes over a statement that has
  // already run.
  EXPECT_TRUE(good->Skip);
  EXPECT_TRUE(Errors.empty()) << ::testing::PrintToString(Errors);
  // The table is found while Connection is still open, so the statement was committed on its own.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"), "1");
  Exec.ExecuteStatement(*bad);
  EXPECT_FALSE(bad->Skip);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("unsuccessful metadata update"), std::string::npos) << Errors[0];
  EXPECT_EQ(bad->ErrorText, Errors[0]);
  EXPECT_EQ(Exec.ErrorCount, 1);
  EXPECT_TRUE(Connection.InTransaction()) << "a new transaction follows";
  Exec.ExecuteStatement(*connect);
  EXPECT_FALSE(connect->Skip) << "only statements sent as text run on their own";
  EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(ExecutorTest, BlobFileReferences) {
  // 32 bytes, a to z and then a to f, so the expected text of a reference can be read off its
  // offset.
  std::string bytes;
  for (int i = 0; i < 32; ++i) bytes += static_cast<char>('a' + i % 26);
  test::WriteFile(Dir.File("data.lob"), bytes);
  Add("CREATE TABLE B (ID INTEGER, V BLOB SUB_TYPE 0)", skStatement, "B", 1);
  Add("SET BLOBFILE 'data.lob'", skBlobFile, "data.lob");
  // A reference is h, an offset and a length, both in hex and of varying width. h00000010_00000004
  // is offset 16, length 4: a is 0, so q is 16 and the result is "qrst". Length 0 gives an empty
  // blob, while all F in both parts gives NULL. G is no hex digit, so the last name is an ordinary
  // parameter.
  const struct {
    int Id;
    const char* Reference;
    const char* Expected;
  } cases[] = {
      {1, "h00000010_00000004", "qrst"},
      {2, "H0_2", "ab"},
      {3, "h0000000000000001_0000000000000003", "bcd"},
      {4, "h00000004_00000000", ""},
      {5, "hFFFFFFFF_FFFFFFFF", "<null>"},
      {6, "H0000001G_00000004", "from the event"},
  };
  for (const auto& c : cases)
    Add("INSERT INTO B VALUES (" + std::to_string(c.Id) + ", :" + c.Reference + ")", skInsert, "B", 1);
  // Answers any parameter it is asked for, so a real reference that reached the event would show
  // this text in place of its bytes.
  Exec.OnGetParamValue = [](TComponent*, TDBCParam& param) { param.Value = Variant("from the event"); };
  EXPECT_TRUE(Exec.Execute()) << ::testing::PrintToString(Errors);
  for (const auto& c : cases)
    EXPECT_EQ(Value("SELECT V FROM B WHERE ID = " + std::to_string(c.Id)), c.Expected) << c.Reference;
}

TEST_F(ExecutorTest, BadBlobFiles) {
  // Ten bytes long: offset 8 with length 4 would end at 12, and offset hex 20, which is 32, starts
  // past the end. In both cases the insert fails and no row is stored.
  test::WriteFile(Dir.File("short.lob"), "0123456789");
  const struct {
    const char* Name;
    const char* Reference;
    std::string Error;
    const char* Rows;
  } cases[] = {
      // Without a blob file the reference is an ordinary parameter: NULL.
      {"missing.lob", "h0_1", "BlobFile not found: " + Dir.File("missing.lob"), "1"},
      {"short.lob", "h00000008_00000004", "Blob reference h00000008_00000004 lies beyond the end of the blob file",
       "0"},
      {"short.lob", "h00000020_00000001", "lies beyond the end of", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reference);
    Exec.Clear();
    Exec.ScriptFileName = Dir.File("update.sql");
    Errors.clear();
    // RECREATE replaces the table left by the previous case, so the row count starts from 0 each
    // time.
    Add("RECREATE TABLE B (V BLOB)", skStatement, "B", 1);
    Add(std::string("SET BLOBFILE '") + c.Name + "'", skBlobFile, c.Name);
    Add(std::string("INSERT INTO B VALUES (:") + c.Reference + ")", skInsert, "B", 1);
    EXPECT_FALSE(Exec.Execute());
    // Ends the test when the list is empty, because the next check reads its first element.
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(Errors[0].find(c.Error), std::string::npos) << Errors[0];
    EXPECT_EQ(Value("SELECT COUNT(*) FROM B"), c.Rows);
  }
  Exec.Clear();
  // Without a script path there is no folder to look for the blob file in, and that is reported
  // instead of trying the bare name.
  Exec.ScriptFileName.clear();
  Errors.clear();
  Add("SET BLOBFILE 'short.lob'", skBlobFile, "short.lob");
  EXPECT_FALSE(Exec.Execute());
  EXPECT_EQ(Errors, (std::vector<std::string>{"ScriptFileName not specified (for BlobFile)."}));
}

TEST_F(ExecutorTest, ConnectTextsGiveTheirQuotedValues) {
  const struct {
    const char* Text;
    const char* Database;
    const char* User;
    const char* Password;
    const char* Role;
  } cases[] = {
      {"CONNECT 'srv:/db/a.fdb' USER 'SYSDBA' PASSWORD 'masterkey'", "srv:/db/a.fdb", "SYSDBA", "masterkey", ""},
      {"connect '/db/b.fdb' user 'U' password 'open sesame' role 'R'", "/db/b.fdb", "U", "open sesame", "R"},
      {"CONNECT '/db/it''s.fdb' USER 'O''Neil' PASSWORD 'pa''ss'", "/db/it's.fdb", "O'Neil", "pa'ss", ""},
      {"CONNECT '/db/c.fdb'", "/db/c.fdb", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Exec.Clear();
    Log.clear();
    // The options outlast each case. A text without a role has to clear this one, and the last
    // case must also clear the user and password left by the case before it.
    Exec.ConnectionOptions().RoleName = "OLD";
    Add(c.Text, skConnect);
    EXPECT_TRUE(Exec.Execute()) << ::testing::PrintToString(Errors);
    const TConnectionOptions& o = Exec.ConnectionOptions();
    EXPECT_EQ(o.DatabaseName, c.Database);
    // Keywords may be in either case, and a doubled apostrophe inside a value becomes a single
    // one, as in O'Neil.
    EXPECT_EQ(o.UserName, c.User);
    EXPECT_EQ(o.Password, c.Password);
    EXPECT_EQ(o.RoleName, c.Role);
    // The adapter attaches its own database object; the log names it.
    EXPECT_TRUE(Logged("Connect: \"" + DatabasePath + "\"")) << ::testing::PrintToString(Log);
    EXPECT_TRUE(Logged("Dialect: 3. DBCharSet: UTF8."));
    for (const std::string& line : Log) {
      // An empty string is found at position 0 of any line, so the check would fail for the case
      // without a password.
      if (*c.Password) {
        EXPECT_EQ(line.find(c.Password), std::string::npos) << line;
      }
    }
  }
}

TEST_F(ExecutorTest, CreateDatabaseAndReconnect) {
  const std::string created = Dir.File("created.fdb");
  Exec.ConnectionOptions().DatabaseName = created;
  Exec.ConnectionOptions().UserName = "SYSDBA";
  Add("CREATE DATABASE '" + created + "'", skCreateDb);
  Add("CREATE TABLE IN_NEW (A INTEGER)", skStatement, "IN_NEW", 1);
  // The table made before the reconnect must still be there for the insert after it, which shows
  // that the executor comes back to the new file and not to the fixture's.
  Add("RECONNECT", skReConnect);
  Add("INSERT INTO IN_NEW VALUES (5)", skInsert, "IN_NEW", 1);
  EXPECT_TRUE(Exec.Execute()) << ::testing::PrintToString(Errors);
  EXPECT_TRUE(Logged("ReConnect..."));
  EXPECT_EQ(Database.DBName, created);
  // Value reads by this path, which still names the fixture's database until it is changed here.
  DatabasePath = created;
  EXPECT_EQ(Value("SELECT A FROM IN_NEW"), "5");

  Exec.Clear();
  Errors.clear();
  // The folders in this path do not exist, so the file cannot be created.
  Exec.ConnectionOptions().DatabaseName = Dir.File("no/such/dir/x.fdb");
  Add("CREATE DATABASE 'x'", skCreateDb);
  EXPECT_FALSE(Exec.Execute());
  ASSERT_FALSE(Errors.empty());
  // Only the last message is compared, since others may be reported before it.
  EXPECT_EQ(Errors.back(), "Cann't create database.");
}

TEST_F(ExecutorTest, ARunAfterTheDatabaseObjectWasFreed) {
  auto database = std::make_unique<TpFIBDatabase>();
  // A second database object for the same file, so that the file can still be read through Value
  // once the object is gone.
  database->DBName = DatabasePath;
  test::SetTestParams(*database);
  Connection.SetDatabase(database.get());
  // Destroyed while the adapter still refers to it, with no call to SetDatabase in between. The
  // adapter has to notice this itself, and the run must then report errors and not use the freed
  // object.
  database.reset();
  Add("CREATE TABLE T (A INTEGER)", skStatement, "T", 1);
  Add("INSERT INTO T VALUES (1)", skInsert, "T", 1);
  EXPECT_FALSE(Exec.Execute());
  EXPECT_EQ(Errors, (std::vector<std::string>{"Disconnected from database...", "Disconnected from database..."}));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"), "0");
}

}  // namespace
}  // namespace quaver
