// A stop signal ends a block's network wait (SMTP, POP3, an HTTP HEAD or
// GET) against a peer that stays silent, greets and then stays silent, or
// trickles a byte now and then, and a modal form's show, in quaver-run
// (which holds the signals) and in a C host that holds none (the client
// library's handler takes them). The wait ends with the block's stop error
// (the form's own for a form), nothing after it runs and the script's rows
// go. The peer (the browser command for a form) tells when the call is
// under way; the moment (connected or heard from; the page opened or
// fetched) and the signal are drawn by a seeded generator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <random>

#include "platform/os/paths.h"
#include "tests/library/library_host.h"
#include "tests/support/eventually.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/mail_servers.h"

namespace quaver::test {
namespace {

constexpr const char* kStopped = "The block was stopped by a signal";

struct TWaitCase {
  const char* Name;
  const char* Greeting;
  int TrickleMs;
  bool Greets;  // the client sends something the peer hears while it waits
  // The block's statements that wait on the peer's port (PORT).
  const char* Wait;
};

const TWaitCase kWaits[] = {
    {"smtp-silent", "", 0, false,
     "R = vlmc_smtp_SendMail('127.0.0.1', 'PORT', 'u', 'p', 'a@ok.example', 'b@ok.example', NULL, NULL, 'S', "
     "'M', NULL, NULL, NULL, NULL);"},
    {"smtp-greeting", "220 peer ESMTP\r\n", 0, true,
     "R = vlmc_smtp_SendMail('127.0.0.1', 'PORT', 'u', 'p', 'a@ok.example', 'b@ok.example', NULL, NULL, 'S', "
     "'M', NULL, NULL, NULL, NULL);"},
    {"pop3-silent", "", 0, false,
     "H = vlmc_pop3_OpenSession('Host=127.0.0.1; Port=PORT; User=u; Pass=p'); R = vlmc_pop3_Connect(H);"},
    {"pop3-greeting", "+OK ready\r\n", 0, true,
     "H = vlmc_pop3_OpenSession('Host=127.0.0.1; Port=PORT; User=u; Pass=p'); R = vlmc_pop3_ConnectAndAuth(H);"},
    {"head-silent", "", 0, true,
     "H = vlmc_http_OpenSession('URL=http://127.0.0.1:PORT/x'); R = vlmc_http_GetHeader(H);"},
    {"get-silent", "", 0, true, "H = vlmc_http_OpenSession('URL=http://127.0.0.1:PORT/x'); R = vlmc_http_Get(H);"},
    {"get-trickle", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", 300, true,
     "H = vlmc_http_OpenSession('URL=http://127.0.0.1:PORT/x'); R = vlmc_http_Get(H);"},
    // Greets: the browser command fetches the page.
    {"form", "", 0, true, "H = vlmc_uf_CreateForm('<a href=x>x</a>'); R = vlmc_uf_ShowForm(H, 'ShowModal', NULL);"},
};

bool IsForm(const TWaitCase& wait) { return std::string(wait.Name) == "form"; }

// One host of its own directory and database, waiting on its own peer.
struct TWaitingHost {
  const TWaitCase* Wait = nullptr;
  bool HeldSignals = false;  // quaver-run; else the C host
  bool StopWhenHeard = false;
  int Signal = 0;
  std::string Dir;
  std::unique_ptr<TestSilentPeer> Peer;
  pid_t Pid = 0;
  int Status = 0;
  bool Ended = false;

