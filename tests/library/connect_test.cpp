// Connect and Disconnect as a host calls them.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/mail_servers.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class ConnectTest : public LibraryTest {
 protected:
  ConnectTest() : Path(Dir.File("connect.fdb")) {
    CreateTestDatabase(Path);
    QueryRows(Path, "SELECT 1 FROM RDB$DATABASE");
    RunSetup();
  }

  // A table the connection tests write to.
  void RunSetup() {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText("CREATE TABLE T (S VARCHAR(10));\n");
    ASSERT_TRUE(Log().Of("ERROR").empty());
    Log() = TCallbackLog();
  }

  std::string Path;
};

TEST_F(ConnectTest, ParameterForms) {
  const std::string params[] = {
      "db_name=\"" + Path + "\";user_name=SYSDBA",
      "DB_NAME=" + Path + ";USER_NAME=SYSDBA",
      "  db_name=" + Path + "  ;  user_name=SYSDBA ; db_name=/nowhere.fdb",
      "db_name=" + Path + ";clientlib=\"fbclient.dll\";user_name=SYSDBA;password=anything",
  };
  for (const std::string& p : params) {
    EXPECT_EQ(Quaver().Connect(p.c_str(), OnConnectError), 0) << p;
    EXPECT_EQ(Quaver().Disconnect(), 0);
  }
  EXPECT_TRUE(Log().Lines.empty());
  // A blank before "=" makes another key: no database name at all.
  EXPECT_NE(Quaver().Connect(("db_name =" + Path).c_str(), OnConnectError), 0);
  EXPECT_EQ(Log().Of("CONNECT-ERROR").size(), 1u);
}

TEST_F(ConnectTest, MissingDatabaseAnswersTheServersCode) {
  const std::string missing = Dir.File("missing.fdb");
  const int32_t code = Quaver().Connect(ConnectParams(missing).c_str(), OnConnectError);
  EXPECT_EQ(code, -902);
  ASSERT_EQ(Log().Lines.size(), 1u);
  EXPECT_EQ(Log().Lines[0].rfind("CONNECT-ERROR\t", 0), 0u);
  EXPECT_NE(Log().Lines[0].find("missing.fdb"), std::string::npos);
}

// A clientlib once named serves every later Connect until another is named.
TEST_F(ConnectTest, ClientLibraryAnswersAndStays) {
  const struct {
    const char* ClientLib;
    int32_t Answer;
    const char* Named;
  } cases[] = {{"clientlib=/nonexistent/libfbclient.so", 9001, "/nonexistent/libfbclient.so"},
               {"clientlib=libm.so.6", 9002, "isc_attach_database"},
               {"", 9002, "isc_attach_database"},
               {"clientlib=FBCLIENT.DLL", 0, nullptr},
               {"", 0, nullptr}};
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    EXPECT_EQ(Quaver().Connect(ConnectParams(Path, c.ClientLib).c_str(), OnConnectError), c.Answer) << c.ClientLib;
    if (c.Named) {
      ASSERT_EQ(Log().Lines.size(), 1u) << c.ClientLib;
      EXPECT_NE(Log().Lines[0].find(c.Named), std::string::npos) << Log().Lines[0];
    } else {
      EXPECT_TRUE(Log().Lines.empty()) << c.ClientLib;
    }
  }
  EXPECT_EQ(Quaver().Disconnect(), 0);
}

TEST_F(ConnectTest, DisconnectAnswers) {
  EXPECT_EQ(Quaver().Disconnect(), -1);
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  EXPECT_EQ(Quaver().Disconnect(), 0);
  EXPECT_EQ(Quaver().Disconnect(), -1);
}

// A clientlib once named stays for later Connects that name none, also
// after Disconnect and after a script function that closed the connection
// (each frees the database object).
TEST_F(ConnectTest, ANamedClientLibraryOutlivesTheDatabaseObject) {
  const std::string noClient = ConnectParams(Path, "clientlib=libm.so.6");
  EXPECT_EQ(Quaver().Connect(noClient.c_str(), OnConnectError), 9002);
  EXPECT_EQ(Quaver().Disconnect(), 0);
  EXPECT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 9002);
  RunText("SELECT 1 FROM RDB$DATABASE;\n");
  EXPECT_EQ(Quaver().Disconnect(), -1);
  EXPECT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 9002);
  EXPECT_EQ(Log().Of("CONNECT-ERROR").size(), 3u);
  EXPECT_EQ(Quaver().Connect(ConnectParams(Path, "clientlib=fbclient.dll").c_str(), OnConnectError), 0);
  RunText("SELECT 1 FROM RDB$DATABASE;\n");
  EXPECT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  EXPECT_EQ(Quaver().Disconnect(), 0);
}

