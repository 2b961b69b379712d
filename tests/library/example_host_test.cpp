// The example host quaver-run as a user starts it: one line per callback on
// standard output, exit code 0 without error callbacks, else 1.
#include <gtest/gtest.h>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class ExampleHostTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  }

  ProcessResult Run(const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.UseInterpreter = false;
    options.CommandLine = "\"" + Program + "\"";
    for (const std::string& argument : arguments) options.CommandLine += " \"" + argument + "\"";
    options.TimeoutMs = 120000;
    return RunProcess(options);
  }

  const std::string Program = (BuildDir() / "quaver-run").string();
};

TEST_F(ExampleHostTest, PrintsACallbackALineAndExitsWithTheOutcome) {
  const std::string path = Dir.File("host.fdb");
  CreateTestDatabase(path);
  const std::string connect = "db_name=" + path + ";user_name=SYSDBA";
  WriteFile(Dir.File("good.sql"), "CREATE TABLE A (X INTEGER,\n  Y INTEGER);\nINSERT INTO A VALUES (1, 2);\nCOMMIT;\n");
  WriteFile(Dir.File("bad.sql"), "INSERT INTO A VALUES (3, 4);\nINSERT INTO NOWHERE VALUES (1);\n");

  ProcessResult good = Run({"--connect", connect, Dir.File("good.sql")});
  EXPECT_EQ(good.ExitCode, 0) << good.Err;
  EXPECT_EQ(good.Out,
            "BEFORE\tCreating table A...\tCREATE TABLE A (X INTEGER,\\n  Y INTEGER) \n"
            "AFTER\t1\tCREATE TABLE A (X INTEGER,\\n  Y INTEGER)\n"
            "BEFORE\tInserting into A...\tINSERT INTO A VALUES (1, 2) \n"
            "AFTER\t1\tINSERT INTO A VALUES (1, 2)\n"
            "BEFORE\tCommiting work...\tCOMMIT \n"
            "AFTER\t1\tCOMMIT\n");

  ProcessResult bad = Run({"--connect", connect, Dir.File("bad.sql")});
  EXPECT_EQ(bad.ExitCode, 1) << bad.Err;
  EXPECT_NE(bad.Out.find("\nERROR\tINSERT INTO NOWHERE VALUES (1)\t"), std::string::npos) << bad.Out;
  EXPECT_NE(bad.Out.find("\nAFTER\t0\tINSERT INTO NOWHERE VALUES (1)\n"), std::string::npos) << bad.Out;
  EXPECT_EQ(QueryRows(path, "SELECT X, Y FROM A"), "1|2");
}

TEST_F(ExampleHostTest, ConnectFailuresAndUsage) {
  const std::string missing = Dir.File("missing.fdb");
  WriteFile(Dir.File("s.sql"), "SELECT 1 FROM RDB$DATABASE;\n");
  ProcessResult failed = Run({"--connect", "db_name=" + missing + ";user_name=SYSDBA", Dir.File("s.sql")});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(failed.Out.rfind("CONNECT-ERROR\t", 0), 0u) << failed.Out;
  EXPECT_NE(failed.Out.find("missing.fdb"), std::string::npos) << failed.Out;
  EXPECT_EQ(failed.Out.find("BEFORE"), std::string::npos) << failed.Out;

  ProcessResult usage = Run({});
  EXPECT_EQ(usage.ExitCode, 2);
  EXPECT_EQ(usage.Out, "");
  EXPECT_NE(usage.Err.find("usage: quaver-run"), std::string::npos) << usage.Err;
}

}  // namespace
}  // namespace quaver::test
