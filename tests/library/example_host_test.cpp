// The example host quaver-run as a user starts it: one line per callback on
// standard output, exit code 0 without error callbacks, else 1; SIGTERM ends
// it after the running statement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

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

// Once the client library holds SIGTERM, the host still ends on it: after
// the running statement, with the script's uncommitted work rolled back.
TEST_F(ExampleHostTest, SigtermEndsARunningScriptAfterItsStatement) {
  const std::string path = Dir.File("signal.fdb");
  CreateTestDatabase(path);
  std::string script = "CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\n";
  // Each a fraction of a second on the server; all of them take minutes.
  for (int i = 0; i < 2000; ++i) script += "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B;\n";
  WriteFile(Dir.File("long.sql"), script + "COMMIT;\n");
  const std::string out = Dir.File("out.txt");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string connect = "db_name=" + path + ";user_name=SYSDBA";
  const std::string scriptPath = Dir.File("long.sql");
  char* argv[] = {const_cast<char*>(Program.c_str()), const_cast<char*>("--connect"),
                  const_cast<char*>(connect.c_str()), const_cast<char*>(scriptPath.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, Program.c_str(), &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  using Clock = std::chrono::steady_clock;
  auto waitFor = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // The insert is done and the selects are under way.
  const bool running = waitFor([&] { return ReadFile(out).find("AFTER\t1\tSELECT") != std::string::npos; },
                               std::chrono::seconds(60));
  kill(pid, SIGTERM);
  const auto signalled = Clock::now();
  int status = 0;
  const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(running) << ReadFile(out);
  ASSERT_TRUE(ended) << "still running 30 s after SIGTERM";
  EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(10));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // The last statement ran to its end; nothing after it ran, nothing failed.
  const std::string lines = ReadFile(out);
  EXPECT_EQ(lines.find("ERROR"), std::string::npos) << lines;
  EXPECT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1), "AFTER\t1\tSELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B\n");
  EXPECT_EQ(lines.find("COMMIT \n", lines.find("INSERT")), std::string::npos) << lines;
  EXPECT_EQ(QueryRows(path, "SELECT COUNT(*) FROM T"), "0");
}

}  // namespace
}  // namespace quaver::test