  std::string Database() const { return Dir + "/stop.fdb"; }
  std::string Out() const { return Dir + "/out.txt"; }
  std::string Trace() const {
    return std::string(Wait->Name) + (HeldSignals ? " quaver-run " : " C host ") + strsignal(Signal) +
           (StopWhenHeard ? " once heard" : " once connected");
  }
  // The browser command notes that it ran, and that it fetched the page
  // when it is to.
  bool UnderWay() const {
    if (IsForm(*Wait)) return FileExists(Dir + (StopWhenHeard ? "/fetched" : "/opened"));
    return StopWhenHeard ? Peer->Heard() : Peer->Accepted();
  }
  void MakeBrowser() const {
    const std::string browser = Dir + "/browser";
    WriteFile(browser, "#!/bin/sh\ntouch '" + Dir + "/opened'\n" +
                           (StopWhenHeard ? "curl -s -o /dev/null \"$1\" && touch '" + Dir + "/fetched'\n" : ""));
    chmod(browser.c_str(), 0700);
  }
};

std::string Replaced(std::string text, const std::string& what, const std::string& by) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

std::string ScriptOf(const TWaitingHost& host) {
  return "CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\n"
         "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; DECLARE VARIABLE H VARIANT;\nBEGIN\n"
         "  INSERT INTO T VALUES (2);\n  " +
         Replaced(host.Wait->Wait, "PORT", std::to_string(host.Peer->Port())) +
         "\n  vlmc_SaveToFile('" + host.Dir + "/went-on', 'x', 0);\n"
         "  INSERT INTO T VALUES (3);\n  COMMIT;\nEND;\nINSERT INTO T VALUES (4);\nCOMMIT;\n";
}

class StopNetworkWaitsTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(QuaverRun) || !FileExists(CHost)) GTEST_SKIP() << "the hosts are not built in " << BuildDir();
  }

  // Runs the host on its script, its standard output and error to its file.
  bool Start(TWaitingHost& host) {
    const std::string script = ScriptOf(host);
    std::vector<std::string> arguments;
    if (host.HeldSignals) {
      WriteFile(host.Dir + "/script.sql", script);
      arguments = {QuaverRun, "--connect", "db_name=" + host.Database() + ";user_name=SYSDBA",
                   host.Dir + "/script.sql"};
    } else {
      arguments = {CHost, (BuildDir() / "libquaver.so").string(), "script", host.Database(), script};
    }
    // Forms are shown where there is a display.
    std::vector<std::string> environment = {"DISPLAY=:0", "QUAVER_BROWSER=" + host.Dir + "/browser"};
    for (char** entry = environ; *entry; ++entry)
      if (!std::string(*entry).starts_with("DISPLAY=") && !std::string(*entry).starts_with("QUAVER_BROWSER="))
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    return Spawn(arguments, envp.data(), host.Out(), host.Pid);
  }

  // Standard output and error go to the file out.
  static bool Spawn(std::vector<std::string> arguments, char** envp, const std::string& out, pid_t& pid) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    const bool started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp) == 0;
    posix_spawn_file_actions_destroy(&files);
    return started;
  }

  const std::string QuaverRun = (BuildDir() / "quaver-run").string();
  const std::string CHost = (BuildDir() / "tests/host_patterns").string();
};

TEST_F(StopNetworkWaitsTest, ASignalEndsTheWaitWithTheStopError) {
  std::mt19937 random(20261217);
  std::vector<TWaitingHost> hosts;
  for (const TWaitCase& wait : kWaits)
    for (const bool held : {true, false}) {
      TWaitingHost& host = hosts.emplace_back();
      host.Wait = &wait;
      host.HeldSignals = held;
      host.StopWhenHeard = wait.Greets && random() % 2 == 0;
      host.Signal = random() % 2 == 0 ? SIGTERM : SIGINT;
      host.Dir = Dir.File(std::string(wait.Name) + (held ? "-held" : "-unheld"));
      std::filesystem::create_directory(host.Dir);
      CreateTestDatabase(host.Database());
      host.Peer = std::make_unique<TestSilentPeer>(wait.Greeting, wait.TrickleMs);
      host.MakeBrowser();
    }
  for (TWaitingHost& host : hosts) EXPECT_TRUE(Start(host)) << host.Trace();
  for (TWaitingHost& host : hosts) {
    const bool underWay = Eventually([&] {
      host.Ended = waitpid(host.Pid, &host.Status, WNOHANG) == host.Pid;
      return host.Ended || host.UnderWay();
    });
    EXPECT_TRUE(underWay && !host.Ended) << host.Trace() << " ended before the signal: " << ReadFile(host.Out());
    if (!host.Ended) kill(host.Pid, host.Signal);
  }
  for (TWaitingHost& host : hosts) {
    if (!host.Ended) host.Ended = Eventually([&] { return waitpid(host.Pid, &host.Status, WNOHANG) == host.Pid; });
    if (!host.Ended) {
      kill(host.Pid, SIGKILL);
      waitpid(host.Pid, &host.Status, 0);
    }
  }
  for (const TWaitingHost& host : hosts) {
    SCOPED_TRACE(host.Trace());
    const std::string out = ReadFile(host.Out());
    ASSERT_TRUE(host.Ended) << "still waiting two minutes after the signal";
    ASSERT_TRUE(WIFEXITED(host.Status)) << "status " << host.Status << "\n" << out;
    // quaver-run's code for a stopped run; the C host's count of errors.
    EXPECT_EQ(WEXITSTATUS(host.Status), host.HeldSignals ? 3 : 1) << out;
    EXPECT_NE(out.find(kStopped), std::string::npos) << out;
    EXPECT_FALSE(FileExists(host.Dir + "/went-on"));
    EXPECT_EQ(QueryRows(host.Database(), "SELECT COUNT(*) FROM T"), "0");
  }
}

