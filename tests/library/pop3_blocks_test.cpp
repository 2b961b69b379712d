// POP3 sessions run by blocks the way a host runs them, against dovecot
// on a loopback port, and against small peers that stop answering.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/eventually.h"
#include "tests/library/block_builtin_test.h"
#include "tests/library/script_child.h"
#include "tests/support/mail_servers.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

const char* const kStored = "From: a@example.com\r\nSubject: hello\r\n\r\nfirst line\r\n.starts with a dot\r\n..two\r\n";

std::string OpenSession(int port, const std::string& user = TestPop3Server::User) {
  return "A = vlmc_pop3_OpenSession('Host=127.0.0.1; Port=" + std::to_string(port) + "; User=" + user +
         "; Pass=" + TestPop3Server::Password + "');\n";
}

class Pop3BlocksTest : public BlockBuiltinTest {
 protected:
  void SetUp() override {
    if (!TestPop3Server::Available()) GTEST_SKIP() << "dovecot needs root here";
  }
  Lines Run(const std::string& body) {
    Log() = TCallbackLog();
    RunBody(body, "COMMIT;\n");
    return Progress();
  }
};

// A whole session: the listing, the message as stored (dot-stuffing
// undone), the second of two DELEs answering alone, and the message gone
// from the maildir after QUIT. The message also goes through the database.
TEST_F(Pop3BlocksTest, ASessionListsRetrievesAndDeletes) {
  TestPop3Server server;
  server.AddMessage("1000.M1.quaver", kStored);
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
  RunText("CREATE TABLE MAILS (BODY VARCHAR(2000));\nCOMMIT;\n");
  const Lines progress = Run(OpenSession(server.Port()) +
                             "vlmc_Progress(vlmc_pop3_ConnectAndAuth(A));\n"
                             "vlmc_Progress(vlmc_pop3_GetProperty(A, 'LastResponse'));\n"
                             "vlmc_Progress(vlmc_pop3_List(A)); vlmc_Progress(vlmc_pop3_GetProperty(A, 'LIST'));\n"
                             "vlmc_Progress(vlmc_pop3_Uidl(A)); X = vlmc_pop3_GetProperty(A, 'UIDL');\n"
                             "vlmc_Progress(vlmc_Copy(X, 1, 2) || vlmc_Length(X));\n"
                             "vlmc_Progress(vlmc_pop3_Retr(A, 1)); X = vlmc_pop3_GetProperty(A, 'MSGDATA');\n"
                             "INSERT INTO MAILS VALUES (:X);\n"
                             "vlmc_Progress(vlmc_pop3_Retr(A, 99));\n"
                             "vlmc_Progress('[' || vlmc_pop3_GetProperty(A, 'MessageData') || ']');\n"
                             "vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n"
                             "vlmc_Progress(vlmc_pop3_Dele(A, 1)); vlmc_Progress(vlmc_pop3_Dele(A, 1));\n"
                             "vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n"
                             "vlmc_Progress(vlmc_pop3_Quit(A)); vlmc_Progress(vlmc_pop3_GetProperty(A, 'STATE'));\n"
                             "vlmc_Progress(vlmc_pop3_CloseSession(A));");
  EXPECT_EQ(Errors(), Lines{});
  const std::string size = std::to_string(std::string(kStored).size());
  EXPECT_EQ(progress, (Lines{"True", "+OK Logged in.\r\n", "True", "1 " + size + "\r\n", "True", "1 20",
                             "True", "False", "[]", "-ERR There's no message 99.\r\n", "True", "False",
                             "-ERR Message is deleted.\r\n", "True", "0", "<NULL>"}));
  EXPECT_EQ(QueryRows(Database, "SELECT BODY FROM MAILS"), std::string(kStored));
  EXPECT_TRUE(server.Messages().empty());
}

// dovecot takes any USER and refuses at PASS; a name longer than its input
// buffer is refused at USER. Then no PASS goes out: the USER answer is the
// last response.
TEST_F(Pop3BlocksTest, ARejectedUserSendsNoPassword) {
  TestPop3Server server;
  const Lines progress = Run(OpenSession(server.Port(), std::string(3000, 'u')) +
                             "vlmc_Progress(vlmc_pop3_ConnectAndAuth(A));\n"
                             "vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n" +
                             OpenSession(server.Port(), "alice") + "vlmc_pop3_SetProperty(A, 'pass', 'wrong');\n"
                             "vlmc_Progress(vlmc_pop3_ConnectAndAuth(A));\n"
                             "vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(progress, (Lines{"False", "-ERR Input buffer full, aborting\r\n", "False",
                             "-ERR [AUTH] Authentication failed.\r\n"}));
}

