// Databases, backup files and users whose names hold letters beyond ASCII,
// named in every way a script or block names them, on the embedded engine
// and over a server on a loopback port. The test program never sets a
// locale: the library must manage under the C locale a host may leave.
// Each result is read back by isql-fb, run as an administrator runs it, in
// a UTF-8 locale.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/process.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/fb_server.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

std::string RunUtf8Tool(const std::string& commandLine) {
  UseTestFirebirdRoot();
  ProcessOptions options;
  options.CommandLine = "LC_ALL=C.UTF-8 " + commandLine;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  const ProcessResult result = RunProcess(options);
  return result.Started ? result.Out : result.ErrorMessage;
}

class NonAsciiNamesTest : public BlockBuiltinTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
      server_ = std::make_unique<TestFbServer>();
    }
    // Made by isql-fb: a table T with one row.
    EXPECT_EQ(Isql("CREATE DATABASE '" + Named("Datenbank_\xC3\xA4.fdb") + "' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                   "CREATE TABLE T (S VARCHAR(40));\nINSERT INTO T VALUES ('isql');\nCOMMIT;\n"),
              "");
  }

  // The database string of a file in the test's directory.
  std::string Named(const std::string& file) const {
    return server_ ? server_->DatabaseString(Dir.File(file)) : Dir.File(file);
  }

  // What isql-fb prints for the script.
  std::string Isql(const std::string& script) {
    WriteFile(Dir.File("check.sql"), script);
    return RunUtf8Tool(IsqlCommand() + " -q -i '" + Dir.File("check.sql") + "'");
  }
  // The rows of T in each database, one a line, "--" between databases;
  // isql-fb's own notes left out.
  std::string Rows(const std::vector<std::string>& databases) {
    std::string script = "SET NAMES UTF8;\nSET HEADING OFF;\n";
    for (size_t i = 0; i < databases.size(); ++i)
      script += std::string(i ? "SELECT '|--' FROM RDB$DATABASE;\n" : "") + "CONNECT '" + databases[i] +
                "' USER 'SYSDBA' PASSWORD 'masterkey';\nSELECT '|' || S FROM T ORDER BY S;\n";
    TStringList lines;
    lines.SetText(Isql(script));
    std::string rows;
    for (const std::string& line : lines)
      if (StartsStr("|", line)) rows += (rows.empty() ? "" : "\n") + Trim(line.substr(1));
    return rows;
  }

  // The result of a built-in call: "NULL" or its text.
  std::string Result(const std::string& call) {
    Log() = TCallbackLog();
    RunBody("X = " + call + ";\nIF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress(X);");
    EXPECT_TRUE(Errors().empty()) << call;
    return Progress().empty() ? std::string() : Progress().back();
  }

  std::unique_ptr<TestFbServer> server_;
};

std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

const std::string kLogin = "USER=SYSDBA;PASSWORD=masterkey";

bool ShutDown(const std::string& stat) {
  return stat.find("shutdown") != std::string::npos || stat.find("maintenance") != std::string::npos;
}

