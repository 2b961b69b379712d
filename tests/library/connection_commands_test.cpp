// The client commands that open, close and end: CONNECT, COMMIT, ROLLBACK,
// QUIT, RECONNECT, DROP DATABASE, SHUTDOWN and ONLINE.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fib/fib_error.h"
#include "platform/os/paths.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Creates a database but opens no connection, because the scripts under test do that with their
// own CONNECT.
class ConnectionCommandsTest : public LibraryTest {
 protected:
  ConnectionCommandsTest() : Path(Dir.File("commands.fdb")) {
    CreateTestDatabase(Path);
    // The variable belongs to the whole process, so the destructor removes it again; otherwise
    // later tests in the same process would connect with this user.
    setenv("ISC_USER", "SYSDBA", 1);
  }
  ~ConnectionCommandsTest() override { unsetenv("ISC_USER"); }

  // Names no user, so it depends on the ISC_USER set by the constructor.
  std::string Connect() { return "CONNECT '" + Path + "';\n"; }
  // Reads on a connection apart from the script's, after the run, and so shows what was committed.
  std::string Rows() { return QueryRows(Path, "SELECT A FROM T ORDER BY A"); }

  std::string Path;
};

TEST_F(ConnectionCommandsTest, ConnectInTheScript) {
  RunText("CONNECT '" + Path + "' USER 'SYSDBA' PASSWORD 'x' ROLE 'R';\nCREATE TABLE T (A INTEGER);\n");
  // "BEFORE" and its tab fill positions 0 to 6, so searching from 7 finds the second tab and cuts
  // the line ahead of the statement's text.
  EXPECT_EQ(Log().Lines[0].substr(0, Log().Lines[0].find('\t', 7)),
            "BEFORE\tConnecting to: '" + Path + "'... using gds32.dll..., ");
  EXPECT_EQ(Log().Outline(), (Lines{"BEFORE\tConnecting to: '" + Path + "'... using gds32.dll..., ", "AFTER\t1",
                                    "BEFORE\tCreating table T...", "AFTER\t1"}));
  // The user comes from ISC_USER when the statement names none.
  Log() = TCallbackLog();
  // T is there from the run before, although that script had no COMMIT.
  RunText(Connect() + "INSERT INTO T VALUES (1);\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(Rows(), "1");
}

TEST_F(ConnectionCommandsTest, ConnectWithoutAQuotedName) {
  RunText("CONNECT " + Path + ";\nCREATE TABLE T (A INTEGER);\n");
  // One error is for CONNECT itself, the other for the CREATE TABLE that then has no connection.
  ASSERT_EQ(Log().Of("ERROR").size(), 2u);
  EXPECT_EQ(Log().Of("ERROR")[0], "ERROR\tCONNECT " + Path + " \tDatabase name not defined!");
}

// A name that is not quoted is not taken from a later clause: no database
// named after the user is created or opened.
TEST_F(ConnectionCommandsTest, UnquotedNameBeforeQuotedClauses) {
  // Taking the first quoted text as the name would give SYSDBA, a file in the working directory;
  // the loop checks for that file as well as for this one.
  const std::string made = Dir.File("made.fdb");
  const struct {
    std::string Statement;
    Lines Reports;
  } cases[] = {
      {"CREATE DATABASE " + made + " USER 'SYSDBA' PASSWORD 'pw'",
       {"ERROR\tCREATE DATABASE " + made + " USER 'SYSDBA' PASSWORD '***' \tDatabase name not defined!",
        "AFTER\t0\tCREATE DATABASE " + made + " USER 'SYSDBA' PASSWORD '***' "}},
      {"CONNECT " + Path + " USER 'SYSDBA' PASSWORD 'pw'",
       {"ERROR\tCONNECT " + Path + " USER 'SYSDBA' PASSWORD '***' \tDatabase name not defined!"}},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunText(c.Statement + ";\n");
    Lines reports = Log().Lines;
    // The first report is left out of the comparison; erasing it relies on the run having reported
    // at least one line.
    reports.erase(reports.begin());
    EXPECT_EQ(reports, c.Reports);
    EXPECT_FALSE(FileExists("SYSDBA"));
    EXPECT_FALSE(FileExists(made));
  }
}

TEST_F(ConnectionCommandsTest, TransactionCommands) {
  RunText(Connect() + "CREATE TABLE T (A INTEGER);\n");
  // The cases build on each other's rows, so their order matters. ROLLBACK drops 1; COMMIT RETAIN
  // is refused, yet 3 is kept at the script's end; QUIT drops 4 and stops before 5; EXIT keeps 8
  // and stops before the ROLLBACK.
  const struct {
    const char* Script;
    const char* Rows;
    Lines Errors;
  } cases[] = {
      {"INSERT INTO T VALUES (1);\nROLLBACK WORK;\nINSERT INTO T VALUES (2);\ncommit;\n", "2", {}},
      {"INSERT INTO T VALUES (3);\nCOMMIT RETAIN;\n", "2\n3", {"ERROR\tCOMMIT RETAIN\tIncorrect COMMIT (WORK) statement!"}},
      {"INSERT INTO T VALUES (4);\nQUIT;\nINSERT INTO T VALUES (5);\nCOMMIT;\n", "2\n3", {}},
      {"INSERT INTO T VALUES (6);\nCOMMIT;\nRECONNECT;\nINSERT INTO T VALUES (7);\nCOMMIT;\n", "2\n3\n6\n7", {}},
      {"INSERT INTO T VALUES (8);\nEXIT;\nROLLBACK;\n", "2\n3\n6\n7\n8", {}},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunText(Connect() + c.Script);
    EXPECT_EQ(Log().Of("ERROR"), c.Errors) << c.Script;
    EXPECT_EQ(Rows(), c.Rows) << c.Script;
  }
  // The log holds the last case alone. Its final AFTER belongs to the INSERT, so EXIT reports
  // none, unlike QUIT.
  EXPECT_EQ(Log().Of("AFTER").back(), "AFTER\t1\tINSERT INTO T VALUES (8)");
}

TEST_F(ConnectionCommandsTest, QuitAndReconnectReports) {
  RunText(Connect() + "RECONNECT;\nQUIT;\n");
  EXPECT_EQ(Log().Of("AFTER"), (Lines{"AFTER\t1\tCONNECT '" + Path + "' ", "AFTER\t1\tRECONNECT", "AFTER\t1\tQUIT"}));
}

TEST_F(ConnectionCommandsTest, DropDatabaseDropsTheConnectedOne) {
  // Without a connection the statement gives a single line and no error.
  RunText("DROP DATABASE;\n");
  EXPECT_TRUE(Log().Lines.size() == 1 && Log().Of("ERROR").empty());
  RunText(Connect() + "DROP DATABASE;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_FALSE(FileExists(Path));
}

// A forced shutdown ends the script's own attachment while its transaction
// is open; CONNECT, RECONNECT and CREATE DATABASE must still get through.
TEST_F(ConnectionCommandsTest, ConnectsAgainAfterTheServerEndedTheConnection) {
  RunText(Connect() + "CREATE TABLE T (A INTEGER);\n");
  const std::string other = Dir.File("other.fdb");
  // The first two cases add 1 and then 2 to the same database, while the third writes 3 to a new
  // one, so its result has that row alone.
  const struct {
    std::string Reopen;
    std::string Database;
    const char* Rows;
  } cases[] = {
      {"CONNECT '" + Path + "'", Path, "1"},
      {"RECONNECT", Path, "1\n2"},
      {"CREATE DATABASE '" + other + "' USER 'SYSDBA';\nCREATE TABLE T (A INTEGER)", other, "3"},
  };
  int value = 0;
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    // The row inserted before the shutdown is lost with the attachment.
    RunText(Connect() + "INSERT INTO T VALUES (100);\nSHUTDOWN;\nONLINE;\n" + c.Reopen + ";\nINSERT INTO T VALUES (" +
            std::to_string(++value) + ");\nCOMMIT;\n");
    EXPECT_EQ(Log().Of("ERROR"), Lines{}) << c.Reopen;
    EXPECT_EQ(QueryRows(c.Database, "SELECT A FROM T ORDER BY A"), c.Rows) << c.Reopen;
  }
}

TEST_F(ConnectionCommandsTest, ShutdownAndOnline) {
  // SYSDBA can still attach to a database that is shut down, so the check needs an ordinary user.
  // The local object is destroyed on return, which leaves no attachment of JOE behind.
  const auto attachAsJoe = [this] {
    TpFIBDatabase database;
    database.DBName = Path;
    SetTestParams(database, "JOE");
    database.Open();
  };
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path, "disconnect=MANUAL").c_str(), OnConnectError), 0);
  RunText("SHUTDOWN;\n");
  EXPECT_THROW(attachAsJoe(), EFIBError);
  // The forced shutdown ended the library's own attachment too; SYSDBA may
  // connect again to bring the database back.
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path, "disconnect=MANUAL").c_str(), OnConnectError), 0);
  RunText("ONLINE;\n");
  EXPECT_NO_THROW(attachAsJoe());
  // The log was not reset in between, so this covers both runs: neither command reports an AFTER
  // or an ERROR, and the two calls of Connect add nothing.
  EXPECT_EQ(Log().Lines, (Lines{"BEFORE\t\tSHUTDOWN ", "BEFORE\t\tONLINE "}));
}

}  // namespace
}  // namespace quaver::test