class Pop3SessionTest : public BlockBuiltinTest {
 protected:
  Lines Run(const std::string& body) {
    Log() = TCallbackLog();
    RunBody(body);
    return Progress();
  }
};

// Options, properties and refusals that need no server.
TEST_F(Pop3SessionTest, PropertiesAndCommandsBeforeConnecting) {
  const Lines progress = Run(
      "A = vlmc_pop3_OpenSession('host=mail.example; UserName=u1; Password=p1');\n"
      "vlmc_Progress(vlmc_pop3_GetProperty(A, 'HOST') || '|' || vlmc_pop3_GetProperty(A, 'port') || '|' ||\n"
      "  vlmc_pop3_GetProperty(A, 'USER') || '|' || vlmc_pop3_GetProperty(A, 'PASS'));\n"
      "B = vlmc_pop3_OpenSession('UserName=u1; User=u2; Password=p1; Pass=p2; Port=1110');\n"
      "vlmc_Progress(vlmc_pop3_GetProperty(B, 'UserName') || '|' || vlmc_pop3_GetProperty(B, 'Password') || '|' ||\n"
      "  vlmc_pop3_GetProperty(B, 'PORT') || '|' || vlmc_pop3_GetProperty(B, 'host') || '|');\n"
      "vlmc_Progress(vlmc_pop3_List(A)); vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n"
      "vlmc_Progress(vlmc_pop3_Retr(A, 1) || '[' || vlmc_pop3_GetProperty(A, 'MSGDATA') || ']');\n"
      "vlmc_Progress(vlmc_pop3_SetProperty(A, 'sTaTe', 5) || vlmc_pop3_GetProperty(A, 'STATE'));\n"
      "vlmc_Progress(vlmc_pop3_SetProperty(A, 'Host', 'other.example'));\n"
      "vlmc_Progress(vlmc_pop3_GetProperty(A, 'NoSuchThing'));\n"
      "vlmc_Progress(vlmc_pop3_CloseSession(12345)); vlmc_Progress(vlmc_pop3_CloseSession(NULL));\n"
      "vlmc_pop3_CloseSession(A); vlmc_Progress(vlmc_pop3_GetProperty(B, 'USER'));\n"
      "vlmc_Progress(vlmc_pop3_Quit(A));\n"
      "vlmc_Progress(vlmc_pop3_Connect(12345));");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(progress, (Lines{"mail.example|pop3|u1|p1", "u2|p2|1110||", "False", "<NULL>", "False[]", "00",
                             "other.example", "<NULL>", "<NULL>", "<NULL>", "u2", "<NULL>", "<NULL>"}));
}

// A NULL or non-numeric session argument fails with the conversion error
// in every built-in but CloseSession; a NULL value for a writable property
// too.
TEST_F(Pop3SessionTest, BadArgumentsFailWithTheConversionError) {
  for (const char* call : {"vlmc_pop3_List(NULL)", "vlmc_pop3_Connect('x')", "vlmc_pop3_ConnectAndAuth(NULL)",
                           "vlmc_pop3_Retr(NULL, 1)", "vlmc_pop3_GetProperty(NULL, 'HOST')",
                           "vlmc_pop3_SetProperty(vlmc_pop3_OpenSession(''), 'HOST', NULL)",
                           "vlmc_pop3_GetProperty(vlmc_pop3_OpenSession(''), NULL)"}) {
    Run(std::string("vlmc_Progress(") + call + ");");
    EXPECT_EQ(Errors(), Lines{"Invalid variant type conversion"}) << call;
  }
}

