// The library in hosts that are not ours: one that exits without calling
// Disconnect, one that calls the exports from several threads at once, one
// stopped by a signal it does not hold while a long statement or a block
// runs, and the example host stopped by a signal while its statement waits
// on a lock.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <ibase.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>

#include "platform/fib/query.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/eventually.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/fb_server.h"
#include "tests/support/stopped_child.h"

namespace quaver::test {
namespace {

// A ctypes host: connects, maybe runs a script, maybe unloads the library,
// and ends without Disconnect. It takes SIGINT with a handler of its own and
// leaves SIGTERM as it was; it holds neither.
const char* const kPythonHost = R"(
import ctypes, _ctypes, signal, sys
signal.signal(signal.SIGINT, lambda number, frame: None)
library = ctypes.CDLL(sys.argv[1])
Message = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_char_p)
Error = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p)
onConnectError = Message(lambda message: 0)
onError = Error(lambda text, message: sys.stderr.write(message.decode() + "\n") or 0)
if library.Connect(sys.argv[2].encode(), onConnectError) != 0:
    sys.exit(5)
if sys.argv[3]:
    library.ExecScriptText(sys.argv[3].encode(), onError, None, None)
if sys.argv[4] == "unload":
    _ctypes.dlclose(library._handle)
sys.exit(0)
)";

// Why the ctypes host cannot run here; empty when it can.
std::string PythonHostMissing() {
  if (!FileExists("/usr/bin/python3")) return "no python3";
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "a host without the sanitizer runtime cannot load a sanitized library";
#endif
#endif
  return "";
}

class HostLifecycleTest : public LibraryTest {
 protected:
  std::string Library() const { return (BuildDir() / "libquaver.so").string(); }
};

TEST_F(HostLifecycleTest, AHostThatExitsWithTheConnectionOpenEndsCleanly) {
  if (const std::string why = PythonHostMissing(); !why.empty()) GTEST_SKIP() << why;
  struct TCase {
    const char* Name;
    const char* Extra;
    const char* Script;
    const char* Unload;
    const char* Rows;
  };
  const TCase cases[] = {
      {"connect only", "", "", "", "0"},
      {"manual disconnect after a script", "disconnect=MANUAL",
       "INSERT INTO T VALUES (1);\nCOMMIT;\nINSERT INTO T VALUES (2);\n", "", "1"},
      {"script, then the library unloaded", "disconnect=MANUAL", "INSERT INTO T VALUES (1);\nCOMMIT;\n", "unload",
       "1"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string database = Dir.File("exit" + std::to_string(++n) + ".fdb");
    CreateTestDatabase(database);
    ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + database + "';\nCREATE TABLE T (X INTEGER);\nCOMMIT;\n"), "");
    ProcessOptions options;
    options.Arguments = {"/usr/bin/python3", "-c", kPythonHost, Library(), ConnectParams(database, c.Extra), c.Script,
                         c.Unload};
    options.TimeoutMs = 120000;
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // What the script committed stays; what it left open is rolled back.
    EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), c.Rows);
  }
}

