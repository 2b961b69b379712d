// The answers of the host's callbacks, and what the texts handed to them
// never hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/paths.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class CallbacksTest : public LibraryTest {
 protected:
  CallbacksTest() : Path(Dir.File("callbacks.fdb")) { CreateTestDatabase(Path); }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }
  // How many lines the host was told show the part.
  static std::ptrdiff_t Shown(const std::string& part) {
    return std::ranges::count_if(Log().Lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  std::string Tables() {
    return QueryRows(Path,
                     "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                     "ORDER BY 1");
  }

  std::string Path;
};

TEST_F(CallbacksTest, ErrorAnswerOneStopsTheScript) {
  Log().ErrorAnswer = [](int) { return 1; };
  Run("CREATE TABLE A1 (X INTEGER);\nBAD ONE;\nBAD TWO;\nCREATE TABLE A2 (X INTEGER);\n");
  EXPECT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_EQ(Tables(), "A1");
}

TEST_F(CallbacksTest, StopOnErrorAndAnswerTwo) {
  const struct {
    std::function<int32_t(int)> Answer;
    const char* Tables;
    size_t Errors;
  } cases[] = {
      {[](int) { return 0; }, "", 1},
      {[](int call) { return call == 0 ? 2 : 0; }, "A1", 2},
      {[](int) { return 2; }, "A1\nA2", 2},
  };
  int run = 0;
  for (const auto& c : cases) {
    const std::string path = Dir.File("stop" + std::to_string(++run) + ".fdb");
    CreateTestDatabase(path);
    Log() = TCallbackLog();
    Log().ErrorAnswer = c.Answer;
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText("SET STOPONERROR ON;\nBAD ONE;\nCREATE TABLE A1 (X INTEGER);\nBAD TWO;\nCREATE TABLE A2 (X INTEGER);\n");
    EXPECT_EQ(Log().Of("ERROR").size(), c.Errors);
    EXPECT_EQ(QueryRows(path, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
              c.Tables);
  }
}

TEST_F(CallbacksTest, ErrorAnswerZeroGoesOn) {
  Run("BAD ONE;\nCREATE TABLE A1 (X INTEGER);\nBAD TWO;\nCREATE TABLE A2 (X INTEGER);\n");
  EXPECT_EQ(Log().Of("ERROR").size(), 2u);
  EXPECT_EQ(Tables(), "A1\nA2");
}

TEST_F(CallbacksTest, SkippingEveryStatement) {
  Log().BeforeAnswer = 1;
  Run("CREATE TABLE S1 (X INTEGER);\nSET TERM ^ ;\nCREATE TABLE S2 (X INTEGER) ^\nBAD ^\n");
  EXPECT_EQ(Log().Outline(), (Lines{"BEFORE\tCreating table S1...", "BEFORE\tCreating table S2...", "BEFORE\t"}));
  EXPECT_EQ(Tables(), "");
}

TEST_F(CallbacksTest, AfterAnswerStopsTheScript) {
  Log().AfterAnswer = 1;
  Run("CREATE TABLE A1 (X INTEGER);\nCREATE TABLE A2 (X INTEGER);\n");
  EXPECT_EQ(Log().Of("AFTER").size(), 1u);
  EXPECT_EQ(Tables(), "A1");
}

TEST_F(CallbacksTest, PasswordsNeverReachTheHost) {
  const std::string made = Dir.File("made.fdb");
  RunText("CREATE DATABASE '" + made + "' USER 'SYSDBA' PASSWORD 'secret-one' PAGE_SIZE 8192;\n"
          "CONNECT '" + Path + "' USER 'SYSDBA' PASSWORD \"secret-two\";\n"
          "CONNECT '" + Dir.File("none.fdb") + "' USER 'SYSDBA' PASSWORD 'secret-three' ROLE 'R';\n"
          "BAD STATEMENT PASSWORD /* note */ 'secret-four';\n");
  ASSERT_EQ(Log().Of("ERROR").size(), 2u);
  int masked = 0;
  for (const std::string& line : Log().Lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    if (line.find("'***'") != std::string::npos || line.find("\"***\"") != std::string::npos) ++masked;
  }
  // Every statement's before, error and after texts.
  EXPECT_EQ(masked, 10);
}

// Passwords without quotes, in a URL and as the mail password: in no text
// the host is told, whether the statement fails or not.
TEST_F(CallbacksTest, UnquotedUrlAndMailPasswordsNeverReachTheHost) {
  RunText("CREATE DATABASE '" + Dir.File("bare.fdb") + "' USER 'SYSDBA' PASSWORD secret-one PAGE_SIZE 8192;\n"
          "CONNECT '" + Path + "' USER SYSDBA PASSWORD secret-two;\n"
          "CONNECT '" + Dir.File("none.fdb") + "' USER SYSDBA PASSWORD secret-three;\n"
          "CONNECT '" + Path + "' USER 'SYSDBA';\n"
          "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; BEGIN\n"
          "  A = vlmc_http_OpenSession('URL=http://scott:secret-four@127.0.0.1:1/x');\n"
          "  A = vlmc_smtp_SendMail('127.0.0.1', '1', 'me', 'secret-five', 'a@example.com', 'b@example.com',\n"
          "                         NULL, NULL, 'S', 'M', NULL, NULL, NULL, NULL);\n"
          "  A = 1 / 0;\n"
          "END;\n");
  EXPECT_EQ(Log().Of("ERROR").size(), 3u);
  for (const std::string& line : Log().Lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  EXPECT_GE(Shown("PASSWORD ***"), 6);
  EXPECT_GE(Shown("scott:***@127.0.0.1"), 2);
  EXPECT_GE(Shown("'me', '***', 'a@example.com'"), 2);
}

// Statements in literals, as EXECUTE STATEMENT runs them in a server block
// and in a client block, and a user statement's password without quotes:
// no text the host is told shows the password. Each fails (BOGUS), so no
// user is made.
TEST_F(CallbacksTest, PasswordsOfStatementsInLiteralsNeverReachTheHost) {
  Run("SET TERM ^;\n"
          "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE USER u1 PASSWORD ''LeakA1'' BOGUS'; END^\n"
          "SET TERM ;^\n"
          "EXECUTE VLMBLOCK AS BEGIN\n"
          "  EXECUTE STATEMENT 'CREATE USER u1 PASSWORD ''LeakB2'' BOGUS';\n"
          "END;\n"
          "CREATE USER u2 PASSWORD LeakC3;\n"
          "ALTER USER u2 SET PASSWORD LeakD4 BOGUS;\n");
  EXPECT_EQ(Log().Of("ERROR").size(), 4u);
  for (const std::string& line : Log().Lines) EXPECT_EQ(line.find("Leak"), std::string::npos) << line;
  // The before, error and after texts of each statement.
  EXPECT_EQ(Shown("PASSWORD ''***'' BOGUS'"), 6);
  EXPECT_EQ(Shown("PASSWORD ***"), 6);
}

TEST_F(CallbacksTest, CreateDatabaseWithAQuoteInItsName) {
  const std::string name = Dir.File("o'brien.fdb");
  RunText("CREATE DATABASE '" + Dir.File("o''brien.fdb") + "' USER 'SYSDBA';\nCREATE TABLE Q (X INTEGER);\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  ASSERT_TRUE(FileExists(name));
  EXPECT_EQ(QueryRows(name, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), "Q");
}

TEST_F(CallbacksTest, EmptyAndNullScripts) {
  Quaver().ExecScriptText(nullptr, OnError, OnBefore, OnAfter);
  Quaver().ExecScriptText2("", OnError, OnBefore, OnAfter, OnProgress);
  Quaver().ExecScriptText("\r\n  -- nothing\r\n", OnError, OnBefore, OnAfter);
  EXPECT_TRUE(Log().Lines.empty());
  Quaver().ExecScriptFile(nullptr, OnError, OnBefore, OnAfter);
  EXPECT_EQ(Log().Lines, (Lines{"ERROR\t\tCannot open file: "}));
  // Without callbacks nothing is passed on.
  Quaver().ExecScriptText("BAD;", nullptr, nullptr, nullptr);
  Quaver().ExecScriptFile2(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Log().Lines.size(), 1u);
}

int32_t nestedConnect = 0;
int32_t nestedDisconnect = 0;
int32_t CallBackIntoTheLibrary(const char* statementText, const char* progressText) {
  Quaver().ExecScriptText("DROP TABLE A1;", OnError, nullptr, nullptr);
  nestedConnect = Quaver().Connect("db_name=/nowhere.fdb", OnConnectError);
  nestedDisconnect = Quaver().Disconnect();
  return OnBefore(statementText, progressText);
}

TEST_F(CallbacksTest, CallsFromInsideACallbackAreRefused) {
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  Quaver().ExecScriptText("CREATE TABLE A1 (X INTEGER);", OnError, CallBackIntoTheLibrary, OnAfter);
  const std::string busy = "The library is busy: it cannot be called from inside its own callback";
  EXPECT_EQ(Log().Lines, (Lines{"ERROR\t\t" + busy, "CONNECT-ERROR\t" + busy,
                                "BEFORE\tCreating table A1...\tCREATE TABLE A1 (X INTEGER) ",
                                "AFTER\t1\tCREATE TABLE A1 (X INTEGER)"}));
  EXPECT_EQ(nestedConnect, 1);
  EXPECT_EQ(nestedDisconnect, 1);
  EXPECT_EQ(Tables(), "A1");
}

}  // namespace
}  // namespace quaver::test
