// The example host quaver-run as a user starts it: one line per callback on
// standard output, exit code 0 without error callbacks, else 1; SIGINT and
// SIGTERM end it after the running statement, a block at its next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/eventually.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// One of several hosts started at once and stopped by a signal.
struct TStoppedHost {
  int Signal = 0;
  std::string Dir;
  pid_t Pid = 0;
  int Status = 0;
  bool Ended = false;

  std::string Database() const { return Dir + "/stop.fdb"; }
  std::string Script() const { return Dir + "/script.sql"; }
  std::string Out() const { return Dir + "/out.txt"; }
};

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

  // A host of its own directory with a fresh database; its script is the
  // test's to write.
  TStoppedHost& AddHost(std::vector<TStoppedHost>& hosts, const std::string& name, int signal) {
    TStoppedHost& host = hosts.emplace_back();
    host.Signal = signal;
    host.Dir = Dir.File(name);
    std::filesystem::create_directory(host.Dir);
    CreateTestDatabase(host.Database());
    return host;
  }

  // Starts every host, sends each its signal once its script has made the
  // file "started" (then lets it go on with letGo), and waits for all to
  // end; false when one still ran two minutes later (it is killed).
  bool StopOnceStarted(std::vector<TStoppedHost>& hosts, const std::function<void(const TStoppedHost&)>& letGo) {
    for (TStoppedHost& host : hosts) EXPECT_TRUE(Start(host)) << host.Dir;
    for (TStoppedHost& host : hosts) {
      const bool started = Eventually([&] {
        host.Ended = waitpid(host.Pid, &host.Status, WNOHANG) == host.Pid;
        return host.Ended || FileExists(host.Dir + "/started");
      });
      EXPECT_TRUE(started && !host.Ended) << "ended before the signal: " << ReadFile(host.Out());
      if (!host.Ended) kill(host.Pid, host.Signal);
      letGo(host);
    }
    const bool ended = Eventually([&] {
      for (TStoppedHost& host : hosts)
        if (!host.Ended) host.Ended = waitpid(host.Pid, &host.Status, WNOHANG) == host.Pid;
      return std::all_of(hosts.begin(), hosts.end(), [](const TStoppedHost& host) { return host.Ended; });
    });
    for (TStoppedHost& host : hosts) {
      if (host.Ended) continue;
      kill(host.Pid, SIGKILL);
      waitpid(host.Pid, &host.Status, 0);
    }
    return ended;
  }

  const std::string Program = (BuildDir() / "quaver-run").string();

 private:
  // Runs the host on its script with its output to its file, not waiting.
  bool Start(TStoppedHost& host) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = host.Out();
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string connect = "db_name=" + host.Database() + ";user_name=SYSDBA";
    const std::string script = host.Script();
    char* argv[] = {const_cast<char*>(Program.c_str()), const_cast<char*>("--connect"),
                    const_cast<char*>(connect.c_str()), const_cast<char*>(script.c_str()), nullptr};
    const bool started = posix_spawn(&host.Pid, Program.c_str(), &files, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    return started;
  }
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
  // So is a client library that cannot be loaded, as the help says.
  ProcessResult noClient =
      Run({"--connect", "db_name=" + missing + ";clientlib=/nonexistent/libfbclient.so", Dir.File("s.sql")});
  EXPECT_EQ(noClient.ExitCode, 1);
  EXPECT_EQ(noClient.Out.rfind("CONNECT-ERROR\t", 0), 0u) << noClient.Out;

  // No script, several, an unknown option or --connect without its text:
  // the usage, exit 2, and nothing runs (a script that ran would leave its
  // marker file).
  WriteFile(Dir.File("mark.sql"), "SHELL touch '" + Dir.File("ran") + "';\n");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {},
           {Dir.File("s.sql"), Dir.File("mark.sql")},
           {Dir.File("mark.sql"), Dir.File("s.sql")},
           {"--bogus", Dir.File("mark.sql")},
           {Dir.File("mark.sql"), "-x"},
           {"--connect"},
           {Dir.File("mark.sql"), "--connect"}}) {
    ProcessResult usage = Run(arguments);
    EXPECT_EQ(usage.ExitCode, 2) << arguments.size();
    EXPECT_EQ(usage.Out, "");
    EXPECT_NE(usage.Err.find("usage: quaver-run"), std::string::npos) << usage.Err;
  }
  EXPECT_FALSE(FileExists(Dir.File("ran")));

  // Asked for, the usage goes to standard output with what the lines and
  // exit codes mean, and nothing runs.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--connect", "db_name=" + missing, "--help"}}) {
    ProcessResult help = Run(arguments);
    EXPECT_EQ(help.ExitCode, 0) << help.Err;
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(help.Out.rfind("usage: quaver-run [--connect 'key=value;...'] SCRIPT\n", 0), 0u) << help.Out;
    EXPECT_NE(help.Out.find("CONNECT-ERROR<TAB>message\n"), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("Exit code: 0; 1 after an error callback (a CONNECT-ERROR too, such as a\n"
                            "client library that cannot be loaded); 2 for a usage problem or when\n"
                            "libquaver.so cannot be loaded;"),
              std::string::npos)
        << help.Out;
  }
}