// The client library takes the signals itself in a host that does not hold
// them; the call under way ends through its error path all the same: a
// statement that runs on the server is cancelled there, a block that runs in
// the client ends at its next statement, the error callback tells so, the
// call returns and the step's row is not committed.
TEST_F(HostLifecycleTest, AStopSignalEndsTheCallOfAHostThatDoesNotHoldIt) {
  if (const std::string why = PythonHostMissing(); !why.empty()) GTEST_SKIP() << why;
  const std::string serverStep = "SET TERM ^;\nEXECUTE BLOCK AS " + StepLoopDeclaration() +
                                 "\nBEGIN\n  INSERT INTO T VALUES (1);\n  " + MarkStep() + "\n  " + LoopForMinutes() +
                                 "\nEND^\nSET TERM ;^\nCOMMIT;\n";
  const std::string clientStep = "INSERT INTO T VALUES (1);\nEXECUTE VLMBLOCK AS DECLARE VARIABLE I INTEGER = 0;\n"
                                 "BEGIN\n  " + MarkStep() + "\n  WHILE (1 = 1) DO I = I + 1;\nEND;\nCOMMIT;\n";
  struct TCase {
    const std::string& Step;
    int Signal;
    const char* Message;
  };
  const TCase cases[] = {
      {serverStep, SIGTERM, "operation was cancelled"},
      {serverStep, SIGINT, "operation was cancelled"},
      {clientStep, SIGTERM, "The block was stopped by a signal"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.Signal)) + " " + c.Message);
    const std::string database = Dir.File("stop" + std::to_string(++n) + ".fdb");
    CreateTestDatabase(database);
    ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + database + "';\nCREATE TABLE T (X INTEGER);\n" + StepMarkTableDDL(Dir) +
                                     ";\nCOMMIT;\n"),
              "");
    const StoppedChild host = RunStoppedBySignal(
        {"/usr/bin/python3", "-c", kPythonHost, Library(), ConnectParams(database), c.Step, ""}, Dir, c.Signal);
    ASSERT_TRUE(host.Marked) << host.Err;
    ASSERT_TRUE(host.Ended) << "the host still ran two minutes after the signal";
    ASSERT_TRUE(WIFEXITED(host.Status)) << "status " << host.Status << "\n" << host.Err;
    EXPECT_EQ(WEXITSTATUS(host.Status), 0) << host.Err;
    EXPECT_NE(host.Err.find(c.Message), std::string::npos) << host.Err;
    EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), "0");
  }
}

thread_local std::vector<std::string> threadMessages;

int32_t NoteConnectError(const char* message) {
  threadMessages.emplace_back(message);
  return 0;
}

int32_t NoteError(const char* statementText, const char* message) {
  if (!*statementText) threadMessages.emplace_back(message);
  return 0;
}

TEST_F(HostLifecycleTest, CallsFromSeveralThreadsAtOnceAreRefusedNeverLetIn) {
  const std::string database = Dir.File("threads.fdb");
  CreateTestDatabase(database);
  const std::string params = ConnectParams(database);
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::barrier start(kThreads);
  std::vector<std::vector<std::string>> messages(kThreads);
  std::atomic<int> entered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait();
        if (Quaver().Connect(params.c_str(), NoteConnectError) == 0) ++entered;
        Quaver().ExecScriptText("SELECT COUNT(*) FROM RDB$DATABASE;", NoteError, nullptr, nullptr);
      }
      messages[t] = threadMessages;
    });
  }
  for (std::thread& thread : threads) thread.join();
  Quaver().Disconnect();
  EXPECT_GT(entered.load(), 0);
  int refused = 0;
  for (const auto& list : messages)
    for (const std::string& message : list) {
      ++refused;
      EXPECT_EQ(message, "The library is busy with a call from another thread");
    }
  EXPECT_GT(refused, 0);
}

int32_t childErrors = 0;
int32_t NoteChildError(const char* statementText, const char* message) {
  if (!*statementText && std::string(message) == "The library cannot be called in a process forked from its host")
    ++childErrors;
  return 0;
}

// The child's answer: 0 when every call was refused and it left the
// connection as it found it.
int ChildCalls() {
  int code = Quaver().Disconnect() == 1 ? 0 : 1;
  Quaver().ExecScriptText("INSERT INTO T VALUES (9);\nCOMMIT;\n", NoteChildError, nullptr, nullptr);
  if (childErrors != 1) code |= 2;
  if (Quaver().Connect("db_name=/nowhere.fdb", nullptr) != 1) code |= 4;
  return code;
}