// Nothing listening, a peer that never greets, one that greets and then
// says nothing: each answers False within the limit, the client ready. The
// limit leaves the greeter two seconds to greet however busy the machine,
// and ends each wait a second before the stream's own time-out (the limit
// rounded up to whole seconds) would.
TEST_F(Pop3SessionTest, SilentServersAnswerFalseWithinTheLimit) {
  setenv("QUAVER_POP3_WAIT_LIMIT", "2001", 1);
  const ReservedLoopbackPort closed;
  TestSilentPeer mute("");
  TestSilentPeer greeter("+OK hello\r\n");
  const Lines progress = Run(
      "A = vlmc_pop3_OpenSession('Host=127.0.0.1; Port=" + std::to_string(closed.Port()) + "');\n"
      "vlmc_Progress(vlmc_pop3_Connect(A)); vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n"
      "A = vlmc_pop3_OpenSession('Host=127.0.0.1; Port=" + std::to_string(mute.Port()) + "');\n"
      "vlmc_Progress(vlmc_pop3_ConnectAndAuth(A) || '|' || vlmc_pop3_GetProperty(A, 'STATE'));\n"
      "A = vlmc_pop3_OpenSession('Host=127.0.0.1; User=x; Port=" + std::to_string(greeter.Port()) + "');\n"
      "vlmc_Progress(vlmc_pop3_Connect(A) || '|' || vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n"
      "vlmc_Progress(vlmc_pop3_User(A) || '|' || vlmc_pop3_GetProperty(A, 'STATE'));\n"
      "vlmc_Progress(vlmc_pop3_List(A));");
  unsetenv("QUAVER_POP3_WAIT_LIMIT");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(progress, (Lines{"False", "<NULL>", "False|0", "True|+OK hello\r\n", "False|0", "False"}));
}

