// vlmc_CompareMetadata whose master's server dies while the master is read:
// the call fails with an error the block's TRY takes, and no script is left
// at the script's path, not even an earlier run's.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/paths.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/fb_server.h"

namespace quaver::test {
namespace {

// The server the progress callback kills at the log line numbered KillAt.
TestFbServer* Server = nullptr;
int LogLines = 0;
int KillAt = 0;

int32_t KillingProgress(const char* message) {
  if (std::string(message).rfind("log ", 0) == 0 && ++LogLines == KillAt) Server->Kill();
  return OnProgress(message);
}

class CompareServerLossTest : public BlockBuiltinTest {};

TEST_F(CompareServerLossTest, AMasterLostWhileReadFailsTheCall) {
  if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
  const std::string master = Dir.File("served.fdb");
  CreateTestDatabase(master);
  ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + master + "';\nCREATE DOMAIN D_NAME AS VARCHAR(20);\n"
                               "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME);\n"
                               "CREATE VIEW NAMES AS SELECT NAME FROM ITEMS;\nCOMMIT;\n"),
            "");
  WriteFile(Dir.File("subscriber.sql"), "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY);\n");
  const std::string script = Dir.File("diff.sql");
  const auto block = [&](const std::string& database) {
    return "EXECUTE VLMBLOCK AS DECLARE VARIABLE M VARIANT;\nBEGIN\n"
           "  M = vlmc_CreateConnection(__ctFirebird, 'DBName=" + database + ";user=SYSDBA;password=" +
           std::string(TestFbServer::Password) + "');\n"
           "  TRY\n"
           "    vlmc_CompareMetadata(M, " + Quoted("subscriber.sql") + ", " + Quoted("diff.sql") +
           ", '', 'EXECUTE VLMBLOCK (S VARCHAR(400)) AS BEGIN vlmc_Progress(''log '' || S); END');\n"
           "    vlmc_Progress('compared');\n"
           "  EXCEPT\n"
           "    vlmc_Progress('taken: ' || vlmc_err_Message());\n"
           "  END\n"
           "END;\n";
  };
  // Killed at the first log line, or a few lines into the read.
  for (const int killAt : {1, 3}) {
    SCOPED_TRACE(killAt);
    TestFbServer server;
    Server = &server;
    LogLines = 0;
    KillAt = killAt;
    WriteFile(script, "CREATE TABLE STALE (A INTEGER);\r\n");
    Log() = TCallbackLog();
    const std::string text = block(server.DatabaseString(master));
    Quaver().ExecScriptText2(text.c_str(), OnError, OnBefore, OnAfter, KillingProgress);
    const std::vector<std::string> progress = Progress();
    ASSERT_GE(LogLines, killAt) << "the master was read without a log line";
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "compared"), 0);
    const auto taken = std::find_if(progress.begin(), progress.end(),
                                    [](const std::string& line) { return line.rfind("taken: ", 0) == 0; });
    ASSERT_NE(taken, progress.end());
    EXPECT_NE(taken->find("the connection"), std::string::npos) << *taken;
    // The block took the error: the host hears of none.
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_FALSE(FileExists(script)) << ReadFile(script);
  }
  Server = nullptr;
}

}  // namespace
}  // namespace quaver::test