TEST_F(HostLifecycleTest, AForkedChildLeavesTheParentsConnectionAlone) {
  const std::string database = Dir.File("fork.fdb");
  CreateTestDatabase(database);
  ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + database + "';\nCREATE TABLE T (X INTEGER);\nCOMMIT;\n"), "");
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(database, "disconnect=manual").c_str(), OnConnectError), 0);
  Quaver().ExecScriptText("INSERT INTO T VALUES (1);\nCOMMIT;\n", OnError, OnBefore, OnAfter);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The child's exit runs the library's own end as a host's would.
    std::exit(ChildCalls());
  }
  int status = 0;
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
    ASSERT_LT(waited, 1200) << "the child did not end within a minute";
    usleep(50000);
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Quaver().ExecScriptText("INSERT INTO T VALUES (2);\nCOMMIT;\n", OnError, OnBefore, OnAfter);
  EXPECT_EQ(Quaver().Disconnect(), 0);
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(QueryRows(database, "SELECT X FROM T ORDER BY X"), "1\n2");
}

// The example host's UPDATE waits for a row that another attachment holds
// and never releases until the host has ended.
TEST_F(HostLifecycleTest, AStopSignalCancelsAStatementThatWaitsOnALock) {
  if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
  const std::string program = (BuildDir() / "quaver-run").string();
  TestFbServer server;
  const std::string path = Dir.File("lock.fdb");
  CreateTestDatabase(path);
  ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + path + "';\nCREATE TABLE T (ID INTEGER, X INTEGER);\n"
                     "INSERT INTO T VALUES (1, 10);\nCOMMIT;\n"), "");
  const std::string remote = server.DatabaseString(path);
  const auto attach = [&](TpFIBDatabase& database) {
    database.DBName = remote;
    SetTestParams(database);
    database.DBParams.Add(std::string("password=") + TestFbServer::Password);
    database.Open();
  };
  TpFIBDatabase holder;
  attach(holder);
  TFIBTransaction holding;
  holding.SetDefaultDatabase(&holder);
  holding.StartTransaction();
  TFIBQuery hold;
  hold.SetDatabase(&holder);
  hold.SetTransaction(&holding);
  hold.SetSQL("UPDATE T SET X = 20 WHERE ID = 1");
  hold.ExecQuery();

  const std::string script = Dir.File("wait.sql");
  const std::string out = Dir.File("out.txt");
  WriteFile(script, "UPDATE T SET X = 30 WHERE ID = 1;\nCOMMIT;\n");
  const std::string connect =
      "db_name=" + remote + ";user_name=SYSDBA;password=" + TestFbServer::Password;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--connect"),
                  const_cast<char*>(connect.c_str()), const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);

  // The host's statement is on the server, waiting.
  TpFIBDatabase monitor;
  attach(monitor);
  const auto firstValue = [&](const std::string& sql) {
    TFIBTransaction look;
    look.SetDefaultDatabase(&monitor);
    look.StartTransaction();
    TFIBQuery query;
    query.SetDatabase(&monitor);
    query.SetTransaction(&look);
    query.SetSQL(sql);
    query.ExecQuery();
    const int32_t value = query.Fields(0).AsInteger();
    look.Commit();
    return value;
  };
  const bool waiting = Eventually([&] {
    return firstValue("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                      "MON$SQL_TEXT STARTING 'UPDATE T SET X = 30'") > 0;
  });
  int status = 0;
  bool ended = false;
  if (waiting) {
    kill(pid, SIGINT);
    ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  holding.Rollback();
  ASSERT_TRUE(waiting) << ReadFile(out);
  ASSERT_TRUE(ended) << "the host still waited two minutes after the signal";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  const std::string lines = ReadFile(out);
  EXPECT_NE(lines.find("ERROR\tUPDATE T SET X = 30 WHERE ID = 1\t"), std::string::npos) << lines;
  EXPECT_NE(lines.find("cancelled"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("COMMIT"), std::string::npos) << lines;
  EXPECT_EQ(firstValue("SELECT X FROM T WHERE ID = 1"), 10);
}

// This test program holds no signal either: the client library takes them,
// in a thread of its own, while the library's call runs a long statement
// that a second attachment of this process sees on the server. The suite
// runs in a process of its own.
class UnheldStopSignalTest : public LibraryTest {
 protected:
  // fb_shutdown of the client library the process has loaded.
  static int ClientShutdown(int reason) {
    void* client = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (client == nullptr) return -1;
    const auto shutdown = reinterpret_cast<int (*)(unsigned, int)>(dlsym(client, "fb_shutdown"));
    const int result = shutdown == nullptr ? -1 : shutdown(0, reason);
    dlclose(client);
    return result;
  }
};

TEST_F(UnheldStopSignalTest, EndsTheCallUnderWayThroughItsErrorPath) {
  const std::string database = Dir.File("unheld.fdb");
  CreateTestDatabase(database);
  ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + database + "';\nCREATE TABLE T (X INTEGER);\nCOMMIT;\n"), "");
  const std::string step = "SET TERM ^;\nEXECUTE BLOCK AS " + StepLoopDeclaration() +
                           "\nBEGIN\n  INSERT INTO T VALUES (1);\n  " + LoopForMinutes() +
                           "\nEND^\nSET TERM ;^\nCOMMIT;\n";
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(database).c_str(), OnConnectError), 0);
    bool sent = false;
    std::thread stopper([&] {
      TestConnection monitor(database);
      sent = Eventually([&] {
        monitor.Transaction.StartTransaction();
        TFIBQuery query;
        query.SetTransaction(&monitor.Transaction);
        query.SetSQL(
            "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$SQL_TEXT STARTING 'EXECUTE BLOCK'");
        query.ExecQuery();
        const bool running = query.Fields(0).AsInteger() > 0;
        query.Close();
        monitor.Transaction.Commit();
        return running;
      });
      if (sent) kill(getpid(), signal);
    });
    RunText(step);
    stopper.join();
    ASSERT_TRUE(sent) << "the step never ran";
    const std::vector<std::string> errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("operation was cancelled"), std::string::npos) << errors[0];
    // The client's own handler shuts it down from a thread of its own, which
    // may ask only now that the call has ended on the signal.
    EXPECT_NE(ClientShutdown(fb_shutrsn_signal), 0) << "the client shut down for a signal the call ended on";
    EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), "0");
  }
}