// Disconnect answers -1 where no database object is left, 0 where one is,
// connected or not.
TEST_F(ConnectTest, DisconnectAnswersAfterEachEnd) {
  const std::string manual = ConnectParams(Path, "disconnect=manual");
  const struct {
    std::string Params;
    const char* Script;
    int32_t Answer;
  } cases[] = {
      {ConnectParams(Dir.File("missing.fdb")), nullptr, 0},
      {manual, "SET STOPONERROR ON;\nBAD;\nSELECT 1 FROM RDB$DATABASE;\n", 0},
      {manual, "EXIT;\n", 0},
      {ConnectParams(Path, "disconnect=auto"), "BAD;\n", -1},
      {"", "SELECT 1 FROM RDB$DATABASE;\n", -1},
  };
  for (const auto& c : cases) {
    if (!c.Params.empty()) Quaver().Connect(c.Params.c_str(), OnConnectError);
    if (c.Script) RunText(c.Script);
    EXPECT_EQ(Quaver().Disconnect(), c.Answer) << c.Params << " " << (c.Script ? c.Script : "");
    EXPECT_EQ(Quaver().Disconnect(), -1);
  }
}

// In dialect 1 a double-quoted text is a string; in dialect 3 a name.
TEST_F(ConnectTest, DialectOfTheConnection) {
  const struct {
    const char* Dialect;
    bool Succeeds;
  } cases[] = {{"sql_dialect=1", true}, {"sql_dialect=3", false}, {"sql_dialect=x", true}};
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path, c.Dialect).c_str(), OnConnectError), 0);
    RunText("INSERT INTO T (S) VALUES (\"abc\");\nROLLBACK;\n");
    EXPECT_EQ(Log().Of("ERROR").empty(), c.Succeeds) << c.Dialect;
  }
}

TEST_F(ConnectTest, ManualDisconnectKeepsTheConnectionAcrossRuns) {
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path, "disconnect=manual").c_str(), OnConnectError), 0);
  RunText("INSERT INTO T (S) VALUES ('first');\nCOMMIT;\n");
  // A later Connect without the key keeps the mode.
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  RunText("INSERT INTO T (S) VALUES ('second');\nCOMMIT;\n");
  RunText("INSERT INTO T (S) VALUES ('third');\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(Quaver().Disconnect(), 0);
  EXPECT_EQ(QueryRows(Path, "SELECT S FROM T ORDER BY S"), "first\nsecond\nthird");

  // Any other value ends the mode: the run disconnects, the next one has no
  // connection.
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path, "disconnect=AUTO").c_str(), OnConnectError), 0);
  RunText("INSERT INTO T (S) VALUES ('fourth');\nCOMMIT;\n");
  RunText("INSERT INTO T (S) VALUES ('fifth');\nCOMMIT;\n");
  EXPECT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM T"), "4");
}

TEST_F(ConnectTest, ScriptWithoutConnectFailsStatementByStatement) {
  RunText("INSERT INTO T (S) VALUES ('x');\nINSERT INTO T (S) VALUES ('y');\n");
  EXPECT_EQ(Log().Of("ERROR").size(), 2u);
  EXPECT_EQ(Log().Of("AFTER"), (Lines{"AFTER\t0\tINSERT INTO T (S) VALUES ('x')",
                                      "AFTER\t0\tINSERT INTO T (S) VALUES ('y')"}));
}

// A peer on the server's port that takes the connection and never answers:
// Connect gives up at its connect_timeout with the client's own message.
TEST_F(ConnectTest, APeerThatNeverAnswersEndsConnectAtItsTimeout) {
  TestSilentPeer silent("");
  Log() = TCallbackLog();
  const std::string params =
      "db_name=127.0.0.1/" + std::to_string(silent.Port()) + ":silent.fdb;user_name=SYSDBA;connect_timeout=1";
  EXPECT_NE(Quaver().Connect(params.c_str(), OnConnectError), 0);
  EXPECT_TRUE(silent.Accepted());
  EXPECT_EQ(Log().Of("CONNECT-ERROR"), Lines{"CONNECT-ERROR\tconnection rejected by remote interface"});
}

// connect_timeout takes whole seconds from 0; any other value fails Connect
// at once, naming the key, instead of waiting for a time nobody asked for.
TEST_F(ConnectTest, ConnectTimeoutTakesWholeSecondsOnly) {
  const struct {
    const char* Value;
    bool Taken;
  } cases[] = {
      {"0", true},           {"3", true},           {"2147483647", true}, {" 7", true},
      {"", false},           {"-1", false},         {"abc", false},       {"2.5", false},
      {"99999999999", false}, {"4294967297", false}, {"-4294967294", false}, {"2147483648", false},
      {"+5", false},         {"$10", false},        {"1e3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("connect_timeout=") + c.Value);
    Log() = TCallbackLog();
    const std::string params = ConnectParams(Path, std::string("connect_timeout=") + c.Value);
    const int32_t code = Quaver().Connect(params.c_str(), OnConnectError);
    if (c.Taken) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(Log().Lines.empty());
    } else {
      EXPECT_EQ(code, 1);
      ASSERT_EQ(Log().Of("CONNECT-ERROR").size(), 1u);
      EXPECT_NE(Log().Lines[0].find("\"connect_timeout\""), std::string::npos) << Log().Lines[0];
    }
    EXPECT_EQ(Quaver().Disconnect(), 0);
  }
}

}  // namespace
}  // namespace quaver::test