// Each way leaves a row in the database it names; isql-fb reads them all at
// the end.
TEST_P(NonAsciiNamesTest, EveryWayOfNamingADatabase) {
  const std::string db = Named("Datenbank_\xC3\xA4.fdb");
  const std::string created = Named("Neu_\xC3\xA9.fdb");
  const struct {
    const char* What;
    std::string Connect;  // for the library's Connect; none: the blocks' database
    std::string Script;
  } cases[] = {
      {"CREATE DATABASE", "",
       "CREATE DATABASE '" + created + "' USER 'SYSDBA' PASSWORD 'masterkey';\n"
       "CREATE TABLE T (S VARCHAR(40));\nCOMMIT;\nINSERT INTO T VALUES ('created');\nCOMMIT;\n"},
      {"CONNECT", "",
       "CONNECT '" + db + "' USER 'SYSDBA' PASSWORD 'masterkey';\nINSERT INTO T VALUES ('connect');\nCOMMIT;\n"},
      {"Connect", "db_name=" + db + ";user_name=SYSDBA;password=masterkey;lc_ctype=UTF8",
       "INSERT INTO T VALUES ('library');\nCOMMIT;\n"},
      // A name in the connection's set, as a script in that set writes it.
      {"Connect in WIN1252", "db_name=" + Named("Datenbank_\xE4.fdb") + ";user_name=SYSDBA;password=masterkey;lc_ctype=WIN1252",
       "INSERT INTO T VALUES ('win1252');\nCOMMIT;\n"},
      {"block connection", "",
       "EXECUTE VLMBLOCK AS DECLARE VARIABLE C INTEGER; DECLARE VARIABLE R INTEGER; BEGIN\n"
       "  C = vlmc_CreateConnection(__ctFirebird, 'DBName=" + db + ";user=SYSDBA;password=masterkey;names=UTF8');\n"
       "  R = vlmc_UseConnection(C);\n  INSERT INTO T VALUES ('block');\n  COMMIT;\nEND;\n"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect((c.Connect.empty() ? ConnectParams(Database) : c.Connect).c_str(), OnConnectError), 0)
        << c.What << testing::PrintToString(Log().Lines);
    RunText(c.Script);
    Quaver().Disconnect();
    EXPECT_TRUE(Log().Of("ERROR").empty()) << c.What << testing::PrintToString(Log().Lines);
  }
  const std::string backup = Dir.File("Sicherung_\xC3\xB6.fbk");
  const std::string restored = Named("Zur\xC3\xBC" "ck.fdb");
  const std::string login = Literal(kLogin);
  EXPECT_EQ(Result("vlmc_BackupDatabase(" + Literal(db) + ", " + Literal(backup) + ", " + login + ", NULL)"), "NULL");
  EXPECT_TRUE(fs::exists(backup));
  EXPECT_EQ(Result("vlmc_RestoreDatabase(" + Literal(backup) + ", " + Literal(restored) + ", " +
                   Literal(kLogin + ";C") + ", NULL)"),
            "NULL");
  EXPECT_EQ(Rows({db, created, restored}), "block\nconnect\nisql\nlibrary\nwin1252\n--\ncreated\n--\nblock\nconnect\nisql\nlibrary\nwin1252");

  const std::string stat = "fbstat -h '" + Dir.File("Datenbank_\xC3\xA4.fdb") + "'";
  EXPECT_EQ(Result("vlmc_ShutdownDatabase(" + Literal(db) + ", " + login + ")"), "NULL");
  EXPECT_TRUE(ShutDown(RunUtf8Tool(stat))) << RunUtf8Tool(stat);
  EXPECT_EQ(Result("vlmc_OnlineDatabase(" + Literal(db) + ", " + login + ")"), "NULL");
  EXPECT_FALSE(ShutDown(RunUtf8Tool(stat))) << RunUtf8Tool(stat);

  // The users are the server's; isql-fb reads them back.
  if (!server_) return;
  const std::string admin = "'ServerName=" + server_->Host() + ";" + kLogin + "'";
  EXPECT_EQ(Result("vlmc_CreateUser(" + admin + ", 'UserName=PROBE_U1;Password=pw;FirstName=J\xC3\xB6rg;"
                   "LastName=M\xC3\xBCller')"),
            "NULL");
  const std::string shown = Isql("SET NAMES UTF8;\nCONNECT '" + server_->DatabaseString(Database) +
                                 "' USER 'SYSDBA' PASSWORD 'masterkey';\nSELECT '|' || SEC$FIRST_NAME || ' ' || "
                                 "SEC$LAST_NAME FROM SEC$USERS WHERE SEC$USER_NAME = 'PROBE_U1';\n");
  EXPECT_NE(shown.find("|J\xC3\xB6rg M\xC3\xBCller"), std::string::npos) << shown;
}

// The example host started afresh for each case, under the C locale, with
// a private root whose security database the user built-ins read: whatever
// the first work of the process is, database names in any language work
// after it, on the embedded engine and over TCP.
class FirstWorkOfAProcessTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
    if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
    MakeFirebirdRoot(Root.Path(), "");
    Template = Dir.File("template.fdb");
    EXPECT_EQ(RunIsqlScript(Dir, "CREATE DATABASE '" + Template + "' USER 'SYSDBA';\n"
                                 "CREATE TABLE T (S VARCHAR(40));\nCOMMIT;\n"), "");
    ProcessOptions gbak;
    gbak.CommandLine = "gbak -b -user SYSDBA '" + Template + "' '" + Dir.File("template.fbk") + "'";
    gbak.MergeOutput = true;
    gbak.TimeoutMs = 60000;
    const ProcessResult made = RunProcess(gbak);
    EXPECT_EQ(made.ExitCode, 0) << made.Out;
  }

  ProcessResult RunHost(const std::string& script) {
    ProcessOptions options;
    options.Arguments = {"env", "LC_ALL=C", "FIREBIRD=" + Root.Path().string(),
                         "FIREBIRD_LOCK=" + Locks.Path().string(), Program, script};
    options.TimeoutMs = 120000;
    return RunProcess(options);
  }

  // The rows, or why there are none: the next case still runs.
  static std::string RowsOrError(const std::string& path, const std::string& sql) {
    try {
      return QueryRows(path, sql);
    } catch (const Exception& e) {
      return e.Message();
    }
  }

  const std::string Program = (BuildDir() / "quaver-run").string();
  TempDir Root, Locks;
  std::string Template;
};