// The password items of --connect, separated by ";" or line breaks, are
// blanked in the command line other processes read while the host runs
// (ps, /proc/PID/cmdline), as isql-fb blanks its -password; the rest stays. The host waits on its script, a
// FIFO: once it has the FIFO open the test reads its command line, then
// hands it the script.
TEST_F(ExampleHostTest, TheConnectPasswordIsBlankedInTheCommandLineWhileItRuns) {
  const std::string path = Dir.File("cmdline.fdb");
  CreateTestDatabase(path);
  const std::string fifo = Dir.File("script.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Items end at ";" and at line breaks, as Connect reads them.
  const std::string connect =
      "db_name=" + path + ";Password = Kx-Secret;user_name=SYSDBA;PASSWORD=Jy-Secret\npassword=Lz-Secret\r\n"
      " pAssword\t=Mw-Secret\rlc_ctype=NONE";
  const std::string out = Dir.File("cmdline.out");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(Program.c_str()), const_cast<char*>("--connect"),
                  const_cast<char*>(connect.c_str()), const_cast<char*>(fifo.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, Program.c_str(), &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  bool ended = false;
  int script = -1;
  // Opening the FIFO for writing without waiting succeeds once a reader has it.
  ASSERT_TRUE(Eventually([&] {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    return ended || (script = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0;
  }));
  ASSERT_FALSE(ended) << ReadFile(out);
  std::string commandLine = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(commandLine.begin(), commandLine.end(), '\0', '\n');
  const std::string blanked = "db_name=" + path + ";Password =          ;user_name=SYSDBA;PASSWORD=         \n"
                              "password=         \r\n pAssword\t=         \rlc_ctype=NONE";
  EXPECT_EQ(commandLine, Program + "\n--connect\n" + blanked + "\n" + fifo + "\n");
  const std::string text = "SELECT 1 FROM RDB$DATABASE;\n";
  EXPECT_EQ(write(script, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(script);
  ASSERT_TRUE(Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out);
  EXPECT_NE(ReadFile(out).find("AFTER\t1\tSELECT 1 FROM RDB$DATABASE"), std::string::npos) << ReadFile(out);
}

// SIGINT and SIGTERM end a run after its running statement, with the
// script's uncommitted work rolled back, in several hosts started at once.
// The running statement is a command that waits until the test lets it go,
// after the signal: a host that missed the signal would run on to the COMMIT.
TEST_F(ExampleHostTest, SignalsEndARunningScriptAfterItsStatement) {
  std::vector<TStoppedHost> hosts;
  for (const int signal : {SIGTERM, SIGINT, SIGTERM, SIGINT}) {
    const TStoppedHost& host = AddHost(hosts, "host" + std::to_string(hosts.size()), signal);
    WriteFile(host.Script(),
              "CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\nSET TERM ^;\n"
              "SHELL touch '" + host.Dir + "/started'; while [ ! -e '" + host.Dir +
                  "/go' ]; do sleep 0.05; done^\n"
              "SET TERM ;^\nSELECT COUNT(*) FROM RDB$DATABASE;\nCOMMIT;\n");
  }
  ASSERT_TRUE(StopOnceStarted(hosts, [](const TStoppedHost& host) { WriteFile(host.Dir + "/go", ""); }));
  for (const TStoppedHost& host : hosts) {
    SCOPED_TRACE(host.Dir);
    ASSERT_TRUE(WIFEXITED(host.Status));
    EXPECT_EQ(WEXITSTATUS(host.Status), 3);
    // The command ran to its end; nothing after it ran, nothing failed.
    const std::string lines = ReadFile(host.Out());
    EXPECT_EQ(lines.find("ERROR"), std::string::npos) << lines;
    EXPECT_NE(lines.find("AFTER\t1\tINSERT INTO T VALUES (1)\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1).rfind("AFTER\t1\tSHELL touch", 0), 0u) << lines;
    EXPECT_EQ(lines.find("SELECT"), std::string::npos) << lines;
    EXPECT_EQ(QueryRows(host.Database(), "SELECT COUNT(*) FROM T"), "0");
  }
}

// A block that runs in the client ends at its next statement on SIGTERM or
// SIGINT, and so do a block's waits (an event that never comes, an hour's
// sleep or pause, a program that runs for an hour), in each of several
// hosts started at once. Each block shows that it runs by making a file;
// nothing after the signal runs, and the script's row goes.
TEST_F(ExampleHostTest, SignalsEndABlockAtItsNextStatementAndAnEventWait) {
  struct TCase {
    const char* Name;
    const char* Body;
    int Runs;
  };
  const TCase cases[] = {
      {"loop", "WHILE (1 = 1) DO I = I + 1;", 4},
      {"wait", "X = vlmc_WaitForEvent(vlmc_GetDefaultConnection(), 'NEVER_POSTED', 0);", 4},
      {"sleep", "X = vlmc_Sleep(3600000);", 2},
      {"pause", "X = vlmc_Pause(3600000);", 2},
      {"exec", "X = vlmc_Exec('sleep 3600', '', '');", 2},
  };
  std::vector<TStoppedHost> hosts;
  for (const TCase& c : cases)
    for (int run = 0; run < c.Runs; ++run) {
      const TStoppedHost& host = AddHost(hosts, c.Name + std::to_string(run), run % 4 == 3 ? SIGINT : SIGTERM);
      WriteFile(host.Script(),
                "CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\n"
                "EXECUTE VLMBLOCK AS DECLARE VARIABLE I INTEGER = 0; DECLARE VARIABLE X VARIANT;\nBEGIN\n"
                "  vlmc_SaveToFile('" + host.Dir + "/started', 'x', 0);\n  " + c.Body + "\n"
                "  vlmc_SaveToFile('" + host.Dir + "/went-on', 'x', 0);\nEND;\n"
                "SELECT COUNT(*) FROM RDB$DATABASE;\nCOMMIT;\n");
    }
  ASSERT_TRUE(StopOnceStarted(hosts, [](const TStoppedHost&) {}));
  for (const TStoppedHost& host : hosts) {
    SCOPED_TRACE(host.Dir);
    ASSERT_TRUE(WIFEXITED(host.Status));
    EXPECT_EQ(WEXITSTATUS(host.Status), 3);
    const std::string lines = ReadFile(host.Out());
    EXPECT_NE(lines.find("\tThe block was stopped by a signal\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("AFTER\t0\tEXECUTE VLMBLOCK"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("SELECT"), std::string::npos) << lines;
    EXPECT_FALSE(FileExists(host.Dir + "/went-on"));
    EXPECT_EQ(QueryRows(host.Database(), "SELECT COUNT(*) FROM T"), "0");
  }
}

// Running out of memory inside a block is an error like any other: TRY takes
// it by its name, FINALLY parts run and the run goes on. The address-space
// limit is the child's own.
TEST_F(ExampleHostTest, RunningOutOfMemoryInABlockIsAnErrorLikeAnyOther) {
#ifdef QUAVER_ASAN_RUNTIME
  GTEST_SKIP() << "the sanitizer's allocator ends the process where an allocation fails";
#endif
  const std::string rows = Dir.File("rows.txt");
  const std::string body =
      "EXECUTE VLMBLOCK RETURNS (R VARCHAR(40)) AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE X VARIANT;\n"
      "BEGIN\n";
  WriteFile(Dir.File("memory.sql"),
            "OUTPUT '" + rows + "' DELIMITER #59;\n" + body +
                "  TRY\n"
                "    TRY\n"
                "      X = vlmc_SetLength(A, 2147483647);\n"
                "      R = 'not taken'; SUSPEND;\n"
                "    EXCEPT\n"
                "      R = vlmc_err_Name() || ': ' || vlmc_err_Message(); SUSPEND;\n"
                "    END\n"
                "  FINALLY\n"
                "    R = 'finally'; SUSPEND;\n"
                "  END\n"
                "  R = 'then ' || vlmc_SetLength(A, 100000); SUSPEND;\n"
                "  TRY\n"
                "    X = vlmc_SetLength(A, 2147483647);\n"
                "  FINALLY\n"
                "    R = 'finally again'; SUSPEND;\n"
                "  END\n"
                "  R = 'never'; SUSPEND;\n"
                "END;\n" +
                body + "  R = 'next block ' || vlmc_SetLength(A, 100000); SUSPEND;\nEND;\nOUTPUT;\n");
  ProcessOptions options;
  options.Arguments = {"prlimit", "--as=3000000000", Program, Dir.File("memory.sql")};
  options.TimeoutMs = 120000;
  const ProcessResult result = RunProcess(options);
  ASSERT_TRUE(result.Started) << result.ErrorMessage;
  // The EXCEPT part names the error and both FINALLY parts run; the error no
  // EXCEPT part takes ends its block through the error routine, and the next
  // block runs.
  EXPECT_EQ(ReadFile(rows), "EOutOfMemory: Out of memory\r\nfinally\r\nthen 100000\r\nfinally again\r\n"
                            "next block 100000\r\n");
  EXPECT_EQ(result.ExitCode, 1) << result.Err;
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 9) << result.Out;
  EXPECT_NE(result.Out.find("\nERROR\tX = vlmc_SetLength(A, 2147483647)\tOut of memory\nAFTER\t0\t"), std::string::npos)
      << result.Out;
  EXPECT_NE(result.Out.find("\nAFTER\t1\tEXECUTE VLMBLOCK"), std::string::npos) << result.Out;
}

}  // namespace
}  // namespace quaver::test