// Peers that cut an answer short, reset the connection, drip for ever, send
// a line that never ends or send NUL bytes: each command ends within the
// limit (a line as soon as it runs over its own), answers False with
// the reason after the status line that came, keeps no partial data, and
// leaves a session that connects again. Only a whole message is True, its
// bytes as sent. The data each command left is written to a file and
// compared whole, which also bounds what was kept.
TEST_F(Pop3SessionTest, CutAnswersFailWithTheirReasonAndTheSessionConnectsAgain) {
  const char* const closed = "Error=10053 Connection closed before the end of the answer\r\n";
  const char* const timedOut = "Error=10060 Connection timed out\r\n";
  const char* const reset = "Error=10054 Connection reset by peer\r\n";
  const std::string tooLong = "Error=10053 The server sent a line longer than 8192 bytes\r\n";
  const std::string tooLongData = "Error=10053 The server sent a line longer than 1048576 bytes\r\n";
  using namespace std::string_literals;
  const std::string message = "From: a@example.com\r\nSubject: nul\r\n\r\nbefore\0after\r\n\0\r\n..dot\r\nend\r\n"s;
  // The limit is short only where it is to cut a wait: "+OK hel" never
  // becomes a greeting, and the drip goes on for ever once USER and PASS
  // have had their answers (each within its own limit).
  const struct {
    const char* Mode;
    const char* Limit;
    const char* Command;
    const char* Data;
    std::string Answer, Response, Kept, Again;
  } cases[] = {
      {"greeting-cut", "", "X", "LIST", "False|0", closed, "", "FalseFalse"},
      {"greeting-stall", "2001", "X", "LIST", "False|0", timedOut, "", ""},
      {"user-cut", "", "X", "LIST", "False|0", closed, "", "FalseTrue"},
      {"list-cut", "", "vlmc_pop3_List(A)", "LIST", "False|0", std::string("+OK\r\n") + closed, "", "FalseTrue"},
      {"retr-cut", "", "vlmc_pop3_Retr(A, 1)", "MSGDATA", "False|0", std::string("+OK 342 octets\r\n") + closed,
       "", "FalseTrue"},
      {"uidl-reset", "", "vlmc_pop3_Uidl(A)", "UIDL", "False|0", std::string("+OK\r\n") + reset, "", "FalseTrue"},
      {"retr-reset", "", "vlmc_pop3_Retr(A, 1)", "MSGDATA", "False|0", std::string("+OK 342 octets\r\n") + reset,
       "", "FalseTrue"},
      {"retr-drip", "4001", "vlmc_pop3_Retr(A, 1)", "MSGDATA", "False|0",
       std::string("+OK 342 octets\r\n") + timedOut, "", "FalseTrue"},
      {"retr-nul", "", "vlmc_pop3_Retr(A, 1)", "MSGDATA", "True|0", "+OK\r\n", message, "TrueTrue"},
      {"greeting-endless", "", "X", "LIST", "False|0", tooLong, "", "FalseFalse"},
      {"retr-endless", "", "vlmc_pop3_Retr(A, 1)", "MSGDATA", "False|0", "+OK\r\n" + tooLongData, "",
       "FalseTrue"},
  };
  std::vector<std::string> modes;
  for (const auto& c : cases) modes.push_back(c.Mode);
  TestPop3Peer peer(modes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    setenv("QUAVER_POP3_WAIT_LIMIT", c.Limit, 1);
    const std::string data = Dir.File(std::string(c.Mode) + ".data");
    const auto start = std::chrono::steady_clock::now();
    const Lines progress = Run(
        "A = vlmc_pop3_OpenSession('Host=127.0.0.1; User=u; Pass=p; Port=" + std::to_string(peer.Port(c.Mode)) +
        "');\nX = vlmc_pop3_ConnectAndAuth(A);\n"
        "vlmc_Progress(" + c.Command + " || '|' || vlmc_pop3_GetProperty(A, 'STATE'));\n"
        "vlmc_Progress(vlmc_pop3_GetProperty(A, 'LASTRESPONSE'));\n"
        "B = vlmc_fs_OpenFile('" + data + "', __fmCreate);\n"
        "vlmc_fs_WriteString(B, vlmc_pop3_GetProperty(A, '" + c.Data + "')); vlmc_fs_CloseFile(B);\n" +
        (c.Again.empty() ? "" : "vlmc_Progress(vlmc_pop3_Quit(A) || vlmc_pop3_Connect(A));\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(Errors(), Lines{});
    Lines expected{c.Answer, c.Response};
    if (!c.Again.empty()) expected.push_back(c.Again);
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(ReadFile(data), c.Kept);
  }
  unsetenv("QUAVER_POP3_WAIT_LIMIT");
}

// A host that holds SIGTERM stops a RETR that would wait far longer: the
// statement ends with the block's stop error and nothing runs after it.
TEST(Pop3SignalTest, SigtermEndsAWaitingCommand) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  TestPop3Peer peer({"retr-drip"});
  TempDir dir;
  const std::string script = dir.File("retr.sql");
  const std::string out = dir.File("out.txt");
  WriteFile(script, "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; BEGIN\n"
                    "A = vlmc_pop3_OpenSession('Host=127.0.0.1; Port=" + std::to_string(peer.Port("retr-drip")) +
                    "');\nvlmc_pop3_Connect(A); vlmc_Progress(vlmc_pop3_Retr(A, 1));\nEND;\n"
                    "EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('next'); END;\n");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()), nullptr};
  setenv("QUAVER_POP3_WAIT_LIMIT", "600000", 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ);
  unsetenv("QUAVER_POP3_WAIT_LIMIT");
  posix_spawn_file_actions_destroy(&files);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  bool ended = false;
  EXPECT_TRUE(Eventually([&] {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    return ended || peer.RetrReceived("retr-drip");
  }));
  if (!ended) kill(pid, SIGTERM);
  const bool stopped = ended || Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!stopped) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(stopped) << "still running two minutes after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  const std::string lines = ReadFile(out);
  EXPECT_NE(lines.find("\tThe block was stopped by a signal\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("PROGRESS"), std::string::npos) << lines;
}

// A RETR of a message of a million one-letter lines, in a host of its
// own: it arrives whole, and the host's peak memory grows by a few times
// the message's size, against the same run for a message of a few lines.
TEST(Pop3MemoryTest, AMessageOfShortLinesTakesMemoryCloseToItsSize) {
  if (!ScriptChildAvailable()) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  TestPop3Peer peer({"retr-short", "retr-nul"});
  const auto script = [&](const char* mode) {
    return "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; BEGIN\n"
           "A = vlmc_pop3_OpenSession('Host=127.0.0.1; User=u; Pass=p; Port=" + std::to_string(peer.Port(mode)) +
           "');\nvlmc_Progress(vlmc_pop3_ConnectAndAuth(A)); vlmc_Progress(vlmc_pop3_Retr(A, 1));\n"
           "vlmc_Progress(vlmc_Length(vlmc_pop3_GetProperty(A, 'MSGDATA')));\nEND;\n";
  };
  const TScriptChild small = RunScriptChild(script("retr-nul"), {});
  const TScriptChild big = RunScriptChild(script("retr-short"), {});
  ASSERT_TRUE(small.Ended && big.Ended);
  const long size = 1000000 * 3;
  EXPECT_NE(big.Out.find("PROGRESS\tTrue\nPROGRESS\tTrue\nPROGRESS\t" + std::to_string(size) + "\n"), std::string::npos)
      << big.Out;
  EXPECT_LT(big.PeakKb - small.PeakKb, 8 * size / 1024) << "peak " << big.PeakKb << " KB, for a few lines "
                                                        << small.PeakKb << " KB";
}

}  // namespace
}  // namespace quaver::test