TEST_F(FirstWorkOfAProcessTest, NamesInAnyLanguageWorkAfterIt) {
  const TestFbServer server;
  const std::string login = "'USER=SYSDBA;PASSWORD=masterkey'";
  const struct {
    const char* What;
    const char* First;  // block statements; paths relative to D
    const char* Leaves;  // a file it makes, or ""
  } cases[] = {
      {"backup of a non-ASCII name", "X = vlmc_BackupDatabase(D || 'Datenbank \xC3\xA4.fdb', D || 'Sicherung \xC3\xB6.fbk', L, NULL);",
       "Sicherung \xC3\xB6.fbk"},
      {"restore to a non-ASCII name", "X = vlmc_RestoreDatabase(D || '../template.fbk', D || 'Zur\xC3\xBC" "ck.fdb', L || ';C', NULL);",
       "Zur\xC3\xBC" "ck.fdb"},
      {"shutdown and online of a non-ASCII name",
       "X = vlmc_ShutdownDatabase(D || 'Datenbank \xC3\xA4.fdb', L); IF (X IS NULL) THEN X = vlmc_OnlineDatabase(D || 'Datenbank \xC3\xA4.fdb', L);", ""},
      {"backup and restore of ASCII names",
       "X = vlmc_BackupDatabase(D || 'plain.fdb', D || 'plain.fbk', L, NULL); IF (X IS NULL) THEN X = vlmc_RestoreDatabase(D || 'plain.fbk', D || 'again.fdb', L || ';C', NULL);",
       "again.fdb"},
      {"shutdown and online of an ASCII name",
       "X = vlmc_ShutdownDatabase(D || 'plain.fdb', L); IF (X IS NULL) THEN X = vlmc_OnlineDatabase(D || 'plain.fdb', L);", ""},
      {"the users of the local server", "X = vlmc_GetUsers('USER=SYSDBA', A); IF (X IS NULL AND vlmc_High(A) < 0) THEN X = 'no users';", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string dir = Dir.File("case" + std::to_string(++n)) + "/";
    fs::create_directory(dir);
    for (const char* copy : {"plain.fdb", "Datenbank \xC3\xA4.fdb", "Fern \xC3\xB6.fdb"}) fs::copy_file(Template, dir + copy);
    const std::string db = dir + "Datenbank \xC3\xA4.fdb";
    const std::string script = dir + "first.sql";
    WriteFile(script,
              "EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARCHAR(500) = " + Literal(dir) + ";\n"
              "DECLARE VARIABLE L VARCHAR(100) = " + login + "; DECLARE VARIABLE A VARIANT; DECLARE VARIABLE X VARIANT;\n"
              "BEGIN\n  " + c.First + "\n  IF (X IS NOT NULL) THEN vlmc_Progress(X);\nEND;\n"
              "CONNECT '" + db + "' USER 'SYSDBA' PASSWORD 'masterkey';\nINSERT INTO T VALUES ('connect');\nCOMMIT;\n"
              "CREATE DATABASE '" + dir + "Neu \xC3\xA9.fdb' USER 'SYSDBA' PASSWORD 'masterkey';\n"
              "CREATE TABLE T (S VARCHAR(40));\nCOMMIT;\nINSERT INTO T VALUES ('created');\nCOMMIT;\n"
              "EXECUTE VLMBLOCK AS DECLARE VARIABLE C INTEGER; DECLARE VARIABLE R INTEGER; BEGIN\n"
              "  C = vlmc_CreateConnection(__ctFirebird, 'DBName=" + db + ";user=SYSDBA;password=masterkey;names=UTF8');\n"
              "  R = vlmc_UseConnection(C);\n  INSERT INTO T VALUES ('block');\n  COMMIT;\nEND;\n"
              "CONNECT '" + server.DatabaseString(dir + "Fern \xC3\xB6.fdb") + "' USER 'SYSDBA' PASSWORD 'masterkey';\n"
              "INSERT INTO T VALUES ('tcp');\nCOMMIT;\n");
    const ProcessResult run = RunHost(script);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    for (const char* word : {"ERROR", "PROGRESS"}) EXPECT_EQ(run.Out.find(word), std::string::npos) << run.Out;
    EXPECT_EQ(RowsOrError(db, "SELECT S FROM T ORDER BY S"), "block\nconnect");
    EXPECT_EQ(RowsOrError(dir + "Neu \xC3\xA9.fdb", "SELECT S FROM T"), "created");
    // The server's database is read by the server alone.
    EXPECT_NE(run.Out.find("AFTER\t1\tINSERT INTO T VALUES ('tcp')"), std::string::npos) << run.Out;
    if (*c.Leaves) EXPECT_TRUE(fs::exists(dir + c.Leaves));
  }
}

INSTANTIATE_TEST_SUITE_P(EmbeddedAndTcp, NonAsciiNamesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tcp" : "Embedded"; });

}  // namespace
}  // namespace quaver::test