// The call holds the stop signals on its own thread while it runs, and
// leaves the thread's mask as it found it.
class CallerSignalMaskTest : public LibraryTest {};

TEST_F(CallerSignalMaskTest, ComesBackAsTheHostLeftIt) {
  const std::string database = Dir.File("mask.fdb");
  CreateTestDatabase(database);
  const auto blocked = [] {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return std::string(sigismember(&mask, SIGINT) ? "INT" : "") + (sigismember(&mask, SIGTERM) ? "TERM" : "") +
           (sigismember(&mask, SIGUSR1) ? "USR1" : "");
  };
  for (const std::vector<int>& held : std::vector<std::vector<int>>{{}, {SIGINT}, {SIGTERM, SIGUSR1}}) {
    std::thread host([&] {
      sigset_t mask;
      sigemptyset(&mask);
      for (const int number : held) sigaddset(&mask, number);
      pthread_sigmask(SIG_SETMASK, &mask, nullptr);
      const std::string before = blocked();
      static std::string* during;
      std::string seen;
      during = &seen;
      Log() = TCallbackLog();
      ASSERT_EQ(Quaver().Connect(ConnectParams(database).c_str(), OnConnectError), 0);
      Quaver().ExecScriptText2(
          "SELECT 1 FROM RDB$DATABASE;\n", OnError,
          [](const char*, const char*) -> int32_t {
            sigset_t now;
            pthread_sigmask(SIG_BLOCK, nullptr, &now);
            *during = sigismember(&now, SIGINT) && sigismember(&now, SIGTERM) ? "held" : "open";
            return 0;
          },
          OnAfter, OnProgress);
      EXPECT_EQ(seen, "held") << before;
      EXPECT_EQ(blocked(), before);
      EXPECT_TRUE(Log().Of("ERROR").empty());
    });
    host.join();
  }
}

}  // namespace
}  // namespace quaver::test