// The signal is pending for sure once the block's vlmc_Exec of kill returns
// (kill makes a held signal pending before it returns; Exec waits for it),
// seen by the watcher or not: the block's next step must not run, whether
// it sends SQL, ends the transaction or calls a built-in that writes.
struct TPendingCase {
  const char* Name;
  const char* Signal;
  const char* Next;
};

const TPendingCase kPending[] = {
    {"insert-term", "TERM", "INSERT INTO T VALUES (3);\n  COMMIT;"},
    {"insert-int", "INT", "INSERT INTO T VALUES (3);\n  COMMIT;"},
    {"commit-term", "TERM", "COMMIT;"},
    {"builtin-term", "TERM", "vlmc_SaveToFile('DIR/went-on', 'x', 0);\n  INSERT INTO T VALUES (3);\n  COMMIT;"},
    {"builtin-int", "INT", "R = vlmc_SaveToFile('DIR/went-on', 'x', 0);\n  COMMIT;"},
};

TEST_F(StopNetworkWaitsTest, NoStepOfTheBlockRunsOnceTheHeldSignalIsPending) {
  struct TRun {
    const TPendingCase* Case;
    std::string Dir;
    pid_t Pid = 0;
    int Status = 0;
    bool Ended = false;
  };
  std::vector<TRun> runs;
  for (const TPendingCase& pending : kPending) {
    TRun& run = runs.emplace_back(TRun{&pending, Dir.File(pending.Name)});
    std::filesystem::create_directory(run.Dir);
    const std::string database = run.Dir + "/stop.fdb";
    CreateTestDatabase(database);
    WriteFile(run.Dir + "/script.sql",
              "CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\n"
              "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT;\nBEGIN\n"
              "  INSERT INTO T VALUES (2);\n"
              "  R = vlmc_Exec('/bin/sh -c ''kill -" +
                  std::string(pending.Signal) + " $PPID''', '', NULL);\n  " +
                  Replaced(pending.Next, "DIR", run.Dir) +
                  "\nEND;\nINSERT INTO T VALUES (4);\nCOMMIT;\n");
    EXPECT_TRUE(Spawn({QuaverRun, "--connect", "db_name=" + database + ";user_name=SYSDBA", run.Dir + "/script.sql"},
                      environ, run.Dir + "/out.txt", run.Pid))
        << pending.Name;
  }
  for (TRun& run : runs) {
    if (run.Pid == 0) continue;
    run.Ended = Eventually([&] { return waitpid(run.Pid, &run.Status, WNOHANG) == run.Pid; });
    if (!run.Ended) {
      kill(run.Pid, SIGKILL);
      waitpid(run.Pid, &run.Status, 0);
    }
  }
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.Case->Name);
    const std::string out = ReadFile(run.Dir + "/out.txt");
    ASSERT_TRUE(run.Ended) << out;
    ASSERT_TRUE(WIFEXITED(run.Status)) << "status " << run.Status << "\n" << out;
    EXPECT_EQ(WEXITSTATUS(run.Status), 3) << out;
    EXPECT_NE(out.find(kStopped), std::string::npos) << out;
    EXPECT_FALSE(FileExists(run.Dir + "/went-on"));
    EXPECT_EQ(QueryRows(run.Dir + "/stop.fdb", "SELECT COUNT(*) FROM T"), "0");
  }
}

}  // namespace
}  // namespace quaver::test
